// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/reclogreader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringMatcher>

#include "catalogue/linereader.h"
#include "catalogue/recordindex.h"
#include "platform/diskcalls.h"
#include "platform/ownedthread.h"
#include "platform/paths.h"
#include "platform/placedviews.h"
#include "platform/readahead.h"

namespace {

const QString EntryMarker = QStringLiteral("[ 予約処理を実行します ]");
const QString StartMarker = QStringLiteral("録画開始");
const QString MinutesMarker = QStringLiteral("分間");
const QString RecordMarker = QStringLiteral("を録画します");
const QString PathMarker = QStringLiteral("-- ");
const QString OutputMarker = QStringLiteral("出力ファイル  -- ");

// Searched in every entry: their tables are built once.
const QStringMatcher EntryMatcher(EntryMarker);
const QStringMatcher StartMatcher(StartMarker);
const QStringMatcher MinutesMatcher(MinutesMarker);
const QStringMatcher RecordMatcher(RecordMarker);
const QStringMatcher PathMatcher(PathMarker);
const QStringMatcher OutputMatcher(OutputMarker);

int ToInt(double value)
{
    if (!std::isfinite(value)) return 0;
    const double r = std::nearbyint(value);
    return int(qBound(-1.0e9, r, 1.0e9));
}

QStringView TrimmedSpaces(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}

QStringView NameIn(QStringView path)
{
    qsizetype cut = path.size();
    while (cut > 0 && path[cut - 1] != u'\\' && path[cut - 1] != u'/' && path[cut - 1] != u':')
        --cut;
    return path.mid(cut);
}

bool AsciiOnly(QByteArrayView bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80) return false;
    return true;
}

// The date of "yyyymmdd" plus hour and minute, by the original runtime's DateSerial rules (two-digit
// years, months and days running over); false when no valid date results.
bool EntryDate(int year, int month, int day, int hour, int minute, VbDate& date)
{
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    if (year < 100 || year > 9999 || std::abs(month) > 120000 || std::abs(day) > 3650000) return false;
    const VbDate day0 = DateSerial(year, month, day);
    const DateFields f = SplitDate(day0);
    if (f.year < 100 || f.year > 9999) return false;
    date = day0 + TimeSerial(hour, minute, 0);
    return true;
}

} // namespace

double RecLogReader::Val(QStringView text)
{
    // Plain digits and spaces are nearly every call; they need no text-to-number conversion.
    {
        qint64 plain = 0;
        int count = 0;
        bool simple = true;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u' ' || u == u'\t' || u == u'\n') continue;
            if (u >= u'0' && u <= u'9') {
                if (++count > 15) {
                    simple = false;
                    break;
                }
                plain = plain * 10 + (u - u'0');
                continue;
            }
            simple =
                !(u == u'+' || u == u'-' || u == u'.' || u == u'e' || u == u'E' || u == u'd' || u == u'D');
            break;
        }
        if (simple) return double(plain);
    }
    QString number;
    bool digits = false, point = false, exponent = false, expDigits = false;
    for (QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n') continue;
        if (c >= u'0' && c <= u'9') {
            number += c;
            if (exponent)
                expDigits = true;
            else
                digits = true;
        } else if ((c == u'+' || c == u'-') &&
                   (number.isEmpty() || (exponent && number.back().toUpper() == u'E'))) {
            number += c;
        } else if (c == u'.' && !point && !exponent) {
            point = true;
            number += c;
        } else if ((c == u'e' || c == u'E' || c == u'd' || c == u'D') && digits && !exponent) {
            exponent = true;
            number += u'E';
        } else {
            break;
        }
    }
    if (!digits) return 0;
    if (exponent && !expDigits) {
        while (!number.isEmpty() && !number.back().isDigit())
            number.chop(1);
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

QString RecLogReader::NameOf(QStringView path)
{
    return NameIn(path).toString();
}

QStringView RecLogReader::Entry::FileName() const
{
    return NameIn(Path);
}

RecLogReader::Parsed RecLogReader::Parse(const QString& hostPath, const std::function<void()>& perLine)
{
    Parsed result;
    LineReader reader(hostPath);
    if (!reader.isOpen()) return result;
    QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
    QByteArrayView bytes;
    // Lines are decoded into one reused buffer rather than a new string each.
    auto decode = [&](QString& line) {
        line.resize(decoder.requiredSpace(bytes.size()));
        const QChar* end = decoder.appendToBuffer(line.data(), bytes);
        line.resize(end - line.constData());
    };
    auto next = [&](QString& line) {
        if (!reader.readLine(bytes)) return false;
        decode(line);
        return true;
    };

    // Most lines are no entry's first: those whose bytes cannot hold the marker are not decoded.
    static const QByteArray markerBytes = [] {
        QStringEncoder encoder("windows-31j", QStringConverter::Flag::Stateless);
        const QByteArray encoded = encoder.isValid() ? QByteArray(encoder.encode(EntryMarker)) : QByteArray();
        return encoder.hasError() ? QByteArray() : encoded;
    }();
    // Room for the entries at once, guessed from the log's size (an entry takes four lines, a
    // few hundred bytes), so that a long log is not copied again and again as it is read. (The
    // paths grow at the end of what is taken, where growing moves nothing.)
    const qint64 expected = std::min<qint64>(reader.size() / 160, 1 << 22);
    result.Entries.reserve(qsizetype(expected));
    result.Paths.reserve(qsizetype(expected * 24));
    // Every return goes through here.
    const auto finish = [&result](bool complete) {
        result.Complete = complete;
        // Kept while the log is unchanged. Room taken but never written costs no memory: only a
        // guess far off is given back, as giving it back copies what is kept.
        const auto trim = [](auto& list) {
            if (list.capacity() > list.size() * 4 + 4096) list.squeeze();
        };
        trim(result.Entries);
        trim(result.Paths);
        PlaceViews(result.Entries, &Entry::Path, result.Paths);
        return std::move(result);
    };
    Entry working;
    // The path of the entry being read; an entry without one repeats the one before, as the
    // entry read before is reused.
    QString path;
    QString line, pathLine;
    bool dayKnown = false, dayValid = false;
    int lastYear = 0, lastMonth = 0, lastDay = 0;
    VbDate dayStart = 0;
    while (reader.readLine(bytes)) {
        ++result.TopLines;
        if (perLine) perLine();
        if (!markerBytes.isEmpty()) {
            const qsizetype at = bytes.indexOf(markerBytes);
            if (at < 0) continue;
            // Behind single-byte characters only, the bytes found are the marker itself.
            if (!AsciiOnly(bytes.first(at))) {
                decode(line);
                if (EntryMatcher.indexIn(line) < 0) continue;
            }
        } else {
            decode(line);
            if (EntryMatcher.indexIn(line) < 0) continue;
        }
        if (!next(line)) return finish(false);
        const qsizetype p = StartMatcher.indexIn(line);
        if (p < 0) continue;
        const int year = ToInt(Val(QStringView(line).mid(0, 4)));
        const int month = ToInt(Val(QStringView(line).mid(4, 2)));
        const int day = ToInt(Val(QStringView(line).mid(6, 2)));
        const int hour = ToInt(Val(QStringView(line).mid(p + 6, 2)));
        const int minute = ToInt(Val(QStringView(line).mid(p + 10, 2)));
        const int length = ToInt(Val(QStringView(line).mid(p + 18, 4)));
        // Entries come in runs of the same day; its calendar work is done once per run.
        if (!dayKnown || year != lastYear || month != lastMonth || day != lastDay) {
            dayKnown = true;
            lastYear = year;
            lastMonth = month;
            lastDay = day;
            dayValid = EntryDate(year, month, day, 0, 0, dayStart);
        }
        VbDate date = 0;
        // An entry whose date is no date is passed over; the rest of the log still counts.
        const bool dated = dayValid;
        if (dated) date = dayStart + TimeSerial(hour, minute, 0);
        if (dated) {
            working.FileDate = date;
            working.Duration = TimeSerial(0, length, 0);
        }
        const qsizetype q = MinutesMatcher.indexIn(line);
        if (q < 0) continue;
        const qsizetype r = RecordMatcher.indexIn(line);
        if (r >= 0) {
            if (r - q - 2 > 0) {
                // Entries share a few channels: an equal one keeps its string.
                const QStringView channel = TrimmedSpaces(QStringView(line).mid(q + 2, r - q - 2));
                if (channel.isEmpty() || working.Channel != channel) working.Channel = channel.toString();
            } else {
                working.Channel = QString();
            }
        }
        // The recorded file's line: the entry's path unless an output line follows. (The title
        // it gives is nothing a lookup uses.)
        if (!next(pathLine)) return finish(false);
        const qsizetype s = PathMatcher.indexIn(pathLine);
        if (!next(line)) return finish(false);
        const qsizetype t = OutputMatcher.indexIn(line);
        if (t >= 0 || s >= 0) {
            path.resize(0); // keeps its room
            path.append(t >= 0 ? QStringView(line).mid(t + 11) : QStringView(pathLine).mid(s + 3));
        }
        if (dated) {
            // Its size for now: where it lies is settled once Paths no longer moves.
            working.Path = QStringView(path);
            result.Paths.append(path);
            result.Entries.append(working);
        }
    }
    return finish(true);
}

struct RecLogReader::Pending
{
    // Shared with the parsing thread, which a log on a share that does not answer may keep
    // past the reader's end (given up to the process's end).
    struct Answer
    {
        std::mutex mutex;
        std::condition_variable done;
        bool ready = false;
        Parsed parsed;
    };

    qint64 size = -1;
    QDateTime lastWrite;
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();
    bool overdue = false; // waited for in vain
    // Joined once its answer is taken; one still held by its share is given up at the end.
    platform::OwnedThread thread;
};

RecLogReader::RecLogReader() : m_patience(platform::ReadAheadPatience) {}

RecLogReader::~RecLogReader() = default;

bool RecLogReader::Prefetch(const QString& windowsPath, platform::FileStat* stated, const platform::FileStat* known)
{
    if (m_pending.count(windowsPath)) return false;
    const std::optional<platform::FileStat> answered =
        known ? std::optional(*known)
              : platform::OnDisk(windowsPath, [windowsPath] { return platform::Stat(windowsPath); });
    if (!answered) return false;
    const platform::FileStat& st = *answered;
    if (stated) *stated = st;
    if (!st.exists || st.isDir) return true;
    const auto cached = m_logs.constFind(windowsPath);
    if (cached != m_logs.cend() && cached->exists && cached->size == st.size &&
        cached->lastWrite == st.lastWrite)
        return true; // read already
    auto pending = std::make_unique<Pending>();
    pending->size = st.size;
    pending->lastWrite = st.lastWrite;
    Parser parser = m_parser ? m_parser : [](const QString& host) { return Parse(host, {}); };
    const bool started = pending->thread.Start(
        "LogReadAhead", [answer = pending->answer, parser = std::move(parser), windowsPath] {
            Parsed parsed = parser(platform::ToHost(windowsPath));
            const std::lock_guard lock(answer->mutex);
            answer->parsed = std::move(parsed);
            answer->ready = true;
            answer->done.notify_all();
        });
    if (!started) return true; // no thread to spare: Read parses it itself
    if (std::all_of(m_pending.cbegin(), m_pending.cend(), [](const auto& p) { return p.second->overdue; }))
        m_waitUntil.reset();
    m_pending.emplace(windowsPath, std::move(pending));
    return true;
}

bool RecLogReader::ReadAheadAnswered() const
{
    return std::all_of(m_pending.cbegin(), m_pending.cend(), [](const auto& p) {
        const std::lock_guard lock(p.second->answer->mutex);
        return p.second->answer->ready;
    });
}

bool RecLogReader::Answered(Pending& pending)
{
    const std::shared_ptr<Pending::Answer> answer = pending.answer;
    {
        const std::lock_guard lock(answer->mutex);
        if (answer->ready || pending.overdue) return answer->ready;
    }
    if (!m_waitUntil) m_waitUntil = std::chrono::steady_clock::now() + m_patience;
    // Waited for on a disk thread, so that the waiting thread's events go on meanwhile; the
    // patience is the read-ahead's own.
    const auto ready = platform::OnDisk(QStringLiteral("/"), [answer, until = *m_waitUntil] {
        std::unique_lock lock(answer->mutex);
        while (!answer->ready && std::chrono::steady_clock::now() < until) {
            answer->done.wait_for(lock, std::chrono::milliseconds(100));
            platform::DiskAlive();
        }
        return answer->ready;
    });
    pending.overdue = !ready || !*ready;
    return ready && *ready;
}

bool RecLogReader::Read(const QString& windowsPath, const std::function<void()>& perLine,
                        const platform::FileStat* stated)
{
    const auto pending = m_pending.find(windowsPath);
    // Not parsed in time: read neither here nor now, lest the share hold this thread too.
    if (pending != m_pending.end() && !Answered(*pending->second)) return false;
    const std::optional<platform::FileStat> answered =
        stated ? std::optional(*stated)
               : platform::OnDisk(windowsPath, [windowsPath] { return platform::Stat(windowsPath); });
    // A drive that does not answer keeps the log's last reading.
    if (!answered) return false;
    const platform::FileStat& st = *answered;
    Cached& cached = m_logs[windowsPath];
    const bool exists = st.exists && !st.isDir;
    if (pending != m_pending.end()) {
        Parsed parsed = std::move(pending->second->answer->parsed);
        const bool same =
            exists && pending->second->size == st.size && pending->second->lastWrite == st.lastWrite;
        // Answered: the thread is only returning.
        pending->second->thread.Join(std::chrono::seconds(1));
        m_pending.erase(pending);
        if (same) {
            // As if parsed here and now, pacing included.
            for (qint64 i = 0; i < parsed.TopLines; ++i)
                if (perLine) perLine();
            const bool hadEntries =
                cached.exists && cached.parsed.Complete && !cached.parsed.Entries.isEmpty();
            cached.exists = true;
            cached.size = st.size;
            cached.lastWrite = st.lastWrite;
            cached.parsed = std::move(parsed);
            ++m_parsed;
            const bool hasEntries = cached.parsed.Complete && !cached.parsed.Entries.isEmpty();
            return hadEntries || hasEntries;
        }
    }
    if (exists && cached.exists && cached.size == st.size && cached.lastWrite == st.lastWrite) {
        for (qint64 i = 0; i < cached.parsed.TopLines; ++i)
            if (perLine) perLine();
        return false;
    }
    std::optional<Parsed> parsed(std::in_place);
    if (exists)
        parsed = platform::OnDisk(
            windowsPath, [windowsPath, perLine] { return Parse(platform::ToHost(windowsPath), perLine); });
    if (!parsed) return false;
    Cached& now = m_logs[windowsPath];
    const bool hadEntries = now.exists && now.parsed.Complete && !now.parsed.Entries.isEmpty();
    now.exists = exists;
    now.size = st.size;
    now.lastWrite = st.lastWrite;
    now.parsed = std::move(*parsed);
    if (exists) ++m_parsed;
    const bool hasEntries = now.parsed.Complete && !now.parsed.Entries.isEmpty();
    return hadEntries || hasEntries;
}

RecLogReader::Parsed RecLogReader::Contribution(const QString& windowsPath) const
{
    const auto it = m_logs.constFind(windowsPath);
    if (it == m_logs.cend() || !it->exists || !it->parsed.Complete) return {};
    return it->parsed;
}

void LogRecords::Set(QVector<RecLogReader::Parsed> logs)
{
    m_logs = std::move(logs);
    m_count = 0;
    for (const RecLogReader::Parsed& log : std::as_const(m_logs))
        m_count += log.Entries.size();
    m_index.clear();
    m_next.clear();
    m_indexed = false;
}

const RecLogReader::Entry& LogRecords::At(qsizetype k) const
{
    for (const RecLogReader::Parsed& log : m_logs) {
        const QVector<RecLogReader::Entry>& entries = log.Entries;
        if (k < entries.size()) return entries.at(entries.size() - 1 - k);
        k -= entries.size();
    }
    Q_UNREACHABLE();
}

void LogRecords::MakeIndex()
{
    m_indexed = true;
    m_next.fill(-1, m_count);
    m_index.reserve(m_count);
    qsizetype k = 0;
    for (const RecLogReader::Parsed& log : std::as_const(m_logs)) {
        const QVector<RecLogReader::Entry>& entries = log.Entries;
        for (qsizetype i = entries.size() - 1; i >= 0; --i, ++k) {
            const QStringView name = entries.at(i).FileName();
            if (name.isEmpty()) continue;
            Chain& chain = m_index[RecordIndex::KeyHash(name)];
            if (chain.last >= 0)
                m_next[chain.last] = int(k);
            else
                chain.first = int(k);
            chain.last = int(k);
        }
    }
}

bool LogRecords::FindNamed(QStringView fileName, const std::function<bool(const RecLogReader::Entry&)>& visit)
{
    if (!m_indexed) MakeIndex();
    if (fileName.isEmpty()) return false;
    const auto it = m_index.constFind(RecordIndex::KeyHash(fileName));
    if (it == m_index.cend()) return false;
    for (int k = it->first; k >= 0; k = m_next.at(k)) {
        const RecLogReader::Entry& e = At(k);
        if (RecordIndex::SameKey(e.FileName(), fileName) && visit(e)) return true;
    }
    return false;
}
