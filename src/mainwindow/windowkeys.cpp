// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/windowkeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// Controls whose own keys come first: the menu bar in keyboard mode, and every text editor
// (in-place label edits included), where Enter commits and Delete deletes a character.
bool KeepsItsOwnKeys(const QWidget* w)
{
    // No focused widget means no control claims the key.
    if (!w) return false;
    if (qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w)) return true;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    // Only an editable combo box takes typed text; a plain one leaves its keys to the window.
    return combo && combo->isEditable();
}

} // namespace

WindowKeys::WindowKeys(QWidget* window, Actions actions)
    : QObject(window), m_window(window), m_actions(std::move(actions))
{
    // A filter on the whole application sees a key before the focused widget does. The checks
    // below limit it to this window.
    qApp->installEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window) return false;
    // A key that the focused control leaves alone travels on to its parents; act only on the
    // first delivery.
    const QWidget* focus = QApplication::focusWidget();
    // A key goes first to the focused widget, or to the window itself when nothing has focus.
    // Later deliveries of the same key to parents are ignored.
    if (focus ? widget != focus : widget != m_window) return false;
    // While a popup is open, or a text-type control has focus, the key passes on untouched.
    if (QApplication::activePopupWidget() || KeepsItsOwnKeys(focus)) return false;
    return Handle(*static_cast<QKeyEvent*>(event));
}

bool WindowKeys::Handle(const QKeyEvent& event)
{
    // Keypad and other flags are masked off, so mods equals a plain combination such as Control
    // alone.
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    const auto call = [](const std::function<void()>& f) {
        if (f) f();
    };

    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl)
            call(m_actions.showListMenu);
        else if (shift)
            call(m_actions.playFileInverted);
        else if (!alt)
            call(m_actions.playFile);
        // Enter is always consumed, even Alt+Enter, which calls nothing.
        return true;
    case Qt::Key_F9:
    case Qt::Key_F8:
    case Qt::Key_F7:
        // Only exactly Ctrl+Shift calls font. The key is never consumed, so the focused control
        // still receives it.
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && m_actions.font)
            m_actions.font(event.key() == Qt::Key_F9 ? 0 : event.key() == Qt::Key_F8 ? 1 : 2);
        return false;
    case Qt::Key_0:
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
        // Keypad digits are left alone. Ctrl+1 calls showTab(0), and Ctrl+3 calls showTab(2).
        if (mods != Qt::ControlModifier || (event.modifiers() & Qt::KeypadModifier)) return false;
        if (event.key() == Qt::Key_0)
            call(m_actions.focusList);
        else if (m_actions.showTab)
            m_actions.showTab(event.key() - Qt::Key_1);
        // This is not consumed either, so the focused control also sees the digit.
        return false;
    case Qt::Key_Delete:
        // Delete with any modifiers calls deleteFiles and is consumed.
        call(m_actions.deleteFiles);
        return true;
    case Qt::Key_F:
        if (mods != Qt::ControlModifier || !m_actions.showFilter) return false;
        m_actions.showFilter();
        return true;
    default:
        return false;
    }
}
