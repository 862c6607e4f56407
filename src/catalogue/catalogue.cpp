#include "catalogue/catalogue.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QThread>

#include "catalogue/celltexts.h"
#include "catalogue/filelistsink.h"
#include "catalogue/reclogreader.h"
#include "catalogue/recordindex.h"
#include "catalogue/reservationreader.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/filesize.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "platform/paths.h"

namespace {

// Pending events are processed at least this often during long work.
constexpr qint64 YieldEveryMs = 4;

const QString SettingSection = QStringLiteral("Setting");
const QString DataSection = QStringLiteral("DATA");
const QString ChannelSection = QStringLiteral("チャンネル略称");
const QString Unknown = QStringLiteral("不明");

constexpr double HighRate = 61680000;
constexpr double NormalRate = 39180000;
constexpr double QuarterRate = 16680000;
constexpr double VideoCdRate = 10305000;

qint32 RegNumber(RegRoot root, const char* key, const char* name)
{
    const RegValue v = ReadRegValue(root, QString::fromLatin1(key), QString::fromLatin1(name));
    if (v.kind == RegValue::Kind::Number) return v.number;
    return WholeNumber(QVariant(v.toText()));
}

QString RegText(RegRoot root, const char* key, const char* name)
{
    return ReadRegValue(root, QString::fromLatin1(key), QString::fromLatin1(name)).toText();
}

// Two characters the platform's numeric test accepts: two digits, or one digit beside a
// sign, a decimal point or a space.
bool IsNumericPair(QStringView pair)
{
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    auto companion = [](QChar c) { return c == u'+' || c == u'-' || c == u'.' || c == u' '; };
    if (pair.size() == 1) return digit(pair[0]);
    if (digit(pair[0]) && digit(pair[1])) return true;
    return (digit(pair[1]) && companion(pair[0])) || (digit(pair[0]) && companion(pair[1]));
}

// Reads "n" or "nn" ... of at most maxDigits digits at pos; false when there is none.
bool ReadNumber(QStringView text, qsizetype& pos, int maxDigits, int& value)
{
    value = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && digits < maxDigits) {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

bool Expect(QStringView text, qsizetype& pos, QChar c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

QStringView Trimmed(QStringView text)
{
    return text.trimmed();
}

// "yyyy/mm/dd hh:mm:ss" (the time or its seconds may be missing).
bool ParseDateText(QStringView text, VbDate& date)
{
    text = Trimmed(text);
    qsizetype pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!ReadNumber(text, pos, 4, y) || !Expect(text, pos, u'/') || !ReadNumber(text, pos, 2, mo) ||
        !Expect(text, pos, u'/') || !ReadNumber(text, pos, 2, d))
        return false;
    if (pos < text.size()) {
        if (!Expect(text, pos, u' ')) return false;
        while (pos < text.size() && text[pos] == u' ')
            ++pos;
        if (!ReadNumber(text, pos, 2, h) || !Expect(text, pos, u':') || !ReadNumber(text, pos, 2, mi))
            return false;
        if (Expect(text, pos, u':') && !ReadNumber(text, pos, 2, s)) return false;
    }
    if (pos != text.size() || y < 100 || !QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    date = DateSerial(y, mo, d, h, mi, s);
    return true;
}

// "hh:mm" (seconds allowed).
bool ParseTimeText(QStringView text, VbDate& time)
{
    text = Trimmed(text);
    qsizetype pos = 0;
    int h = 0, m = 0, s = 0;
    if (!ReadNumber(text, pos, 2, h) || !Expect(text, pos, u':') || !ReadNumber(text, pos, 2, m))
        return false;
    if (Expect(text, pos, u':') && !ReadNumber(text, pos, 2, s)) return false;
    if (pos != text.size() || h > 23 || m > 59 || s > 59) return false;
    time = TimeSerial(h, m, s);
    return true;
}

bool ParseSizeText(QStringView text, qint64& size)
{
    text = Trimmed(text);
    if (text.isEmpty()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i] >= u'0' && text[i] <= u'9') && !(i == 0 && text[i] == u'-')) return false;
    bool ok = false;
    size = text.toLongLong(&ok);
    return ok;
}

QString DateText(VbDate date)
{
    const DateFields f = SplitDate(date);
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(f.year, 4, 10, QChar(u'0'))
        .arg(f.month, 2, 10, QChar(u'0'))
        .arg(f.day, 2, 10, QChar(u'0'))
        .arg(f.hour, 2, 10, QChar(u'0'))
        .arg(f.minute, 2, 10, QChar(u'0'))
        .arg(f.second, 2, 10, QChar(u'0'));
}

QString DurationText(VbDate duration)
{
    const DateFields f = SplitDate(duration);
    return QStringLiteral("%1:%2").arg(f.hour, 2, 10, QChar(u'0')).arg(f.minute, 2, 10, QChar(u'0'));
}

// Folder, status and channel are written bare; one holding a comma would shift the fields
// after it, so such a value is quoted (which the field splitter reads back unquoted).
QString Field(const QString& text)
{
    if (text.contains(u',') && !text.contains(u'"')) return u'"' + text + u'"';
    return text;
}

QString ShortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

Catalogue::Catalogue()
    : m_index(std::make_unique<RecordIndex>()), m_reservations(std::make_unique<ReservationReader>()),
      m_logs(std::make_unique<RecLogReader>())
{
}

Catalogue::~Catalogue() = default;

// ---------------------------------------------------------------------------------------
// hooks

void Catalogue::Yield()
{
    if (!m_sinceYield.isValid()) {
        m_sinceYield.start();
        return;
    }
    if (m_sinceYield.elapsed() < YieldEveryMs) return;
    if (yield) yield();
    m_sinceYield.restart();
}

void Catalogue::Sleep(int ms)
{
    if (sleep)
        sleep(ms);
    else
        QThread::msleep(ulong(std::max(ms, 0)));
}

void Catalogue::SetStatus(int panel, const QString& text)
{
    if (statusText) statusText(panel, text);
}

void Catalogue::InvalidateIndex()
{
    m_index->Invalidate();
}

// ---------------------------------------------------------------------------------------
// records and the data file

QString Catalogue::TitleOf(const QString& fileName)
{
    const QString base = WithoutExt(fileName);
    const QStringView tail = QStringView(base).right(2);
    if (!tail.isEmpty() && IsNumericPair(tail)) return base.left(std::max<qsizetype>(0, base.size() - 2));
    return base;
}

QString Catalogue::DataLine(const VideoRec& rec)
{
    return Field(rec.Folder) + u',' + u'"' + rec.FileName + u'"' + u',' + DateText(rec.FileDate) + u',' +
           Field(rec.Status) + u',' + DurationText(rec.Duration) + u',' + Field(rec.Channel) + u',' +
           QString::number(rec.Size);
}

bool Catalogue::ParseDataLine(const QString& text, VideoRec& rec)
{
    if (text.isEmpty()) return false; // an empty text would make the splitter continue on an earlier one
    qint32 pos = 0;
    QString fields[7];
    fields[0] = GetToken(text, pos);
    for (int i = 1; i < 7; ++i)
        fields[i] = GetToken(QString(), pos);
    if (pos <= text.size()) return false; // more than seven fields: something unquoted held a comma
    VideoRec r;
    r.Folder = fields[0];
    r.FileName = fields[1];
    if (!ParseDateText(fields[2], r.FileDate)) return false;
    r.Status = fields[3];
    if (!ParseTimeText(fields[4], r.Duration)) return false;
    r.Channel = fields[5];
    if (!ParseSizeText(fields[6], r.Size)) return false;
    r.Title = TitleOf(r.FileName);
    rec = r;
    return true;
}

void Catalogue::ReadDataSection()
{
    ClassPref3& pref = AppPref();
    ffList = RecList();
    m_unreadableData.clear();
    const qint32 n = WholeNumber(pref.GetSetting(DataSection, QStringLiteral("Count"), 0));
    if (n > 0) {
        // Only keys that exist: a huge "Count" must not mean billions of lookups.
        QVector<qint32> numbers;
        for (const QString& key : pref.Keys(DataSection)) {
            bool ok = false;
            const qint32 i = key.toInt(&ok);
            if (ok && i >= 0 && i < n && QString::number(i) == key) numbers.append(i);
        }
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        ffList.Items.reserve(numbers.size());
        for (qint32 i : numbers) {
            const QString value = pref.GetText(DataSection, QString::number(i), QString());
            VideoRec rec;
            if (ParseDataLine(value, rec)) {
                rec.DataIndex = i;
                ffList.Items.append(rec);
            } else if (!value.isEmpty()) {
                m_unreadableData.append(value);
            }
        }
    }
    SavedffList = ffList;
    m_index->Invalidate();
}

void Catalogue::WriteDataSection(bool recordingTabCurrent)
{
    if (!recordingTabCurrent) ffList = SavedffList;
    ClassPref3& pref = AppPref();
    pref.RemoveSection(DataSection);
    qint32 j = 0;
    for (VideoRec& rec : ffList.Items) {
        if (rec.Forgotten || rec.Missing) continue;
        pref.SaveSetting(DataSection, QString::number(j), DataLine(rec));
        rec.DataIndex = j;
        ++j;
    }
    // Lines this run could not read stay in the file for a later version or a hand repair.
    for (const QString& raw : std::as_const(m_unreadableData))
        pref.SaveSetting(DataSection, QString::number(j++), raw);
    pref.SaveSetting(DataSection, QStringLiteral("Count"), QString::number(j));
    m_index->Invalidate();
}

void Catalogue::ReadChannelKeys()
{
    QStringList keys;
    AppPref().GetSectionKeys(ChannelSection, keys);
    ChannelKeys = keys;
}

void Catalogue::LoadAutoUpdateTime()
{
    AutoUpdateTime = WholeNumber(AppPref().GetSetting(SettingSection, QStringLiteral("AutoUpdateTime"), 5));
    UpdateTick = AutoUpdateTime;
}

void Catalogue::ReadFolderSection(const QString& folder)
{
    ClassPref3& pref = AppPref();
    for (const QString& key : pref.Keys(folder)) {
        if (key.isEmpty()) continue;
        const QString value = pref.GetText(folder, key, QString());
        VideoRec rec;
        rec.Folder = folder;
        rec.FileName = key;
        if (!value.isEmpty()) {
            qint32 pos = 0;
            rec.Status = GetToken(value, pos);
            const QString duration = GetToken(QString(), pos);
            rec.Channel = GetToken(QString(), pos);
            const QString size = GetToken(QString(), pos);
            if (!ParseTimeText(duration, rec.Duration)) rec.Duration = 0;
            const double number = LeadingNumber(size);
            rec.Size = std::isfinite(number) && std::fabs(number) < 9.0e18 ? qint64(number) : 0;
        }
        ffList.Items.append(rec);
    }
}

void Catalogue::WriteFolderEntry(const VideoRec& rec)
{
    AppPref().SaveSetting(rec.Folder, rec.FileName,
                          Field(rec.Status) + u',' + DurationText(rec.Duration) + u',' + Field(rec.Channel) +
                              u',' + QString::number(rec.Size));
}

void Catalogue::ShowCatalogue()
{
    ffList = SavedffList;
    m_index->Invalidate();
}

void Catalogue::PutCatalogueAside(qint32 mode)
{
    if (ffList.Mode == 0) SavedffList = ffList;
    ffList.Mode = mode;
    m_index->Invalidate();
}

// ---------------------------------------------------------------------------------------
// settings and registry

QString Catalogue::RecordingFolder() const
{
    return RegText(RegRoot::CurrentUser, Capture::SchedulerKey, Capture::SchedulerDirectory);
}

QString Catalogue::ReservationFolder() const
{
    return JoinPath(RegText(RegRoot::LocalMachine, Capture::InstallKey, Capture::InstallPath),
                    QString::fromLatin1(Capture::ScheduleFolder));
}

QString Catalogue::LogFolder() const
{
    return RegText(RegRoot::LocalMachine, Capture::InstallKey, Capture::LogPath);
}

QStringList Catalogue::Extensions() const
{
    const ClassPref3& pref = AppPref();
    QStringList exts{QStringLiteral("M2P"), QStringLiteral("MPG")};
    const qint32 n = WholeNumber(pref.GetSetting(SettingSection, QStringLiteral("ExtCount"), 0));
    // Keys past the last stored one all read as "": one such pass stands for all of them.
    qint32 highest = 1;
    for (const QString& key : pref.Keys(SettingSection)) {
        if (!key.startsWith(QStringLiteral("Exts("), Qt::CaseInsensitive) || !key.endsWith(u')')) continue;
        bool ok = false;
        const qint32 i = QStringView(key).mid(5, key.size() - 6).toInt(&ok);
        if (ok && i > highest && i < n) highest = i;
    }
    const qint32 last = std::min<qint64>(qint64(n) - 1, qint64(highest) + 1);
    for (qint32 i = 2; i <= last; ++i)
        exts.append(pref.GetText(SettingSection, QStringLiteral("Exts(%1)").arg(i), QString()));
    return exts;
}

QString Catalogue::ChannelAbbrev(const QString& channel) const
{
    const qsizetype p = channel.indexOf(u']');
    if (p <= 0) return QString();
    const QString number = channel.mid(1, p - 1);
    for (const QString& key : ChannelKeys)
        if (key == number) return AppPref().GetText(ChannelSection, key, QString());
    return QString();
}

// ---------------------------------------------------------------------------------------
// reservations and logs

void Catalogue::ReadReservations()
{
    ReservationReader::Pacing pacing;
    pacing.afterFileCounted = [this] { Yield(); };
    pacing.afterProbe = [this] {
        Yield();
        if (LoadRate > 3) Sleep(LoadRate * 10);
    };
    if (m_reservations->Read(ReservationFolder(), pacing)) m_reserveDirty = true;
    m_stats.reservationFilesParsed = m_reservations->FilesParsed();
    RebuildReserveList();
}

void Catalogue::ReadRecLog(const QString& logName)
{
    const QString path = JoinPath(LogFolder(), logName);
    const bool changed = m_logs->Read(path, [this] {
        Yield();
        if (LoadRate > 1) Sleep(LoadRate);
    });
    m_stats.logsParsed = m_logs->LogsParsed();
    const QString backup = QString::fromLatin1(Capture::BackupLog);
    const int slot = logName == backup ? 0 : 1;
    while (m_logFiles.size() < 2)
        m_logFiles.append(QString());
    if (changed || m_logFiles.at(slot) != path) {
        m_logFiles[slot] = path;
        m_reserveDirty = true;
    }
    RebuildReserveList();
}

void Catalogue::RebuildReserveList()
{
    if (!m_reserveDirty) return;
    m_reserveDirty = false;
    ReserveList = RecList();
    ReserveList.Items = m_reservations->Records();
    ReserveList.TotalSize = m_reservations->TotalSize();
    m_reservationCount = ReserveList.Items.size();
    m_logPaths.clear();
    m_logIndex.clear();
    for (const QString& path : std::as_const(m_logFiles)) {
        if (path.isEmpty()) continue;
        const QVector<RecLogReader::Entry> entries = m_logs->Contribution(path);
        for (qsizetype i = entries.size() - 1; i >= 0; --i) {
            const RecLogReader::Entry& e = entries.at(i);
            if (!e.Rec.FileName.isEmpty())
                m_logIndex[RecordIndex::Key(e.Rec.FileName)].append(int(ReserveList.Items.size()));
            ReserveList.Items.append(e.Rec);
            m_logPaths.append(e.Path);
        }
    }
}

bool Catalogue::FindLogInfo(const QString& fileName, VbDate& duration, QString& channel)
{
    return FindLogInfoIn(fileName, QString(), duration, channel);
}

bool Catalogue::FindLogInfoIn(const QString& fileName, const QString& knownFolder, VbDate& duration,
                              QString& channel)
{
    RebuildReserveList();
    if (fileName.isEmpty()) return false;
    const auto it = m_logIndex.constFind(RecordIndex::Key(fileName));
    if (it == m_logIndex.cend()) return false;
    for (int idx : it.value()) {
        const VideoRec& rec = ReserveList.Items.at(idx);
        const QString& path = m_logPaths.at(idx - m_reservationCount);
        // The entry names the file only if it exists now; a file just listed in knownFolder
        // under exactly this name does.
        QString name;
        const qsizetype cut = path.lastIndexOf(u'\\');
        if (!knownFolder.isEmpty() && rec.FileName == fileName && cut >= 0 &&
            IsSamePath(path.left(cut), knownFolder)) {
            name = rec.FileName;
        } else {
            const QString host = platform::ToHost(path);
            const QFileInfo info(host);
            if (!host.isEmpty() && info.isFile()) name = info.fileName();
        }
        if (name == fileName) {
            duration = rec.Duration;
            channel = rec.Channel;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// folder scan

bool Catalogue::FolderChanged(const QString& folder)
{
    if (LoadRate == 0) return true;
    auto it = m_folderTimeIndex.constFind(folder);
    int slot = 0;
    if (it == m_folderTimeIndex.cend()) {
        slot = int(FolderTimes.size());
        FolderTimes.append({folder, 0});
        m_folderTimeIndex.insert(folder, slot);
    } else {
        slot = it.value();
    }
    if (slot >= FolderTimes.size() || FolderTimes.at(slot).first != folder) {
        // FolderTimes was edited from outside: find the entry the slow way once.
        m_folderTimeIndex.clear();
        for (int i = 0; i < FolderTimes.size(); ++i)
            m_folderTimeIndex.insert(FolderTimes.at(i).first, i);
        return FolderChanged(folder);
    }
    const VbDate t = GetFolderTime(folder);
    const bool changed = t != FolderTimes.at(slot).second;
    FolderTimes[slot].second = t;
    return changed;
}

int Catalogue::FindMatch(const QString& folder, const QString& fileName, const QString& base, VbDate date,
                         qint64 size)
{
    m_index->Sync(ffList);
    const bool catalogue = ffList.Mode == 0;
    for (int idx : m_index->Candidates(fileName)) {
        if (idx >= ffList.Count()) break;
        const VideoRec& rec = ffList.Items.at(idx);
        if (rec.Size != size || rec.FileName.compare(fileName, Qt::CaseInsensitive) != 0) continue;
        if (!catalogue) return idx;
        if (!rec.Forgotten && IsSamePath(rec.Folder, folder) &&
            rec.Title.compare(base, Qt::CaseInsensitive) == 0 && IsSameMinute(rec.FileDate, date))
            return idx;
    }
    return -1;
}

void Catalogue::ListupFiles(const QString& folder, const QString& ext)
{
    if (std::all_of(folder.cbegin(), folder.cend(), [](QChar c) { return c == u' '; })) return;
    const QStringList names = platform::ListFiles(folder, ext);
    ++m_stats.foldersListed;
    const qint32 mode = ffList.Mode;
    VbDate date = 0;
    qint64 size = 0;
    for (const QString& f : names) {
        const QString base = TitleOf(f);
        const QString path = JoinPath(folder, f);
        const bool ok = GetFileInfo(path, date, size);
        const int match = FindMatch(folder, f, base, date, size);
        if (match >= 0) {
            VideoRec& rec = ffList.Items[match];
            rec.Missing = false;
            if (ffList.Mode == 0) {
                if (ok && rec.Status == StatusRecording) rec.Status = StatusUnplayed;
            } else {
                GetFileInfo(path, rec.FileDate, rec.Size);
            }
        } else {
            VideoRec rec;
            rec.Folder = folder;
            rec.FileName = f;
            rec.Title = base;
            rec.Status = ok ? StatusUnplayed : StatusRecording;
            if (ok) {
                rec.FileDate = date;
                rec.Size = size;
            } else {
                GetFileInfo(path, rec.FileDate, rec.Size);
            }
            if (ffList.Mode == 0) {
                VbDate duration = 0;
                QString channel;
                if (FindLogInfoIn(f, folder, duration, channel)) {
                    rec.Duration = duration;
                    rec.Channel = channel;
                }
            }
            ffList.Items.append(rec);
        }
        Yield();
        if (LoadRate > 2) Sleep(LoadRate * 10);
        // The list was handed to another tab meanwhile: these files do not belong to it.
        if (ffList.Mode != mode) return;
    }
}

void Catalogue::MarkMissing(const QString& folder)
{
    for (VideoRec& rec : ffList.Items)
        if (rec.Folder == folder) rec.Missing = true;
}

void Catalogue::ScanFolder(const QString& folder)
{
    MarkMissing(folder);
    for (const QString& ext : Extensions())
        ListupFiles(folder, ext);
}

// ---------------------------------------------------------------------------------------
// refresh

bool Catalogue::IsVisible(const VideoRec& rec) const
{
    if (rec.Forgotten || rec.Missing || rec.Excluded || rec.Listed) return false;
    return DisplayPath.isEmpty() || rec.Folder.compare(DisplayPath, Qt::CaseInsensitive) == 0;
}

QStringList Catalogue::RowTexts(const VideoRec& rec, bool abbreviateChannel) const
{
    return RowTexts(rec, abbreviateChannel, ShortDispOn());
}

QStringList Catalogue::RowTexts(const VideoRec& rec, bool abbreviateChannel, bool compact) const
{
    return {rec.FileName,
            DateWithWeekday(rec.FileDate),
            StatusText(rec.Status, compact),
            LengthText(rec.Duration, compact),
            abbreviateChannel && compact ? ChannelAbbrev(rec.Channel) : rec.Channel,
            FormatSize(rec.Size),
            rec.Folder};
}

void Catalogue::SizeCheck()
{
    for (int k = 0; k < ffList.Count(); ++k) {
        if (ffList.Items.at(k).Size != 0) continue;
        VideoRec& rec = ffList.Items[k];
        VbDate date = rec.FileDate;
        qint64 size = rec.Size;
        if (GetFileInfo(JoinPath(rec.Folder, rec.FileName), date, size)) {
            rec.FileDate = date;
            rec.Size = size;
            if (size != 0 && sink) sink->SetCellOfTag(k, 5, FormatSize(size));
        } else {
            rec.Excluded = true;
        }
        return;
    }
}

void Catalogue::ListUpdate()
{
    const bool compact = ShortDispOn();
    qint64 count = 0;
    for (int k = 0; k < ffList.Count(); ++k) {
        VideoRec& rec = ffList.Items[k];
        if (DisplayPath.isEmpty() ||
            (!rec.Missing && rec.Folder.compare(DisplayPath, Qt::CaseInsensitive) == 0))
            ++count;
        if (rec.Missing && rec.Listed) {
            rec.Listed = false;
            if (sink) sink->RemoveRowOfTag(k);
        }
        if (IsVisible(rec)) {
            rec.Listed = true;
            const QStringList cells = RowTexts(rec, true, compact);
            if (sink) sink->AddRow(cells, k);
        }
        Yield();
        if (LoadRate > 5) Sleep(LoadRate * 10);
        if (ffList.Mode != 0) return; // the catalogue was put aside during the yield
    }
    SetStatus(2, QString::number(count) + QStringLiteral(" Files"));
}

void Catalogue::SearchFiles(bool force)
{
    if (InSearch) return;
    InSearch = true;

    const bool reservationsChanged = FolderChanged(ReservationFolder());
    if (reservationsChanged || force) ReadReservations();
    ReadRecLog(QString::fromLatin1(Capture::BackupLog));
    ReadRecLog(QString::fromLatin1(Capture::RecordLog));
    RebuildReserveList();

    // A browsed folder's list is not the catalogue: merging the recording folders into it
    // would show them as files of that folder.
    if (ffList.Mode == 0) {
        const QString r = RecordingFolder();
        if (FolderChanged(r) || force) ScanFolder(r);
        for (const QString& k : AppPref().Keys(QStringLiteral("MTVFolders"))) {
            if (ffList.Mode != 0) break;
            if (!k.isEmpty() && k != r) {
                if (FolderChanged(k) || force) ScanFolder(k);
            }
            if (LoadRate > 4) Sleep(LoadRate * 10);
        }
        if (ffList.Mode == 0) {
            SizeCheck();
            ListUpdate();
        }
    }

    InSearch = false;
}

void Catalogue::UpdateAll(bool force)
{
    if (InUpdate) return;
    InUpdate = true;
    SetStatus(1, QStringLiteral("."));
    ClassPref3& pref = AppPref();
    pref.SaveSetting(QStringLiteral("Debug"), QStringLiteral("Update1"), QStringLiteral("1"));
    pref.SaveTmp(JoinPath(platform::ProgramFolder(), QStringLiteral("TolmarisBak.ini")));
    ReadRecorderSettings();
    // The heading and the current quality's name are shown before the search, which may take
    // long; the amounts, estimates and bar wait for it.
    m_capacity.DrawBar = false;
    if (capacityChanged) capacityChanged(m_capacity);
    GetDiskSpace(RecordingFolder().left(3), DiskTotal, DiskFree);
    SearchFiles(force);
    ShowCapacity();
    SetStatus(1, QString());
    InUpdate = false;
}

void Catalogue::TimerTick(bool recordingTabCurrent)
{
    if (!recordingTabCurrent || InTimer) return;
    InTimer = true;
    const ClassPref3& pref = AppPref();
    AutoUpdateTime = WholeNumber(pref.GetSetting(SettingSection, QStringLiteral("AutoUpdateTime"), 5));
    if (AutoUpdateTime > 0) {
        ++UpdateTick;
        if (UpdateTick >= AutoUpdateTime) {
            UpdateTick = 0;
            LoadRate = WholeNumber(pref.GetSetting(SettingSection, QStringLiteral("LoadRate"), 1));
            UpdateAll(false);
        }
    }
    InTimer = false;
}

void Catalogue::ReSearch()
{
    if (sink) {
        for (int tag : sink->SelectedTags()) {
            if (tag < 0 || tag >= ffList.Count()) continue;
            VideoRec& rec = ffList.Items[tag];
            rec.Title.clear();
            rec.Forgotten = true;
            rec.Listed = false;
            sink->RemoveRowOfTag(tag);
        }
    }
    UpdateAll(true);
}

void Catalogue::NodeClick(const QString& displayPath)
{
    DisplayPath = displayPath;
    for (VideoRec& rec : ffList.Items)
        rec.Listed = false;
    if (sink) sink->Clear();
    SearchFiles(true);
    if (sink) sink->DeselectAll();
}

void Catalogue::UpdateffListData(const QString& OldFileName, const QString& OldPath, const QString& NewPath,
                                 bool CopyFlag)
{
    Q_UNUSED(CopyFlag);
    bool recordingFolder = false;
    const QString target = JoinPath(NewPath, QString());
    for (const QString& key : AppPref().Keys(QStringLiteral("MTVFolders")))
        if (JoinPath(key, QString()).compare(target, Qt::CaseInsensitive) == 0) recordingFolder = true;

    QList<int> tags = sink ? sink->AllTags() : QList<int>();
    if (tags.isEmpty())
        for (int i = 0; i < ffList.Count(); ++i)
            if (ffList.Items.at(i).Listed) tags.append(i);
    const QString old = JoinPath(OldPath, OldFileName);
    for (int tag : std::as_const(tags)) {
        if (tag < 0 || tag >= ffList.Count()) continue;
        VideoRec& rec = ffList.Items[tag];
        if (JoinPath(rec.Folder, rec.FileName) != old) continue;
        rec.Moving = false;
        if (recordingFolder) {
            rec.Folder = NewPath;
            if (sink) sink->SetCellOfTag(tag, 6, NewPath);
        } else {
            rec.Excluded = true;
            rec.Listed = false;
            if (sink) sink->RemoveRowOfTag(tag);
        }
        return;
    }
}

// ---------------------------------------------------------------------------------------
// capacity

double Catalogue::BytesPerMinute(double bitsPerSecond)
{
    return std::nearbyint(bitsPerSecond / 8.0 * 60.0 * 10000.0) / 10000.0;
}

QString Catalogue::TimeLeft(qint64 freeBytes, double bytesPerMinute)
{
    const double free = double(freeBytes);
    const double hours = std::floor(free / (bytesPerMinute * 60.0));
    const double minutes = std::nearbyint(free / bytesPerMinute);
    if (!std::isfinite(hours) || !std::isfinite(minutes)) return Unknown;
    const qint64 m = qint64(std::fmod(minutes, 60.0));
    return QString::number(qint64(hours)) + QStringLiteral("時間") +
           QStringLiteral("%1").arg(m, 2, 10, QChar(u'0')) + QStringLiteral("分");
}

void Catalogue::GetDiskSpace(const QString& root, qint64& total, qint64& free)
{
    total = 0;
    free = 0;
    qint64 t = 0, f = 0;
    if (platform::DiskSpace(root, t, f)) {
        total = t;
        free = f;
    }
}

void Catalogue::ReadRecorderSettings()
{
    const qint32 mode = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::CodingMode);
    const qint32 audio = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::AudioBitrate);
    const qint32 video = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::VideoBitrate);
    m_quality = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::TimeShiftQuality);
    m_videoCdMode = RegNumber(RegRoot::CurrentUser, Capture::RecorderKey, Capture::VideoCDMode);
    m_rate = BytesPerMinute(double(audio) + double(video));
    if (m_rate == 0) {
        m_rate = HighRate;
        m_quality = 0;
    }
    const QString mbps = ShortestNumber(double(video) / 1000000.0) + QStringLiteral("Mbps");
    if (mode == 1) {
        m_capacity.RowNames[0] =
            m_videoCdMode != 0 ? QStringLiteral("VideoCD") : QStringLiteral("MPEG1 ") + mbps;
    } else if (mode == 2) {
        switch (m_quality) {
        case 0:
            m_capacity.RowNames[0] = QStringLiteral("高画質");
            break;
        case 1:
            m_capacity.RowNames[0] = QStringLiteral("普通(MPEG2)");
            break;
        case 2:
            m_capacity.RowNames[0] = QStringLiteral("1/2解像度");
            break;
        case 3:
            m_capacity.RowNames[0] = QStringLiteral("1/4解像度");
            break;
        case 5:
            m_capacity.RowNames[0] = mbps;
            break;
        default:
            break;
        }
    }
    m_capacity.Heading =
        QStringLiteral("録画時間の目安 (") + RecordingFolder().left(2) + QStringLiteral("ドライブ)");
}

void Catalogue::ShowCapacity()
{
    if (DiskTotal == 0) {
        m_capacity.Amounts.fill(Unknown);
        m_capacity.Times.fill(Unknown);
        m_capacity.DrawBar = false;
        if (capacityChanged) capacityChanged(m_capacity);
        return;
    }
    m_capacity.Amounts[0] = FormatSize(DiskTotal - DiskFree);
    m_capacity.Amounts[1] = FormatSize(ReserveList.TotalSize);
    m_capacity.Amounts[2] = FormatSize(DiskFree);
    m_capacity.Times[0] = TimeLeft(DiskFree, m_rate);
    if (m_quality != 0) {
        m_capacity.RowNames[1] = QStringLiteral("高画質");
        m_capacity.Times[1] = TimeLeft(DiskFree, HighRate);
    } else {
        m_capacity.RowNames[1] = QStringLiteral("普通");
        m_capacity.Times[1] = TimeLeft(DiskFree, NormalRate);
    }
    if (m_videoCdMode != 0) {
        m_capacity.RowNames[2] = QStringLiteral("1/4解像度");
        m_capacity.Times[2] = TimeLeft(DiskFree, QuarterRate);
    } else {
        m_capacity.RowNames[2] = QStringLiteral("VideoCD");
        m_capacity.Times[2] = TimeLeft(DiskFree, VideoCdRate);
    }
    m_capacity.DrawBar = true;
    m_capacity.UsedFraction = double(DiskTotal - DiskFree) / double(DiskTotal);
    m_capacity.ReservedFraction = double(ReserveList.TotalSize) / double(DiskTotal);
    if (capacityChanged) capacityChanged(m_capacity);
}

void Catalogue::ShowDriveSpace(const QString& folder)
{
    GetDiskSpace(folder.left(3), DiskTotal, DiskFree);
    m_capacity.Amounts[0] = FormatSize(DiskTotal - DiskFree);
    m_capacity.Amounts[1] = Unknown;
    m_capacity.Amounts[2] = FormatSize(DiskFree);
    m_capacity.Times.fill(Unknown);
    m_capacity.DrawBar = false;
    if (capacityChanged) capacityChanged(m_capacity);
}
