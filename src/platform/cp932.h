// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Code page 932 as Windows reads and writes it, made lossless for the program's own files:
// - 0x80, 0xA0 and 0xFD-0xFF decode to U+0080, U+F8F0 and U+F8F1-U+F8F3 and back;
// - any other byte that is not part of a character is carried as U+DC80-U+DCFF and written
//   back unchanged;
// - a character the code page cannot hold is written as "&#decimal;" and read back as itself,
//   and an "&" before "#" as "&#38;" so that text never poses as such a reference. Any other
//   text the code page holds is written exactly as Windows writes it.
namespace cp932 {

QString Decode(QByteArrayView bytes);
// Decode into out, whose room is reused: many short texts decoded one after another then cost
// no allocation each.
void DecodeTo(QString& out, QByteArrayView bytes);
QByteArray Encode(QStringView text);
// Encode's bytes added to out: a file written piece by piece needs no text of the whole.
void Append(QByteArray& out, QStringView text);
// Append of the text with each CR and LF as "?": a line break inside one line of a file would
// start another.
void AppendOneLine(QByteArray& out, QStringView text);
// The character of each byte pair (lead << 8 | trail) as the system's converter decodes it on
// its own, 0 where it gives none: 0x10000 entries, built once.
const char16_t* PairTable();

} // namespace cp932
