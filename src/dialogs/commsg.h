// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class fmMsg;

// Front ends of the message box, taking what the system message box takes.
namespace comMsg {

// The text that stands for the program's title as a caption.
inline constexpr const char* AppTitle = "App.Title";

// Shows a modal box and returns the number of the button pressed (128: closed without one).
// Unless the button was a cancelling one, an option k adds 256 * k and a ticked check box
// subtracts 32768.
qint32 ShowMsg(const QString& text, qint32 type, const QString& caption = QString::fromLatin1(AppTitle),
               float timeOut = 0, QObject* callBackForm = nullptr, const QString& checkCaption = QString(),
               qint32 checkDefault = 0);
// The same with an input line instead of a check box; input carries the text in and out.
qint32 ShowInputMsg(const QString& text, qint32 type, const QString& caption, const QString& inputLabel,
                    QString& input, float timeOut = 0);
// One option button per caption: bits 13 to 15 of type preselect one; with bits 11 and 12 both
// set, bit 16 + i enables option i.
qint32 ShowOptionMsg(const QString& text, qint32 type, const QString& caption, const QStringList& options,
                     float timeOut = 0);
// A box filled and arranged but not shown; the caller shows it and it unloads itself.
fmMsg* ShowSlideMsg(const QString& text, float timeOut, QWidget* parent = nullptr);

// Chooses the buttons of a type's low four bits.
void SetButtons(fmMsg& box, qint32 type);

// Captions used instead of the built-in ones when bit 128 of the type is set (indexes 1 to 7).
namespace ButtonCaptions {
void InitCaptions();
QString Caption(int index);
void SetCaption(int index, const QString& caption);
} // namespace ButtonCaptions

// The parts of a result.
inline qint32 ResultButton(qint32 result)
{
    return result & 0xFF;
}
inline qint32 ResultOption(qint32 result)
{
    return (result >> 8) & 0x7F;
}
inline bool ResultChecked(qint32 result)
{
    return (result & 0x8000) != 0 && result < 0;
}

} // namespace comMsg
