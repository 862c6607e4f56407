// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmmsg.h"

#include "ui/twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace {

// Design measures, twips.
constexpr double IconLeft = 225, IconTop = 225;
// Every button is ButtonHeight high and at least ButtonWidth wide.
constexpr double ButtonWidth = 1280, ButtonHeight = 330;
// The input box has a fixed size. Its label is placed to its left.
constexpr double InputBoxWidth = 2400, InputBoxHeight = 300;

// These values count as cancelling: BtButton_Click adds no option or check bits to them.
bool IsCancelling(qint32 value)
{
    return value == 2 || value == 3 || value == 5 || value == 7;
}

} // namespace

// A replaceable sound hook shared by every message box. Assigning an empty function silences
// DrawSysIcon.
std::function<void()>& fmMsg::Beep()
{
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}

fmMsg::fmMsg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmMsg"));
    setWindowTitle(QStringLiteral("Msg"));
    // Twips per pixel, used by Place, TextWidth and TextHeight.
    m_tx = Twips::PerPixelX();
    m_ty = Twips::PerPixelY();

    m_picture1 = new QLabel(this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    // Starting place of the icon. DrawSysIcon later resizes it to 32 x 32 pixels.
    Place(m_picture1, IconLeft, IconTop, 60, 780);
    m_laMessage = new QLabel(this);
    m_laMessage->setObjectName(QStringLiteral("LaMessage"));
    // A file name such as "<b>x</b>.mpg" is shown as written.
    m_laMessage->setTextFormat(Qt::PlainText);
    m_laMessage->setWordWrap(false);
    m_chMsg = new QCheckBox(this);
    m_chMsg->setObjectName(QStringLiteral("ChMsg"));
    m_chMsg->hide();
    m_laLabel = new QLabel(this);
    m_laLabel->setObjectName(QStringLiteral("LaLabel"));
    m_laLabel->setTextFormat(Qt::PlainText);
    m_laLabel->hide();
    m_txInput = new QLineEdit(this);
    m_txInput->setObjectName(QStringLiteral("TxInput"));
    m_txInput->hide();
    // Typing into the box can change which button is the default.
    connect(m_txInput, &QLineEdit::textChanged, this, &fmMsg::UpdateInputDefault);

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 starts at 100 ms; showEvent replaces its interval with TimeOut seconds.
    m_timer1->setInterval(100);
    connect(m_timer1, &QTimer::timeout, this, &fmMsg::Timer1_Timer);
    m_timer2 = new QTimer(this);
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    // Timer2 fires once, 100 ms after the first show, to run the callback.
    m_timer2->setInterval(100);
    connect(m_timer2, &QTimer::timeout, this, &fmMsg::Timer2_Timer);

    // Laid out once so that an empty box already has a size and position.
    ArrangeControls();
}

fmMsg::~fmMsg() = default;

void fmMsg::Place(QWidget* w, double left, double top, double width, double height)
{
    // Negative widths or heights are raised to 0 pixels.
    w->setGeometry(Twips::ToPixels(left, m_tx), Twips::ToPixels(top, m_ty),
                   qMax(0, Twips::ToPixels(width, m_tx)), qMax(0, Twips::ToPixels(height, m_ty)));
}

double fmMsg::TextWidth(const QString& text) const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = qMax(widest, fm.horizontalAdvance(QString(line).remove(u'\r')));
    return Twips::FromPixels(widest, m_tx);
}

double fmMsg::TextHeight(const QString& text) const
{
    const QFontMetrics fm(font());
    // One font line per line of text: two '\n' give three lines, and an empty text still gives
    // one.
    return Twips::FromPixels(fm.height() * int(text.count(u'\n') + 1), m_ty);
}

bool fmMsg::HasIcon() const
{
    // The icon's presence is read from the "Tag" property set by DrawSysIcon, not from visibility.
    return m_picture1->property("Tag").toString() == u"Icon";
}

void fmMsg::DrawSysIcon(qint32 IconNum)
{
    QStyle::StandardPixmap which;
    // Bits 16 to 64 of IconNum pick the icon, so 36 (4 + 32) gives the question icon. Any other
    // value, 0 included, removes the icon and makes no sound.
    switch (IconNum & 112) {
    case 16:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case 32:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    case 48:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case 64:
        which = QStyle::SP_MessageBoxInformation;
        break;
    default:
        m_picture1->setProperty("Tag", QString());
        m_picture1->hide();
        return;
    }
    m_picture1->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(32, 32));
    // Keeps the position and sets the size to the pixmap's 32 x 32.
    m_picture1->setGeometry(m_picture1->x(), m_picture1->y(), 32, 32);
    m_picture1->show();
    m_picture1->setProperty("Tag", QStringLiteral("Icon"));
    if (Beep()) Beep()();
}

void fmMsg::DispText(const QString& sData)
{
    m_laMessage->setText(sData);
    ArrangeControls();
}

void fmMsg::AddButton(const QString& CaptionText, qint32 DefaultMode, qint32 ButtonValue)
{
    // n is read before appending, so it is the new button's index, captured by its click handler.
    const int n = int(m_buttons.size());
    m_buttonDefs.append({DefaultMode, ButtonValue});
    auto* button = new QPushButton(CaptionText, this);
    button->setObjectName(QStringLiteral("BtButton(%1)").arg(n));
    double width = ButtonWidth;
    // A caption wider than the button plus a 480-twip margin widens that button.
    const double needed = TextWidth(CaptionText) + 480;
    if (needed > width) width = needed;
    m_buttonWidths.append(width);
    m_buttons.append(button);
    connect(button, &QPushButton::clicked, this, [this, n] { BtButton_Click(n); });
    button->show();
    ArrangeControls();
}

void fmMsg::AddCh(const QString& CaptionText, qint32 DefaultValue)
{
    // There is a single check box; a second call replaces its caption and default.
    m_hasCheck = true;
    m_chMsg->setText(CaptionText);
    m_chMsg->setChecked(DefaultValue == 1);
    // Options and the check box share one width and height, the largest that any caption has
    // needed so far.
    m_itemWidth = qMax(m_itemWidth, TextWidth(CaptionText) + 480);
    m_itemHeight = qMax(m_itemHeight, TextHeight(CaptionText) + 90);
    m_chMsg->show();
    ArrangeControls();
}

void fmMsg::AddOpt(const QString& CaptionText, qint32 DefaultValue, qint32 Enabled)
{
    auto* option = new QRadioButton(CaptionText, this);
    // Options are numbered in the order they are added; BtButton_Click uses that number to weight
    // the result.
    option->setObjectName(QStringLiteral("OpMsg(%1)").arg(m_optionCount));
    option->setChecked(DefaultValue == 1);
    option->setEnabled(Enabled != 0);
    m_opMsg.append(option);
    ++m_optionCount;
    m_itemWidth = qMax(m_itemWidth, TextWidth(CaptionText) + 480);
    m_itemHeight = qMax(m_itemHeight, TextHeight(CaptionText) + 90);
    option->show();
    ArrangeControls();
}

QString fmMsg::InputLabel() const
{
    return m_laLabel->text();
}

void fmMsg::SetInputLabel(const QString& text)
{
    // Setting a label is what makes the input row show and take part in the layout.
    m_hasInput = true;
    m_laLabel->setText(text);
    m_laLabel->show();
    m_txInput->show();
    ArrangeControls();
}

QString fmMsg::InputStr() const
{
    return m_txInput->text();
}

void fmMsg::SetInputStr(const QString& text)
{
    m_txInput->setText(text);
}

qint32 fmMsg::InputLength() const
{
    return m_txInput->maxLength();
}

void fmMsg::SetInputLength(qint32 length)
{
    // 0 or a negative length means no practical limit: 32767 is QLineEdit's own default maximum.
    m_txInput->setMaxLength(length > 0 ? length : 32767);
}

void fmMsg::UpdateInputDefault()
{
    if (!m_hasInput) return;
    // While the input row shows, any typed text makes the first button the default. An empty box
    // returns the default to the buttons added with DefaultMode 1.
    const bool typed = !m_txInput->text().isEmpty();
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setDefault(typed ? i == 0 : m_buttonDefs[i].DefaultMode == 1);
}

void fmMsg::ArrangeControls()
{
    const QString text = m_laMessage->text();
    // An empty message takes no width, but TextHeight still gives it one line.
    const double labelWidth = text.isEmpty() ? 0 : TextWidth(text);
    const double labelHeight = TextHeight(text);

    MsgLayoutInput in;
    in.icon = HasIcon();
    in.iconLeft = IconLeft;
    in.iconTop = IconTop;
    // The 32-pixel icon is converted to twips for the layout.
    in.iconWidth = in.icon ? 32 * m_tx : 0;
    in.iconHeight = in.icon ? 32 * m_ty : 0;
    in.labelWidth = labelWidth;
    in.labelHeight = labelHeight;
    for (const double w : std::as_const(m_buttonWidths)) {
        in.buttonWidths.push_back(w);
        in.buttonHeights.push_back(ButtonHeight);
    }
    double itemWidth = m_itemWidth;
    double labelW = 0;
    // The input row needs its label, a 120-twip gap and the box. A 600-twip label gives 720 + 2400
    // = 3120 twips, unless the options need more.
    if (m_hasInput) {
        labelW = TextWidth(m_laLabel->text()) + 120;
        itemWidth = qMax(itemWidth, labelW + InputBoxWidth);
    }
    in.itemWidth = itemWidth;
    for (int i = 0; i < m_optionCount; ++i)
        in.optionHeights.push_back(m_itemHeight);
    in.check = m_hasCheck;
    in.checkHeight = m_itemHeight;
    in.input = m_hasInput;
    in.inputHeight = InputBoxHeight;
    // MsgLayout::Arrange returns every position, and the window size, in twips.
    m_layout = MsgLayout::Arrange(in);

    Place(m_laMessage, m_layout.labelLeft, m_layout.labelTop, labelWidth, labelHeight);
    for (int i = 0; i < m_opMsg.size(); ++i)
        Place(m_opMsg[i], m_layout.itemLeft, m_layout.optionTops[size_t(i)], m_itemWidth, m_itemHeight);
    if (m_hasCheck) Place(m_chMsg, m_layout.itemLeft, m_layout.checkTop, m_itemWidth, m_itemHeight);
    if (m_hasInput) {
        Place(m_laLabel, m_layout.itemLeft, m_layout.inputTop, labelW, InputBoxHeight);
        Place(m_txInput, m_layout.itemLeft + labelW, m_layout.inputTop, InputBoxWidth, InputBoxHeight);
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* b = m_buttons[i];
        b->setDefault(false);
        Place(b, m_layout.buttonLefts[size_t(i)], m_layout.buttonTops[size_t(i)], m_buttonWidths[i],
              ButtonHeight);
        b->setDefault(m_buttonDefs[i].DefaultMode == 1);
    }
    // Applied after the DefaultMode defaults, so typed input can override them.
    UpdateInputDefault();
    // Each added control resizes the window and centres it again.
    setFixedSize(Twips::ToPixels(m_layout.width, m_tx), Twips::ToPixels(m_layout.height, m_ty));
    CenterOnScreen();
}

void fmMsg::CenterOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // Half of the screen minus half of the window, offset by the screen's origin.
    move(area.x() + int(MsgLayout::Half(area.width()) - MsgLayout::Half(width())),
         area.y() + int(MsgLayout::Half(area.height()) - MsgLayout::Half(height())));
}

void fmMsg::DispCenter()
{
    // With no timeout and no buttons, the box would have no way to close. It gets a default Close
    // button with the cancelling value 2, and closing it destroys the box.
    if (TimeOut == 0 && m_buttons.isEmpty()) {
        m_autoUnload = true;
        AddButton(QStringLiteral("Close"), 1, 2);
    }
    CenterOnScreen();
}

void fmMsg::DispSlide()
{
    // The same rule as DispCenter, without moving the box.
    if (TimeOut == 0 && m_buttons.isEmpty()) {
        m_autoUnload = true;
        AddButton(QStringLiteral("Close"), 1, 2);
    }
}

void fmMsg::BtButton_Click(int index)
{
    if (index < 0 || index >= m_buttonDefs.size()) return;
    // The result is the button's value. For a value that does not cancel, 256 times the index of
    // the checked option is added, and a ticked box subtracts 32768. Button 1 with option 2
    // checked and the box ticked gives 1 + 512 - 32768 = -32255.
    ButtonNumber = m_buttonDefs[index].ButtonValue;
    if (!IsCancelling(ButtonNumber)) {
        for (int k = 0; k < m_opMsg.size(); ++k)
            if (m_opMsg[k]->isChecked()) ButtonNumber += 256 * k;
        if (m_hasCheck && m_chMsg->isChecked()) ButtonNumber -= 32768;
    }
    // Boxes given their own Close button are destroyed; the others are only hidden.
    if (m_autoUnload)
        Unload();
    else
        hide();
}

void fmMsg::Unload()
{
    m_unloaded = true;
    // Stopping both timers keeps a pending timeout or callback from firing on a closed box.
    m_timer1->stop();
    m_timer2->stop();
    hide();
    // A box shown by a front end is read and destroyed there.
    if (Modal != 1) deleteLater();
}

void fmMsg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to a DefaultMode 1 button; if there are several, the last one keeps it.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttonDefs[i].DefaultMode == 1) m_buttons[i]->setFocus();
    // Timers start only on the first show, so hiding and showing again does not restart the
    // countdown.
    if (m_timersStarted) return;
    m_timersStarted = true;
    if (TimeOut > 0) {
        // TimeOut is in seconds: 3 gives 3000 ms.
        m_timer1->setInterval(int(std::lround(double(TimeOut) * 1000.0)));
        m_timer1->start();
    }
    m_timer2->start();
}

void fmMsg::Timer1_Timer()
{
    m_timer1->stop();
    // A box with Modal 1 is only hidden, so its front end can still read ButtonNumber. Any other
    // box is unloaded.
    if (Modal == 1)
        hide();
    else
        Unload();
}

void fmMsg::Timer2_Timer()
{
    m_timer2->stop();
    // Without a callback form the box stays. Otherwise the form's CallBack is called by name,
    // synchronously, and the box hides after it returns.
    if (!CallBackForm) return;
    QMetaObject::invokeMethod(CallBackForm.data(), "CallBack", Qt::DirectConnection);
    hide();
}

void fmMsg::closeEvent(QCloseEvent* event)
{
    // The close box: the result stays 128. The program's end does not come through here.
    event->ignore();
    // The same choice as a button click: boxes with their own Close button are destroyed, the
    // others hidden.
    if (m_autoUnload)
        Unload();
    else
        hide();
}

void fmMsg::reject()
{
    // Esc presses the cancel button; without one it does nothing.
    for (int i = 0; i < m_buttonDefs.size(); ++i) {
        // The first button added with DefaultMode 2 is clicked, so its value becomes the result,
        // as if it had been pressed.
        if (m_buttonDefs[i].DefaultMode == 2) {
            m_buttons[i]->click();
            return;
        }
    }
}
