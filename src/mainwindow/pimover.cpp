// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/pimover.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PiMover::PiMover(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PiMover"));
    setCursor(Qt::SizeHorCursor);
}

double PiMover::ClampLeft(double wanted, double scaleWidth)
{
    // The upper limit first, so that on a window too narrow for both the bar stays at the
    // lower one; a bar left of it would hide the pane at the next start.
    double left = wanted;
    if (left > scaleWidth - RightMargin) left = scaleWidth - RightMargin;
    if (left < MinLeft) left = MinLeft;
    return left;
}

void PiMover::SetTwipsPerPixel(double tx, double ty)
{
    m_tx = tx;
    m_ty = ty;
}

void PiMover::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_originX = event->position().x() * m_tx;
        m_originY = event->position().y() * m_ty;
    }
}

void PiMover::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) emit Dragged(event->position().x() * m_tx - m_originX);
}

void PiMover::paintEvent(QPaintEvent*)
{
    // Windows system colours taken from the palette: button shadow, dark 3-D shadow, 3-D highlight.
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor darkShadow = palette().color(QPalette::Shadow);
    const QColor highlight = palette().color(QPalette::Light);

    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));

    const int w = width();
    const int hPx = height();
    p.setPen(shadow);
    p.drawLine(w - 2, 0, w - 2, hPx - 1);
    p.setPen(darkShadow);
    p.drawLine(w - 1, 0, w - 1, hPx - 1);

    // Grip of five marks around the middle, four twips-rows apart, computed in twips.
    const long h = std::lround(hPx * m_ty) / 2;
    for (int i = -2; i <= 2; ++i) {
        const double ycTwips = double(h) - 4 * m_ty * i;
        const int yc = int(std::lround(ycTwips / m_ty));
        p.setPen(shadow);
        p.drawPoint(1, yc);
        p.drawPoint(2, yc - 1);
        p.drawPoint(3, yc - 1);
        p.setPen(highlight);
        p.drawPoint(2, yc + 1);
        p.drawPoint(3, yc + 1);
        p.drawPoint(4, yc);
    }
}
