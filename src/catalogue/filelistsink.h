// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/celltexts.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the catalogue needs of the file list: rows, each tagged with its record's index.
class FileListSink
{
  public:
    virtual ~FileListSink() = default;

    // A row that reads its texts from record tag of the list's records whenever they are shown.
    virtual void AddRecordRow(int tag, RowStyle style) = 0;
    // A row of given texts: the seven visible columns in order (name, date, status, length,
    // channel, size, path).
    virtual void AddRow(const QStringList& cells, int tag) = 0;
    // Up to count rows are about to be added.
    virtual void ExpectRows(int count) { Q_UNUSED(count); }
    virtual void RemoveRowOfTag(int tag) = 0;
    // column: 0-based visible column (5 = size, 6 = path). The row keeps this text for the cell.
    virtual void SetCellOfTag(int tag, int column, const QString& text) = 0;
    virtual void Clear() = 0;
    // Tags of the selected rows, first to last in display order.
    virtual QList<int> SelectedTags() const = 0;
    virtual void DeselectAll() = 0;
    // Tags of every row, first to last in display order. A list that cannot tell gives
    // nothing and callers fall back to record order.
    virtual QList<int> AllTags() const { return {}; }
    // A piece of work that changed rows is over: what it queued reaches the views now.
    virtual void Settle() {}
};
