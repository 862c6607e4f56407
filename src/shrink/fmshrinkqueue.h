// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class ShrinkQueue;

// The shrink queue as the user sees it: each file with its progress, speed, time left and
// state, the space given back so far, and hold and cancel.
class fmShrinkQueue final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmShrinkQueue)

  public:
    fmShrinkQueue(ShrinkQueue& queue, QWidget* parent = nullptr);

    QTreeWidget* lvShrink = nullptr;
    QLabel* lblSaved = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdCancel = nullptr;

  private:
    void AddRow(int id);
    void UpdateRow(int id);
    void UpdateButtons();
    QTreeWidgetItem* ItemOf(int id) const;

    ShrinkQueue& m_queue;
};
