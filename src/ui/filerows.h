// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// The main window's file list as the windows below it act on it: rows in display order, each
// tagged with its record's index in the catalogue's list shown (ffList).
class FileRows
{
  public:
    virtual ~FileRows() = default;

    virtual int RowCount() const = 0;
    virtual QString CellText(int row, int column) const = 0;
    virtual bool IsRowSelected(int row) const = 0;
    // -1 when there is no current row.
    virtual int CurrentRecord() const = 0;
    // The records (their indexes in the list shown) of the selected rows, first to last in display order.
    virtual QList<int> SelectedRecords() const = 0;
    // column: 0-based visible column. The row keeps this text for the cell.
    virtual void SetCellOfRecord(int tag, int column, const QString& text) = 0;
    // A command that changed rows is over: what it queued reaches the views now, not at the
    // next batch.
    virtual void Settle() = 0;
    // The rows a command waits on a drive for (BusyRows holds the marks). Without a list that
    // draws them, nothing.
    virtual int AddBusyMark(const QList<int>&) { return 0; }
    virtual void ShowBusyMark(int) {}
    virtual void RemoveBusyMark(int) {}
};
