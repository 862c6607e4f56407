// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

enum class RegRoot
{
    ClassesRoot,
    CurrentUser,
    LocalMachine
};

// What ReadRegValue gives: text, a 32-bit number, or the empty result of a binary value.
struct RegValue
{
    enum class Kind
    {
        Text,
        Number,
        Empty
    };
    Kind kind = Kind::Text;
    QString text;
    qint32 number = 0;

    QString toText() const;  // a number as its decimal text, the empty result as ""
    qint32 toNumber() const; // a text by its leading number, the empty result as 0
    bool isEmptyText() const { return kind == Kind::Text && text.isEmpty(); }
};

RegValue ReadRegValue(RegRoot root, const QString& subkey, const QString& name);
