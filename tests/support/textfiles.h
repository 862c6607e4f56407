// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

// Test texts are written with "\n"; the files the program reads end their lines with CR LF.
inline QString CrlfText(QString text)
{
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

// UTF-8 with CR LF line ends: the registry exports and data files of most tests.
inline QByteArray Crlf(const QString& text)
{
    return CrlfText(text).toUtf8();
}

// The text as CP932 bytes, line ends as written.
inline QByteArray Cp932(const QString& text)
{
    QStringEncoder encoder("windows-31j");
    return encoder.encode(text);
}

// CP932 with CR LF line ends: the data file as the program stores it.
inline QByteArray Cp932Crlf(const QString& text)
{
    return Cp932(CrlfText(text));
}
