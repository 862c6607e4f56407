// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/videorec.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The recorder's logs: one record per recording entry. A log is parsed again only when its
// size or last-write time changed. An entry's file name depends on whether its output file
// exists, which is asked only when a name is looked up (LogIndex), never for every entry.
namespace platform {
struct FileStat;
}

class RecLogReader final
{
  public:
    RecLogReader();
    ~RecLogReader(); // never waits for a reading begun by Prefetch
    RecLogReader(const RecLogReader&) = delete;
    RecLogReader& operator=(const RecLogReader&) = delete;

    // A recording of the log: what a record of it holds, kept small, as a log holds one for
    // every recording ever made.
    struct Entry
    {
        VbDate FileDate = 0;
        VbDate Duration = 0;
        QString Channel;
        // The output path in effect for the entry, as the log wrote it: a part of the reading's
        // Paths, valid while any copy of that reading lives.
        QStringView Path;
        // The name the path gives.
        QStringView FileName() const;
    };

    struct Parsed
    {
        bool Complete = false;  // false: the log ended inside an entry; it adds nothing
        QVector<Entry> Entries; // file order
        QString Paths;          // the entries' paths one after another; never changed once read
        qint64 TopLines = 0;    // lines read at the top of the reading loop
    };

    // perLine runs after each line read at the top of the loop, also when the log is not
    // parsed again (so that its pacing stays the same). Returns true when the log's
    // entries differ from the previous reading.
    // stated: the log's stat taken just before, to save taking it again.
    bool Read(const QString& windowsPath, const std::function<void()>& perLine,
              const platform::FileStat* stated = nullptr);
    // Begins parsing the log on another thread. The next Read of it takes that parse as its
    // own when the log's size and last-write time are still those seen here. Read waits for it
    // only so long (the patience, shared by the reads that follow one another): a log not
    // parsed by then cannot be read this time, and keeps its last reading's entries, without
    // being read here, until its parse answers.
    // stated, if given, receives the stat it took (none while a reading is under way).
    // False: stated was not filled (the drive did not answer, or a reading is under way).
    // known: a stat of the log just taken, used instead of taking one.
    bool Prefetch(const QString& windowsPath, platform::FileStat* stated = nullptr,
                  const platform::FileStat* known = nullptr);
    void SetPatience(std::chrono::milliseconds patience) { m_patience = patience; }
    // How a read-ahead parses a log (Parse unless a test says otherwise).
    using Parser = std::function<Parsed(const QString& hostPath)>;
    void SetParser(Parser parser) { m_parser = std::move(parser); }
    bool IsPrefetching(const QString& windowsPath) const { return m_pending.count(windowsPath) != 0; }
    // Every log read ahead has its answer, taken or not.
    bool ReadAheadAnswered() const;
    // The entries the log contributes now (none when missing or incomplete).
    Parsed Contribution(const QString& windowsPath) const;
    qint64 LogsParsed() const { return m_parsed; }

    static Parsed Parse(const QString& hostPath, const std::function<void()>& perLine);
    // The original runtime's Val: spaces ignored, stops at the first character that cannot continue
    // a number, no digits gives 0.
    static double Val(QStringView text);
    // The name part of a Windows path.
    static QString NameOf(QStringView path);

  private:
    struct Cached
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime lastWrite;
        Parsed parsed;
    };

    struct Pending;
    // The parse is there, waited for until the patience ran out if need be.
    bool Answered(Pending& pending);

    QHash<QString, Cached> m_logs;
    std::map<QString, std::unique_ptr<Pending>> m_pending;
    std::chrono::milliseconds m_patience;
    Parser m_parser;
    std::optional<std::chrono::steady_clock::time_point> m_waitUntil;
    qint64 m_parsed = 0;
};

Q_DECLARE_TYPEINFO(RecLogReader::Entry, Q_RELOCATABLE_TYPE);

// The log records a search looks names up in: those of "TVRMANBK.Log" from its last entry to
// its first, then those of "TVRMANRC.Log" alike, so that the newest entry of a log comes first.
// They are the reader's own entries, shared, not copies; the index by name is made when a name
// is first asked.
class LogRecords final
{
  public:
    void Set(QVector<RecLogReader::Parsed> logs);
    qsizetype Count() const { return m_count; }
    // The record at position k of the lookup order.
    const RecLogReader::Entry& At(qsizetype k) const;
    // Calls visit for each record whose file name is fileName without regard to letter case,
    // in lookup order, until it returns true; returns whether one did.
    bool FindNamed(QStringView fileName, const std::function<bool(const RecLogReader::Entry&)>& visit);

  private:
    void MakeIndex();
    struct Chain
    {
        int first = -1;
        int last = -1;
    };
    QVector<RecLogReader::Parsed> m_logs;
    qsizetype m_count = 0;
    // The records of each key hash as a chain in lookup order (m_next, -1 ends it).
    QHash<quint64, Chain> m_index;
    QVector<int> m_next;
    bool m_indexed = false;
};
