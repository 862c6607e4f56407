// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"
#include "catalogue/cataloguefile.h"
#include "foundation/classpref3.h"
#include "platform/cp932.h"

#include <random>

#include <gtest/gtest.h>

#include "textfiles.h"

namespace {

// Percent-encodes every byte except letters, digits, the unreserved marks and the listed
// punctuation, so a failed comparison prints CR LF as %0D%0A and code-page bytes as escapes while
// sections, keys and fields stay legible.
std::string show(const QByteArray& bytes)
{
    return bytes.toPercentEncoding(" ;#[]=,:/\\\"").toStdString();
}

// Builds one comma-separated record line with a quoted file name; i goes into the name and 1000 +
// i into the last field, so Line(3) ends in ",1003", and channel fills the sixth field.
QString Line(int i, const char* channel = "[12] 中央放送")
{
    return QString("D:\\Rec,\"番組 %1.mpg\",2024/01/05 21:00:10,再生済み,00:30,%2,%3")
        .arg(i)
        .arg(QString::fromUtf8(channel))
        .arg(1000 + i);
}

// The store with the catalogue's file, and the store alone, which holds "DATA" as texts.
struct Stores
{
    ClassPref3 kept;
    ClassPref3 texts;
    // Of is called in the constructor, before any load, so every load into kept already goes
    // through the catalogue's file; texts is never passed to Of and keeps plain entries.
    Stores() { CatalogueFile::Of(kept); }
    void load(const QByteArray& bytes)
    {
        // ASSERT_TRUE here returns only from load, not from the test; both stores always receive
        // identical bytes.
        ASSERT_TRUE(kept.LoadFromBytes(bytes));
        ASSERT_TRUE(texts.LoadFromBytes(bytes));
    }
};

} // namespace

// Whatever "DATA" holds, the catalogue's file writes it back as the store writes its texts, and
// the catalogue reads from it what the texts give.
TEST(CatalogueFile, OddSectionsAreWrittenBackByteForByte)
{
    // A 3000-record section with three disturbances: a comment before record 1200, a second "1500"
    // entry placed before record 2000, and an empty value for record 2500.
    QString big;
    for (int i = 0; i < 3000; ++i) {
        if (i == 1200) big += ";a note\n";
        if (i == 2000) big += "1500=" + Line(15000) + "\n"; // taken again, later
        big += QString("%1=%2\n").arg(i).arg(i == 2500 ? QString() : Line(i));
    }
    big += "Count=3000\n";
    const struct
    {
        const char* name;
        QString data;
    } cases[] = {
        {"as written", "0=" + Line(0) + "\n1=" + Line(1) + "\n2=short\nCount=3\n"},
        {"comment before a record", "0=" + Line(0) + "\n; kept\n1=" + Line(1) + "\nCount=2\n"},
        {"comment at the section's end goes with the next", "0=" + Line(0) + "\nCount=1\n;next\n"},
        {"one key twice", "0=" + Line(0) + "\n1=" + Line(1) + "\n0=" + Line(7) + "\nCOUNT=2\ncount=2\n"},
        {"a record taken again by an unreadable value",
         "0=" + Line(0) + "\n0=bad\n1=" + Line(1) + "\nCount=2\n"},
        {"empty values", "0=\n1=" + Line(1) + "\n2=\nCount=3\n0=" + Line(0) + "\n"},
        {"keys out of order, gaps, past Count",
         "9=" + Line(9) + "\n3=" + Line(3) + "\n12=" + Line(12) + "\n5=x\nCount=10\n"},
        {"other keys and no key", "08x=" + Line(8) + "\n=loose\nname=value\n1=" + Line(1) + "\nCount=2\n"},
        {"records not as the catalogue writes them",
         "0=D:\\Rec,\"a.mpg\",2024/1/5 21:00,再生済み,0:30,[1] A,5\n1=D:\\Rec,a.mpg,2024/01/05 "
         "21:00:10,再生済み,00:30,[1] A,05\nCount=2\n"},
        {"code page text and bytes outside it",
         "0=" + Line(0, "[3] ＮＨＫ① ～") + "\n1=" + Line(1, "&#12316;") + "\nCount=2\n"},
        {"two sections of that name",
         "0=" + Line(0) + "\n[Other]\nx=1\n[data]\n1=" + Line(1) + "\nCount=2\n"},
        {"big, with a comment, a key taken again and an empty value", big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sits between a [Setting] section with a comment above [DATA] and a trailing
        // [Z] section, so the bytes around "DATA" are compared as well.
        const QByteArray file = Cp932Crlf("; head\n[Setting]\na=1\n;about\n[DATA]\n" + c.data + "[Z]\nz=1\n");
        Stores s;
        s.load(file);
        // The plain store's output is the reference, and kept must produce exactly those bytes.
        const QByteArray expected = s.texts.ToBytes();
        ASSERT_EQ(show(s.kept.ToBytes()), show(expected));

        // The records as the catalogue reads them, against a reading of the texts.
        QVector<VideoRec> records;
        QStringList unreadable;
        // With no Count key every numbered record is read, since no key number reaches the qint32
        // maximum.
        qint64 count = std::numeric_limits<qint32>::max();
        std::vector<std::pair<qint64, QString>> numbered;
        s.texts.ForEachSetting("DATA", [&](const QString& key, const QString& value) {
            bool ok = false;
            const qint64 number = key.toLongLong(&ok);
            // Count is matched in any letter case.
            if (key.compare("Count", Qt::CaseInsensitive) == 0) count = value.toLongLong();
            // Only keys that are the canonical decimal form of their number are records: "08x"
            // fails to parse, "=loose" has an empty key, and "08" would parse yet differ from "8".
            if (!ok || QString::number(number) != key) return;
            numbered.emplace_back(number, value);
        });
        // Records are taken in numeric order, not file order, so keys 9, 3, 12 come out as 3, 9,
        // 12.
        std::sort(numbered.begin(), numbered.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (const auto& [number, value] : numbered) {
            VideoRec rec;
            // Numbers at or past Count are dropped: with Count=10 the key "12" is skipped while
            // "9" is kept.
            if (number >= count) continue;
            // A parsed line keeps its key number as DataIndex; an unparsed one is reported only
            // when non-empty, so "5=x" lands in unreadable and "0=" vanishes.
            if (Catalogue::ParseDataLine(value, rec)) {
                rec.DataIndex = qint32(number);
                records.append(rec);
            } else if (!value.isEmpty()) {
                unreadable << value;
            }
        }
        const CatalogueFile& file2 = CatalogueFile::Of(s.kept);
        const QVector<VideoRec> read = file2.Records();
        ASSERT_EQ(read.size(), records.size());
        for (qsizetype k = 0; k < read.size(); ++k) {
            EXPECT_EQ(read[k].DataIndex, records[k].DataIndex);
            // Records are compared through DataLine, the form the catalogue writes, rather than
            // field by field.
            EXPECT_EQ(Catalogue::DataLine(read[k]), Catalogue::DataLine(records[k]));
        }
        EXPECT_EQ(file2.UnreadableLines(), unreadable);

        // Saved and read again, it stays as it is.
        s.load(expected);
        EXPECT_EQ(s.kept.ToBytes(), expected);
    }
}

// A rewrite puts the records where the store puts a section written anew; values put and looked
// up one at a time, removals and reloads then go as they go for texts.
TEST(CatalogueFile, StoresAndLookupsAsTheStoreHasThem)
{
    // Fixed seed, so the step number in a failure trace reproduces the same sequence.
    std::mt19937 random(27);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    Stores s;
    s.load(Cp932Crlf("[Debug]\nx=1\n[Setting]\na=1\n[DATA]\n0=" + Line(0) + "\n1=" + Line(1) +
                     "\nCount=2\n[Z]\nz=1\n"));
    s.kept.RemoveSection("Debug");
    s.texts.RemoveSection("Debug");
    QVector<VideoRec> records = CatalogueFile::Of(s.kept).Records();
    ASSERT_EQ(records.size(), 2);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int n = pick(8);
        // About one key in six is "count" in lower case, some are "k<n>", and the rest are record
        // numbers 0 to 7, some of them past the current Count.
        const QString key = pick(6) == 0   ? QString("count")
                            : pick(8) == 0 ? QString("k%1").arg(n)
                                           : QString::number(n);
        // Values are empty one time in five, otherwise "bad <n>" one time in four, otherwise a
        // readable record line.
        const QString value = pick(5) == 0   ? QString()
                              : pick(4) == 0 ? QString("bad %1").arg(n)
                                             : Line(pick(50));
        // Cases 0 and 1 store, 2 looks up, 3 lists, 4 rewrites through the catalogue, 5 reloads
        // and 6 removes, so stores come twice as often as any other step.
        switch (pick(7)) {
        case 0:
        case 1:
            s.kept.SaveSetting("DATA", key, value);
            s.texts.SaveSetting("DATA", key, value);
            break;
        case 2:
            EXPECT_EQ(s.kept.GetText("DATA", key, "none"), s.texts.GetText("DATA", key, "none"));
            break;
        case 3: {
            QStringList a, b;
            s.kept.ForEachSetting("DATA", [&a](const QString& k, const QString& v) { a << k << v; });
            s.texts.ForEachSetting("DATA", [&b](const QString& k, const QString& v) { b << k << v; });
            EXPECT_EQ(a, b);
            break;
        }
        case 4: {
            // The catalogue's rewrite, and the texts' removal and stores it stands for.
            records = CatalogueFile::Of(s.kept).Records();
            // Sets or clears Missing on one random record so the rewrite sometimes has a record to
            // leave out.
            if (!records.isEmpty()) records[pick(int(records.size()))].Missing = pick(2) == 0;
            QStringList bad = {"odd one"};
            CatalogueFile::Of(s.kept).Replace(records, bad);
            // The plain store mirrors the rewrite: kept records renumbered from 0, the unreadable
            // line after them, Count the total; three records with one Missing give keys 0 and 1,
            // "odd one" at 2 and Count=3.
            s.texts.RemoveSection("DATA");
            int j = 0;
            for (const VideoRec& rec : std::as_const(records)) {
                if (rec.Missing) continue;
                VideoRec numbered = rec;
                s.texts.SaveSetting("DATA", QString::number(j++), Catalogue::DataLine(numbered));
            }
            s.texts.SaveSetting("DATA", QString::number(j++), bad[0]);
            s.texts.SaveSetting("DATA", "Count", QString::number(j));
            break;
        }
        case 5:
            s.load(s.texts.ToBytes());
            break;
        default:
            // One removal in ten drops the whole section; the rest drop the chosen key, which may
            // be absent.
            if (pick(10) == 0) {
                s.kept.RemoveSection("DATA");
                s.texts.RemoveSection("DATA");
            } else {
                s.kept.RemoveSetting("DATA", key);
                s.texts.RemoveSetting("DATA", key);
            }
            break;
        }
        // Checked after every step, so the first diverging step is the one the trace names.
        ASSERT_EQ(show(s.kept.ToBytes()), show(s.texts.ToBytes()));
    }
}
