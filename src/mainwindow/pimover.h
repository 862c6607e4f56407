// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// The splitter bar between the tree pane and the file list. It only reports drags;
// the main window owns its place and runs the layout.
class PiMover final : public QWidget
{
    Q_OBJECT

  public:
    explicit PiMover(QWidget* parent = nullptr);

    // Lower limit of the bar's left edge, and its distance from the right edge of the inner area.
    static constexpr double MinLeft = 1950;
    static constexpr double RightMargin = 4440;
    // The lower bound wins when the window is too narrow for both.
    static double ClampLeft(double wanted, double scaleWidth);

    void SetTwipsPerPixel(double tx, double ty);
    double TwipsPerPixelX() const { return m_tx; }

  signals:
    // Emitted while the left button drags: the pointer's offset from the drag origin, in twips.
    void Dragged(double deltaTwips);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_tx = 15;
    double m_ty = 15;
    double m_originX = 0;
    double m_originY = 0;
};
