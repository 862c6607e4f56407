// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/capacitypanel.h"

#include "ui/twips.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// Windows system colours stand in as palette roles: COLOR_3DLIGHT and COLOR_BTNSHADOW.
QColor Light3D(const QWidget* w)
{
    // Midlight is the bar's empty background and the legend's "free" box, and the reserved part's
    // shade is worked out from it.
    return w->palette().color(QPalette::Midlight);
}

QColor ButtonShadow(const QWidget* w)
{
    // Dark fills the used part of the bar and the legend's "used" box.
    return w->palette().color(QPalette::Dark);
}

// The fill is inset 2 px on each side, which is why UsedEnd and ReservedEnd take 4 pixels' worth
// of twips off the width.
constexpr int BarBorderPx = 2;

} // namespace

CapacityBar::CapacityBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picture1"));
}

void CapacityBar::Draw(double usedFraction, double reservedFraction, double twipsPerPixelX)
{
    // Only stores the values and asks for a repaint; the parts are computed again at each paint,
    // so a later resize redraws them in proportion.
    m_tx = twipsPerPixelX;
    m_used = usedFraction;
    m_reserved = reservedFraction;
    // Until the first Draw, the bar paints only its background and frame.
    m_drawn = true;
    update();
}

// Computed at paint time: the window may be laid out again after the drawing.
double CapacityBar::UsedEnd() const
{
    // Inner width in twips; for example, a 200 px bar at 15 twips per pixel gives 3000 - 60 =
    // 2940, and a used fraction of 0.5 ends at 1470.
    const double W = width() * m_tx - 4 * m_tx;
    return m_used * W;
}

double CapacityBar::ReservedEnd() const
{
    const double W = width() * m_tx - 4 * m_tx;
    // Continuing the example, a reserved fraction of 0.25 adds 735, so the reserved part ends at
    // 2205. A sum above 1 ends past the inner width.
    return UsedEnd() + W * m_reserved;
}

void CapacityBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    const QRect inner = rect().adjusted(BarBorderPx, BarBorderPx, -BarBorderPx, -BarBorderPx);
    p.fillRect(inner, Light3D(this));
    if (m_drawn) {
        // The clip keeps an overlong reserved part off the border that the frame draws.
        p.setClipRect(inner);
        // Converted back to pixels with truncation: 1470 / 15 gives 98.
        const int u = int(UsedEnd() / m_tx);
        const int r = int(ReservedEnd() / m_tx);
        p.fillRect(QRect(inner.left(), inner.top(), u, inner.height()), ButtonShadow(this));
        // The reserved part may run past the end when more is reserved than is free.
        p.fillRect(QRect(inner.left() + u, inner.top(), std::max(0, r - u), inner.height()),
                   CapacityPanel::ShadeColor(Light3D(this), CapacityView::ReservedShade));
        p.setClipping(false);
    }
    // The frame is drawn last so that it lies over the edge of the fill.
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
}

CapacityPanel::CapacityPanel(QWidget* parent, double tx, double ty) : QObject(parent), m_tx(tx), m_ty(ty)
{
    // Each picture is a child of the given parent; the main window positions them, and Arrange
    // positions only what lies inside them.
    m_picture1 = new CapacityBar(parent);

    m_picture2 = new QWidget(parent);
    m_picture2->setObjectName(QStringLiteral("Picture2"));
    m_label4 =
        MakeLabel(m_picture2, QStringLiteral("Label4"), QStringLiteral("録画時間の目安"), Qt::AlignLeft);
    for (int i = 0; i < 3; ++i) {
        m_label2[i] = MakeLabel(m_picture2, QStringLiteral("Label2_%1").arg(i), QString(), Qt::AlignLeft);
        m_label3[i] = MakeLabel(m_picture2, QStringLiteral("Label3_%1").arg(i), QString(), Qt::AlignRight);
    }

    m_picture3 = new QWidget(parent);
    m_picture3->setObjectName(QStringLiteral("Picture3"));
    // Legend order is used, reserved, free. m_label1[0..2] hold the amounts and m_label1[3..5] the
    // fixed captions.
    static const char* const captions[] = {"使用容量", "予約容量", "空き容量"};
    for (int i = 0; i < 3; ++i) {
        m_picture4[i] = new QWidget(m_picture3);
        m_picture4[i]->setObjectName(QStringLiteral("Picture4_%1").arg(i));
        m_picture4[i]->setAutoFillBackground(true);
        m_label1[i] = MakeLabel(m_picture3, QStringLiteral("Label1_%1").arg(i), QString(), Qt::AlignRight);
        m_label1[i + 3] = MakeLabel(m_picture3, QStringLiteral("Label1_%1").arg(i + 3),
                                    QString::fromUtf8(captions[i]), Qt::AlignLeft);
    }
    // Positions are fixed here from the twip scales given at construction.
    Arrange();
}

QLabel* CapacityPanel::MakeLabel(QWidget* parent, const QString& name, const QString& text,
                                 Qt::Alignment align)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Vertical centring is added to every label.
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

void CapacityPanel::Arrange()
{
    // Places inside the two pictures, in twips: one heading and three rows in the estimates
    // (2715 x 870), three rows of box, caption and amount in the legend (1995 x 690).
    const auto px = [this](double twipsX) { return Twips::ToPixels(twipsX, m_tx); };
    const auto py = [this](double twipsY) { return Twips::ToPixels(twipsY, m_ty); };
    m_label4->setGeometry(0, 0, px(2715), py(210));
    for (int i = 0; i < 3; ++i) {
        // Estimate rows start below the 210-twip heading and are 210 apart. Row 2 sits at 645 and
        // ends at 855, inside the 870 height.
        const double top = 225 + i * 210;
        m_label2[i]->setGeometry(px(120), py(top), px(1395), py(210));
        m_label3[i]->setGeometry(px(1515), py(top), px(1140), py(210));

        // Legend rows are 225 apart. The 120-twip box sits 45 down, so 45 + 120 + 45 fills the
        // 210-twip row. Row 2 ends at 675, inside 690.
        const double row = 15 + i * 225;
        m_picture4[i]->setGeometry(px(15), py(row + 45), px(120), py(120));
        m_label1[i + 3]->setGeometry(px(195), py(row), px(840), py(210));
        m_label1[i]->setGeometry(px(1035), py(row), px(945), py(210));
    }
    ColourLegend();
}

void CapacityPanel::ColourLegend()
{
    // Same three colours as the bar, read from the legend's palette, so the boxes match the used,
    // reserved and free parts.
    const QColor colours[3] = {ButtonShadow(m_picture3),
                               ShadeColor(Light3D(m_picture3), CapacityView::ReservedShade),
                               Light3D(m_picture3)};
    for (int i = 0; i < 3; ++i) {
        QPalette pal = m_picture4[i]->palette();
        // The Window role shows because autoFillBackground was set on each box at construction.
        pal.setColor(QPalette::Window, colours[i]);
        m_picture4[i]->setPalette(pal);
    }
}

void CapacityPanel::SetFont(const QFont& font)
{
    // Only the two text pictures take the font; the bar shows no text.
    for (QWidget* w : {m_picture2, m_picture3})
        w->setFont(font);
}

void CapacityPanel::SetHeading(const QString& text)
{
    m_label4->setText(text);
}

void CapacityPanel::SetRowName(int row, const QString& text)
{
    // Rows outside 0 to 2 are ignored here, and the getters return a null string for them.
    if (row >= 0 && row < 3) m_label2[row]->setText(text);
}

void CapacityPanel::SetRowTime(int row, const QString& text)
{
    if (row >= 0 && row < 3) m_label3[row]->setText(text);
}

void CapacityPanel::SetAmount(int row, const QString& text)
{
    if (row >= 0 && row < 3) m_label1[row]->setText(text);
}

QString CapacityPanel::Heading() const
{
    return m_label4->text();
}

QString CapacityPanel::RowName(int row) const
{
    return row >= 0 && row < 3 ? m_label2[row]->text() : QString();
}

QString CapacityPanel::RowTime(int row) const
{
    return row >= 0 && row < 3 ? m_label3[row]->text() : QString();
}

QString CapacityPanel::Amount(int row) const
{
    return row >= 0 && row < 3 ? m_label1[row]->text() : QString();
}

void CapacityPanel::Show(const CapacityView& view)
{
    SetHeading(view.Heading);
    for (int i = 0; i < 3; ++i) {
        SetAmount(i, view.Amounts[size_t(i)]);
        SetRowName(i, view.RowNames[size_t(i)]);
        SetRowTime(i, view.Times[size_t(i)]);
    }
    // Without DrawBar, the bar keeps its last drawing and the legend keeps its colours.
    if (view.DrawBar) {
        m_picture1->Draw(view.UsedFraction, view.ReservedFraction, m_tx);
        ColourLegend();
    }
}

QColor CapacityPanel::ShadeColor(const QColor& colour, int delta)
{
    // Packs the colour as red in the low byte: (10, 20, 30) becomes 10 + 20·256 + 30·65536.
    const qint64 ref = colour.red() + qint64(colour.green()) * 256 + qint64(colour.blue()) * 65536;
    // Without clamping a component may borrow from its neighbour; only the low 24 bits make a colour.
    const quint32 v = quint32(::ShadeColor(ref, delta)) & 0xFFFFFFu;
    // Unpacked in the same byte order it was packed in.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}
