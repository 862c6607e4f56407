// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/commsg.h"

#include "dialogs/fmmsg.h"

#include <QApplication>

#include <array>
#include <memory>

namespace comMsg {

namespace {

const QString ProgramTitle = QStringLiteral("Tolmaris");

// The table is a function-local static built on first use. Slot 0 is never set.
std::array<QString, 8>& CaptionTable()
{
    static std::array<QString, 8> table;
    return table;
}

// Built-in captions by button value; an index outside 1 to 7 gives an empty text.
QString DefaultCaption(int index)
{
    static const char16_t* const captions[8] = {u"",       u"OK",   u"キャンセル", u"中止",
                                                u"再試行", u"無視", u"はい",       u"いいえ"};
    return index >= 1 && index <= 7 ? QString::fromUtf16(captions[index]) : QString();
}

// The box is parented to the active window, which may be null. The AppTitle marker is replaced by
// the program title, and the type's low 13 bits choose the icon.
std::unique_ptr<fmMsg> NewBox(const QString& text, qint32 type, const QString& caption, float timeOut)
{
    auto box = std::make_unique<fmMsg>(QApplication::activeWindow());
    box->setWindowTitle(caption == QLatin1String(AppTitle) ? ProgramTitle : caption);
    box->TimeOut = timeOut;
    box->Modal = 1;
    box->DrawSysIcon(type & 8191);
    box->DispText(text);
    return box;
}

// Run adds the buttons, centres the box and runs its modal loop. The box is destroyed when Run
// returns.
qint32 Run(std::unique_ptr<fmMsg> box, qint32 type)
{
    SetButtons(*box, type & 8191);
    box->DispCenter();
    box->exec();
    // Read before the box goes, also when it unloaded itself.
    return box->ButtonNumber;
}

} // namespace

void SetButtons(fmMsg& box, qint32 type)
{
    // Bit 128 makes the captions come from ButtonCaptions instead of the built-in texts.
    const bool table = (type & 128) != 0;
    // The table is indexed by the button's value.
    const auto add = [&box, table](const QString& builtIn, qint32 mode, qint32 value) {
        // An empty table entry, whether unset or cleared by SetCaption, falls back to the built-in
        // caption.
        const QString fromTable = table ? ButtonCaptions::Caption(value) : QString();
        box.AddButton(fromTable.isEmpty() ? builtIn : fromTable, mode, value);
    };
    // One button: default; two: default and cancel; three: default, neither, cancel.
    switch (type & 15) {
    case 0:
        add(QStringLiteral("OK"), 1, 1);
        break;
    case 1:
        add(QStringLiteral("OK"), 1, 1);
        add(QStringLiteral("キャンセル"), 2, 2);
        break;
    case 2:
        add(QStringLiteral("中止"), 1, 3);
        add(QStringLiteral("再試行"), 0, 4);
        add(QStringLiteral("無視"), 2, 5);
        break;
    case 3:
        add(QStringLiteral("はい"), 1, 6);
        add(QStringLiteral("いいえ"), 0, 7);
        add(QStringLiteral("キャンセル"), 2, 2);
        break;
    case 4:
        add(QStringLiteral("はい"), 1, 6);
        add(QStringLiteral("いいえ"), 2, 7);
        break;
    case 5:
        add(QStringLiteral("再試行"), 1, 4);
        add(QStringLiteral("キャンセル"), 2, 2);
        break;
    case 6:
        // Types 6 and 14 use fixed captions, even when bit 128 is set.
        box.AddButton(QStringLiteral("今すぐ"), 1, 6);
        box.AddButton(QStringLiteral("後で"), 2, 7);
        break;
    case 14:
        box.AddButton(QStringLiteral("上書き保存"), 1, 6);
        box.AddButton(QStringLiteral("名前を変更して保存"), 0, 7);
        box.AddButton(QStringLiteral("キャンセル"), 2, 2);
        break;
    // Any other value of the low four bits adds no buttons.
    default:
        break;
    }
}

qint32 ShowMsg(const QString& text, qint32 type, const QString& caption, float timeOut, QObject* callBackForm,
               const QString& checkCaption, qint32 checkDefault)
{
    auto box = NewBox(text, type, caption, timeOut);
    // A check box is added only when a caption is given.
    if (!checkCaption.isEmpty()) box->AddCh(checkCaption, checkDefault);
    box->CallBackForm = callBackForm;
    return Run(std::move(box), type);
}

qint32 ShowInputMsg(const QString& text, qint32 type, const QString& caption, const QString& inputLabel,
                    QString& input, float timeOut)
{
    auto box = NewBox(text, type, caption, timeOut);
    box->SetInputLabel(inputLabel);
    box->SetInputStr(input);
    // Run is not used here because the input text must be read from the box after exec.
    fmMsg* raw = box.get();
    SetButtons(*raw, type & 8191);
    raw->SetInputStr(input); // the default marks follow the text once the buttons exist
    raw->DispCenter();
    raw->exec();
    // input is overwritten whichever button closed the box.
    input = raw->InputStr();
    return raw->ButtonNumber;
}

qint32 ShowOptionMsg(const QString& text, qint32 type, const QString& caption, const QStringList& options,
                     float timeOut)
{
    auto box = NewBox(text, type, caption, timeOut);
    // Bits 13 to 15 give the preselected option: type 0x4000 gives 2. A value no option has
    // selects none.
    const qint32 preselected = (type >> 13) & 7;
    const bool masked = (type & (2048 | 4096)) == (2048 | 4096);
    for (int i = 0; i < options.size(); ++i) {
        // When masked, options from index 15 on are always disabled, since only bits 16 to 30 are
        // read.
        const bool enabled = !masked || (i < 15 && ((type >> (16 + i)) & 1) != 0);
        box->AddOpt(options[i], i == preselected ? 1 : 0, enabled ? 1 : 0);
    }
    return Run(std::move(box), type);
}

// The returned box has only the given parent as owner.
fmMsg* ShowSlideMsg(const QString& text, float timeOut, QWidget* parent)
{
    auto* box = new fmMsg(parent);
    box->DispText(text);
    box->TimeOut = timeOut;
    box->DispSlide();
    return box;
}

namespace ButtonCaptions {

// InitCaptions overwrites any captions set earlier with the built-in ones.
void InitCaptions()
{
    for (int i = 1; i <= 7; ++i)
        CaptionTable()[size_t(i)] = DefaultCaption(i);
}

QString Caption(int index)
{
    return index >= 1 && index <= 7 ? CaptionTable()[size_t(index)] : QString();
}

// Indexes outside 1 to 7 are ignored.
void SetCaption(int index, const QString& caption)
{
    if (index >= 1 && index <= 7) CaptionTable()[size_t(index)] = caption;
}

} // namespace ButtonCaptions

} // namespace comMsg
