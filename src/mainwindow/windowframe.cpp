// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/windowframe.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

WindowFrame::WindowFrame(QWidget* window, QSize minimumOuter)
    : QObject(window), m_window(window), m_minimumOuter(minimumOuter)
{
    // Before the window is framed, Margins is empty, so the minimum starts as the whole outer size
    // and Apply lowers it later.
    m_window->installEventFilter(this);
    m_window->setMinimumSize(MinimumInner());
}

QMargins WindowFrame::Margins() const
{
    const QWindow* handle = m_window->windowHandle();
    // A widget without a native window yet has no margins to report.
    return handle ? handle->frameMargins() : QMargins();
}

QSize WindowFrame::MinimumInner() const
{
    const QMargins m = Margins();
    // The outer minimum less the frame, at least 1x1. A 400x300 outer size with 8-pixel sides, a
    // 30-pixel top and an 8-pixel bottom gives 384x262.
    return (m_minimumOuter - QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(QSize(1, 1));
}

QSize WindowFrame::OuterSize() const
{
    return m_window->frameGeometry().size();
}

void WindowFrame::SetOuterSize(QSize outer)
{
    m_outer = outer;
    // Recording the margins used here lets Apply skip the resize unless the frame turns out
    // different.
    m_applied = Margins();
    m_window->resize(outer -
                     QSize(m_applied.left() + m_applied.right(), m_applied.top() + m_applied.bottom()));
}

void WindowFrame::Apply()
{
    const QMargins m = Margins();
    if (m == m_applied) return;
    // Once: a frame that changes later (a new theme) leaves the user's size alone.
    const bool first = m_applied.isNull();
    m_applied = m;
    m_window->setMinimumSize(MinimumInner());
    if (first && m_outer.isValid() &&
        !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_window->resize(m_outer - QSize(m.left() + m.right(), m.top() + m.bottom()));
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Any of these may be the first event after framing. Apply returns at once when the margins
    // have not changed.
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            Apply();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
