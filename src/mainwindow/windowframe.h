// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QObject>
#include <QSize>

class QWidget;

// Window places are stored as the outer window, frame included, as data files from the
// original environment hold them, while Qt sizes the inner area. The frame is known only once
// the window manager has framed the window, so the outer sizes are applied again then.
class WindowFrame final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowFrame)

  public:
    // minimumOuter: the smallest outer size, in pixels.
    WindowFrame(QWidget* window, QSize minimumOuter);

    void SetOuterSize(QSize outer);
    QSize OuterSize() const;
    QSize MinimumInner() const;
    QMargins Margins() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Apply();

    QWidget* m_window;
    QSize m_minimumOuter;
    QSize m_outer;
    QMargins m_applied;
};
