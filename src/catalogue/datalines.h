// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/videorec.h"
#include "foundation/vbdate.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The texts of the data file's catalogue values: a record's "DATA" line, the per-folder
// entries' fields, and the sections' names. Shared by the catalogue and the section keeper.
namespace datalines {

extern const QString SettingSection;
extern const QString DataSection;
extern const QString ChannelSection;

bool ParseTimeText(QStringView text, VbDate& time);
QString DurationText(VbDate duration);
// A field as the data file writes it: quoted where it must be.
QString Field(const QString& text);
bool SplitQuoted(QStringView text, QStringList& fields);
QStringList SplitPlain(const QString& text, int count);
void AppendDataLine(QString& line, const VideoRec& rec);

// The last folder, status and channel read, so that a record that repeats one of them shares
// its text rather than holding a copy of its own.
struct RepeatedTexts
{
    QString folder;
    QString status;
    QString channel;
};
bool ParseRecord(const QString& text, VideoRec& rec, RepeatedTexts* repeated);
// The record number of a "DATA" key: its value when it is a number in canonical decimal
// that fits 32 bits, else -1.
qint32 RecordNumber(const QString& key);

} // namespace datalines
