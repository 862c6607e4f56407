// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/celltexts.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the catalogue needs of the file list: rows, each showing one record of the list shown,
// known by its index there (the row's tag).
class FileListSink
{
  public:
    virtual ~FileListSink() = default;

    // A row that reads its texts from that record whenever they are shown.
    virtual void AddRecordRow(int record, RowStyle style) = 0;
    // A row of given texts: the seven visible columns in order (name, date, status, length,
    // channel, size, path).
    virtual void AddRow(const QStringList& cells, int record) = 0;
    // Up to count rows are about to be added.
    virtual void ExpectRows(int count) { Q_UNUSED(count); }
    virtual void RemoveRowOfRecord(int record) = 0;
    // column: 0-based visible column (5 = size, 6 = path). The row keeps this text for the cell.
    virtual void SetCellOfRecord(int record, int column, const QString& text) = 0;
    virtual void Clear() = 0;
    // The records of the selected rows, first to last in display order.
    virtual QList<int> SelectedRecords() const = 0;
    virtual void DeselectAll() = 0;
    // The records of every row, first to last in display order. A list that cannot tell gives
    // nothing and callers fall back to record order.
    virtual QList<int> AllRecords() const { return {}; }
    // A piece of work that changed rows is over: what it queued reaches the views now.
    virtual void Settle() {}
};
