// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QTimer>

class FileRows;

// Around a command's calls to the drive of some rows: once the command has waited
// DiskCalls::ShowBusyAfter, the rows are drawn busy for as long as the wait is shown. It takes
// away exactly the mark it made, whatever happened to the rows meanwhile. Without DiskCalls the
// calls never wait, and nothing is marked.
class BusyRows final
{
    Q_DISABLE_COPY_MOVE(BusyRows)

  public:
    BusyRows(FileRows& list, const QList<int>& tags);
    ~BusyRows();

  private:
    FileRows& m_list;
    int m_mark = 0;
    QTimer m_shown;
};

// The same for a command whose answer comes as an event: the mark is made now and shown once
// the call has lasted DiskCalls::ShowBusyAfter (while context lives); the answer takes it away.
int BeginBusyRows(FileRows& list, const QList<int>& tags, QObject* context);
void EndBusyRows(FileRows& list, int mark);
