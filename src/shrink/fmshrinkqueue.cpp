// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrink/fmshrinkqueue.h"

#include "foundation/filesize.h"
#include "shrink/core/shrinkqueue.h"
#include "slowcopy/core/pathparts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column indices in the tree, in the same order as the header labels set in the constructor;
// ColumnCount is one past the last, so it is the number of columns.
enum Column
{
    FileColumn,
    ProgressColumn,
    RateColumn,
    RemainingColumn,
    StateColumn,
    ColumnCount
};

// Being held replaces only the waiting and running texts. A done row with a non-empty error is
// shown as done with a note that the original could not be deleted, and UpdateRow puts the error
// itself in the state column's tooltip.
QString StateText(const ShrinkRow& row, bool held)
{
    switch (row.state) {
    case ShrinkRow::State::Waiting:
        return held ? QStringLiteral("一時停止") : QStringLiteral("待機中");
    case ShrinkRow::State::Running:
        return held ? QStringLiteral("一時停止") : QStringLiteral("圧縮中");
    case ShrinkRow::State::Done:
        return row.error.isEmpty() ? QStringLiteral("完了")
                                   : QStringLiteral("完了（元のファイルを削除できません）");
    case ShrinkRow::State::Failed:
        return QStringLiteral("失敗");
    case ShrinkRow::State::Cancelled:
        return QStringLiteral("中止");
    }
    // Reached only when state holds a value outside the enumerators: the state column is left
    // empty.
    return {};
}

} // namespace

fmShrinkQueue::fmShrinkQueue(ShrinkQueue& queue, QWidget* parent)
    : QWidget(parent, Qt::Window), m_queue(queue)
{
    setObjectName(QStringLiteral("fmShrinkQueue"));
    setWindowTitle(QStringLiteral("圧縮"));
    lvShrink = new QTreeWidget(this);
    lvShrink->setObjectName(QStringLiteral("lvShrink"));
    lvShrink->setColumnCount(ColumnCount);
    lvShrink->setHeaderLabels({QStringLiteral("ファイル"), QStringLiteral("進行"), QStringLiteral("速度"),
                               QStringLiteral("残り時間"), QStringLiteral("状態")});
    lvShrink->setRootIsDecorated(false);
    lvShrink->setUniformRowHeights(true);
    lvShrink->header()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
    lblSaved = new QLabel(this);
    lblSaved->setObjectName(QStringLiteral("lblSaved"));
    cmdPause = new QPushButton(QStringLiteral("一時停止"), this);
    cmdPause->setObjectName(QStringLiteral("cmdPause"));
    cmdCancel = new QPushButton(QStringLiteral("中止"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblSaved);
    buttons->addStretch();
    buttons->addWidget(cmdPause);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvShrink);
    layout->addLayout(buttons);
    resize(640, 240);

    // The button text is not changed here: UpdateButtons sets it from Held when HeldChanged
    // arrives.
    connect(cmdPause, &QPushButton::clicked, this, [this] { m_queue.SetHeld(!m_queue.Held()); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        // Each selected row is cancelled by the id that AddRow stored in the file column's user
        // role.
        for (QTreeWidgetItem* item : lvShrink->selectedItems())
            m_queue.Cancel(item->data(FileColumn, Qt::UserRole).toInt());
    });
    connect(&m_queue, &ShrinkQueue::RowAdded, this, &fmShrinkQueue::AddRow);
    connect(&m_queue, &ShrinkQueue::RowChanged, this, &fmShrinkQueue::UpdateRow);
    // Whether the queue is held changes the state text of every waiting or running row, so every
    // row is redrawn, not only the one that changed.
    connect(&m_queue, &ShrinkQueue::HeldChanged, this, [this] {
        for (const ShrinkRow& row : m_queue.Rows())
            UpdateRow(row.id);
        UpdateButtons();
    });
    connect(lvShrink, &QTreeWidget::itemSelectionChanged, this, &fmShrinkQueue::UpdateButtons);
    // Rows already in the queue when the window is built are listed here. AddRow skips an id that
    // is already shown, so a row that also arrives through RowAdded is not listed twice.
    for (const ShrinkRow& row : m_queue.Rows())
        AddRow(row.id);
    UpdateButtons();
}

// A linear search of the top-level items by the id in their user role, so each AddRow and
// UpdateRow costs one pass over the list; returns null when no row has the id.
QTreeWidgetItem* fmShrinkQueue::ItemOf(int id) const
{
    for (int i = 0; i < lvShrink->topLevelItemCount(); ++i)
        if (lvShrink->topLevelItem(i)->data(FileColumn, Qt::UserRole).toInt() == id)
            return lvShrink->topLevelItem(i);
    return nullptr;
}

void fmShrinkQueue::AddRow(int id)
{
    const ShrinkRow* row = m_queue.Row(id);
    // An id the queue no longer knows, or one already listed, adds nothing.
    if (!row || ItemOf(id)) return;
    auto* item = new QTreeWidgetItem(lvShrink);
    item->setText(FileColumn, FileNamePart(row->source));
    item->setToolTip(FileColumn, row->source);
    item->setData(FileColumn, Qt::UserRole, id);
    auto* bar = new QProgressBar(lvShrink);
    // The range of 0 to 1000 gives tenths of a percent: a fraction of 0.4567 shows as 456.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    lvShrink->setItemWidget(item, ProgressColumn, bar);
    // Fills the remaining columns and the saved-space label from the row's current state.
    UpdateRow(id);
}

void fmShrinkQueue::UpdateRow(int id)
{
    const ShrinkRow* row = m_queue.Row(id);
    QTreeWidgetItem* item = ItemOf(id);
    if (!row || !item) return;
    if (auto* bar = qobject_cast<QProgressBar*>(lvShrink->itemWidget(item, ProgressColumn)))
        bar->setValue(int(row->fraction * 1000));
    const bool running = row->state == ShrinkRow::State::Running;
    // Rate and time left are shown only while running, and cleared in every other state so the
    // last values do not remain.
    item->setText(RateColumn, running ? row->rate : QString());
    item->setText(RemainingColumn, running ? row->remaining : QString());
    item->setText(StateColumn, StateText(*row, m_queue.Held()));
    item->setToolTip(StateColumn, row->error);
    // The saved-space label covers the whole queue, but it is rewritten on every single row
    // change.
    lblSaved->setText(QStringLiteral("削減した容量：") + FormatSize(m_queue.SavedBytes()));
    // A row's state change can enable or disable Cancel for the current selection.
    UpdateButtons();
}

void fmShrinkQueue::UpdateButtons()
{
    cmdPause->setText(m_queue.Held() ? QStringLiteral("再開") : QStringLiteral("一時停止"));
    // Cancel is enabled if any selected row is waiting or running. Selected items whose id the
    // queue no longer returns are skipped.
    bool cancellable = false;
    for (QTreeWidgetItem* item : lvShrink->selectedItems())
        if (const ShrinkRow* row = m_queue.Row(item->data(FileColumn, Qt::UserRole).toInt()))
            cancellable = cancellable || row->state == ShrinkRow::State::Waiting ||
                          row->state == ShrinkRow::State::Running;
    cmdCancel->setEnabled(cancellable);
}
