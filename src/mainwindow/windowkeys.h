// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;
class QWidget;

// Key preview of the main window: its own keys are seen before the focused control,
// wherever the focus is inside the window.
class WindowKeys final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowKeys)

  public:
    struct Actions
    {
        std::function<void()> showListMenu;     // Ctrl+Enter
        std::function<void()> playFileInverted; // Shift+Enter
        std::function<void()> playFile;         // Enter
        std::function<void(int)> font;          // Ctrl+Shift+F9/F8/F7: 0 large, 1 middle, 2 small
        std::function<void()> focusList;        // Ctrl+0
        std::function<void(int)> showTab;       // Ctrl+1/2/3: tab 0..2
        std::function<void()> deleteFiles;      // Delete
        std::function<void()> showFilter;       // Ctrl+F
    };

    WindowKeys(QWidget* window, Actions actions);

    // Returns true when the key is consumed.
    bool Handle(const QKeyEvent& event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_window;
    Actions m_actions;
};
