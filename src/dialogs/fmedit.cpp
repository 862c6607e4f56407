// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmedit.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "ui/fontfamily.h"
#include "ui/twips.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

// Where one caption and its text box sit in the designed window, in twips, and whether the box is
// read-only.
struct BoxPlace
{
    const char16_t* caption;
    double labelLeft, labelTop;
    double left, top, width;
    bool readOnly;
};

// Only box 2 (minutes) and box 3 (channel) can be edited.
constexpr BoxPlace Boxes[5] = {
    {u"ファイル名", 270, 270, 1485, 225, 2985, true},
    {u"作成日時", 270, 585, 1485, 540, 2310, true},
    {u"録画時間", 270, 900, 1485, 855, 510, false},
    {u"チャンネル", 270, 1215, 1485, 1170, 2310, false},
    {u"ファイルサイズ", 270, 1530, 1485, 1485, 1545, true},
};
// Height, in twips, of every text box.
constexpr double BoxHeight = 270;
// The inside of the designed 5070 x 2490 window, tall enough for its buttons.
constexpr double InnerWidth = 4980, InnerHeight = 2475;

} // namespace

fmEdit::fmEdit(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmEdit"));
    setWindowTitle(QStringLiteral("修正"));
    // Twips per pixel along each axis, used by every conversion in this window.
    m_twx = Twips::PerPixelX();
    m_twy = Twips::PerPixelY();
    QFont uiFont = font();
    // The design font is resolved to a family that is present, at 9 points.
    uiFont.setFamily(FontFamily::Resolve(QStringLiteral("ＭＳ Ｐゴシック")));
    uiFont.setPointSize(9);
    setFont(uiFont);
    const auto place = [this](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(Twips::ToPixels(left, m_twx), Twips::ToPixels(top, m_twy),
                       Twips::ToPixels(width, m_twx), Twips::ToPixels(height, m_twy));
    };
    for (int i = 0; i < 5; ++i) {
        const BoxPlace& b = Boxes[i];
        m_label1[i] = new QLabel(QString::fromUtf16(b.caption), this);
        m_label1[i]->setObjectName(QStringLiteral("Label1(%1)").arg(i));
        m_label1[i]->adjustSize();
        // A caption wider here than where it was drawn moves left rather than under its box.
        const int boxLeft = Twips::ToPixels(b.left, m_twx) - 4;
        m_label1[i]->move(qMin(Twips::ToPixels(b.labelLeft, m_twx), boxLeft - m_label1[i]->width()),
                          Twips::ToPixels(b.labelTop, m_twy));
        m_tx[i] = new QLineEdit(this);
        m_tx[i]->setObjectName(QStringLiteral("Tx(%1)").arg(i));
        m_tx[i]->setReadOnly(b.readOnly);
        // Read-only boxes take the button background and receive focus only by a click, so Tab
        // skips them.
        if (b.readOnly) {
            QPalette grey = m_tx[i]->palette();
            grey.setColor(QPalette::Base, grey.color(QPalette::Button));
            m_tx[i]->setPalette(grey);
            m_tx[i]->setFocusPolicy(Qt::ClickFocus);
        }
        place(m_tx[i], b.left, b.top, b.width, BoxHeight);
        // Every box is connected, but Tx_Change only looks at box 2.
        connect(m_tx[i], &QLineEdit::textChanged, this, &fmEdit::Tx_Change);
    }
    m_tx[2]->setAlignment(Qt::AlignRight);
    // The unit caption placed to the right of the minutes box.
    m_label1[5] = new QLabel(QStringLiteral("分　（Max 1439分）"), this);
    m_label1[5]->setObjectName(QStringLiteral("Label1(5)"));
    m_label1[5]->adjustSize();
    m_label1[5]->move(Twips::ToPixels(2070, m_twx), Twips::ToPixels(900, m_twy));

    m_btOK = new QPushButton(QStringLiteral("O K"), this);
    m_btOK->setObjectName(QStringLiteral("BtOK"));
    place(m_btOK, 2025, 2025, 1365, 330);
    m_btOK->setDefault(true);
    m_btCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_btCancel->setObjectName(QStringLiteral("BtCancel"));
    place(m_btCancel, 3510, 2025, 1365, 330);
    // OK and Cancel only record their caption and hide. The caller reads PushedButtonCaption after
    // the window is hidden.
    connect(m_btOK, &QPushButton::clicked, this, [this] {
        PushedButtonCaption = QStringLiteral("OK");
        hide();
    });
    connect(m_btCancel, &QPushButton::clicked, this, [this] {
        PushedButtonCaption = QStringLiteral("Cancel");
        hide();
    });
    // The size is fixed to the designed inner area, converted to pixels.
    setFixedSize(Twips::ToPixels(InnerWidth, m_twx), Twips::ToPixels(InnerHeight, m_twy));
    // Tab goes from the minutes box to the channel box.
    setTabOrder(m_tx[2], m_tx[3]);

    // The stored place, position only.
    Twips::RestorePosition(this, QStringLiteral("Edit"));
}

fmEdit::~fmEdit() = default;

void fmEdit::Tx_Change()
{
    // A leading number above 1439 replaces the text with "1439". setText fires textChanged again,
    // but 1439 is not above the limit, so it stops there.
    if (LeadingNumber(m_tx[2]->text()) > MaxMinutes) m_tx[2]->setText(QString::number(MaxMinutes));
}

int fmEdit::Minutes() const
{
    // The number is rounded first. A result that is not finite, or is negative, gives 0, and the
    // rest is capped: "12.5" gives 12 and "-3" gives 0.
    const double m = std::nearbyint(LeadingNumber(m_tx[2]->text()));
    if (!std::isfinite(m) || m < 0) return 0;
    return int(std::min<double>(m, MaxMinutes));
}

void fmEdit::closeEvent(QCloseEvent* event)
{
    // The place is saved on every close, before the close is refused.
    Twips::SavePlace(this, QStringLiteral("Edit"));
    // The close box cancels and hides; the editor stays loaded.
    event->ignore();
    PushedButtonCaption = QStringLiteral("Cancel");
    hide();
}

void fmEdit::reject()
{
    // Esc goes through the Cancel button, so it records "Cancel" and hides exactly as a click
    // does.
    m_btCancel->click();
}
