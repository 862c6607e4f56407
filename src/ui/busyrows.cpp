// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/busyrows.h"

#include "platform/diskcalls.h"
#include "ui/filerows.h"

BusyRows::BusyRows(FileRows& list, const QList<int>& tags) : m_list(list)
{
    // Without a current DiskCalls the calls never wait, so no mark is made and m_mark stays 0.
    if (!platform::DiskCalls::Current()) return;
    m_mark = m_list.AddBusyMark(tags);
    // A list that draws no busy rows returns 0, and then there is nothing to show or remove.
    if (m_mark == 0) return;
    m_shown.setSingleShot(true);
    // The member timer is the connection's context, so the lambda never runs once this object is
    // destroyed.
    QObject::connect(&m_shown, &QTimer::timeout, &m_shown, [this] { m_list.ShowBusyMark(m_mark); });
    m_shown.start(platform::DiskCalls::ShowBusyAfter);
}

BusyRows::~BusyRows()
{
    if (m_mark != 0) m_list.RemoveBusyMark(m_mark);
}

int BeginBusyRows(FileRows& list, const QList<int>& tags, QObject* context)
{
    if (!platform::DiskCalls::Current()) return 0;
    const int mark = list.AddBusyMark(tags);
    // The lambda holds list by reference; it runs only while context lives.
    if (mark != 0)
        QTimer::singleShot(platform::DiskCalls::ShowBusyAfter, context,
                           [&list, mark] { list.ShowBusyMark(mark); });
    return mark;
}

void EndBusyRows(FileRows& list, int mark)
{
    if (mark != 0) list.RemoveBusyMark(mark);
}
