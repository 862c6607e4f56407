// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

// Texts appended one after another to one pool, whose views hold only their sizes while the
// pool still moves as it grows: once the pool is complete, each view is made to point at its
// text.
template <typename Items, typename Member> void PlaceViews(Items& items, Member member, const QString& pool)
{
    const QChar* at = pool.constData();
    for (auto& item : items) {
        QStringView& view = item.*member;
        view = QStringView(at, view.size());
        at += view.size();
    }
}
