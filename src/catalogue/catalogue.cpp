// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include <algorithm>

#include <QThread>

#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/extensionkeys.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "platform/diskcalls.h"
#include "platform/listingcache.h"
#include "platform/ownedthread.h"
#include "catalogue/reclogreader.h"
#include "catalogue/recordindex.h"
#include "catalogue/reservationreader.h"

namespace {

// Pending events are processed at least this often during long work.
constexpr qint64 YieldEveryMs = 4;

// The preferences section whose keys are channel numbers; ChannelAbbrev reads the abbreviations
// from it.
const QString ChannelSection = QStringLiteral("チャンネル略称");

QString RegText(RegRoot root, const char* key, const char* name)
{
    return ReadRegValue(root, QString::fromLatin1(key), QString::fromLatin1(name)).toText();
}

} // namespace

bool Catalogue::ReadAheadAnswered() const
{
    // The log reader belongs to the search while one runs.
    return !InSearch && m_listings->ReadAheadAnswered() && m_logs->ReadAheadAnswered();
}

Catalogue::Catalogue()
    : m_index(std::make_unique<RecordIndex>()), m_reservations(std::make_unique<ReservationReader>()),
      m_logs(std::make_unique<RecLogReader>()), m_listings(std::make_shared<platform::FolderListingCache>()),
      m_logRecords(std::make_unique<LogRecords>()), m_thread(QThread::currentThread()),
      m_workIndex(std::make_unique<RecordIndex>()), m_link(std::make_shared<Link>())
{
    // The link is shared and points back here; the destructor clears owner under the link's mutex,
    // so a holder that reads owner under that mutex finds null, not a destroyed catalogue.
    m_link->owner = this;
}

Catalogue::~Catalogue()
{
    {
        const std::lock_guard lock(m_link->mutex);
        m_link->owner = nullptr;
    }
    CancelSearch();
    {
        const std::lock_guard lock(m_paceMutex);
        // m_jobEnd is set under m_paceMutex before notify_all, so a waiter cannot miss the wake
        // between its check and its wait.
        m_jobEnd = true;
    }
    m_paceWake.notify_all();
    // The job gives up its wait for a drive within the disk calls' patience.
    if (m_job) {
        const platform::DiskCalls* calls = platform::DiskCalls::Current();
        // With no DiskCalls the patience is zero, so the join waits 2 s before giving up on the
        // job.
        const auto patience = calls ? calls->Patience() : std::chrono::milliseconds(0);
        if (!m_job->Join(patience + std::chrono::seconds(2))) m_job->GiveUp();
    }
}

// ---------------------------------------------------------------------------------------
// hooks

void Catalogue::Yield()
{
    // Pacing that runs on a disk thread has no events to let through.
    if (QThread::currentThread() != m_thread) return;
    // The first call only starts the clock; after that SearchStep is emitted at most once every 4
    // ms.
    if (!m_sinceYield.isValid()) {
        m_sinceYield.start();
        return;
    }
    if (m_sinceYield.elapsed() < YieldEveryMs) return;
    emit SearchStep();
    m_sinceYield.restart();
}

void Catalogue::Sleep(int ms)
{
    // An installed sleep hook replaces the wait entirely, including the early wake on cancel.
    if (sleep) {
        sleep(ms);
        return;
    }
    // A stopped search wakes from its pause at once.
    std::unique_lock lock(m_paceMutex);
    // A negative ms is clamped to 0, so -5 does not wait at all.
    m_paceWake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return Cancelled(); });
}

void Catalogue::InvalidateIndex()
{
    m_index->Invalidate();
}

void Catalogue::HoldFile(const QString& path)
{
    // Counts are keyed by the lower-cased path, so "A.MPG" and "a.mpg" share one count, and two
    // holds need two releases.
    ++m_heldFiles[path.toLower()];
}

void Catalogue::ReleaseFile(const QString& path)
{
    const auto it = m_heldFiles.find(path.toLower());
    // The entry goes at zero; releasing a path that is not held does nothing.
    if (it != m_heldFiles.end() && --it.value() <= 0) m_heldFiles.erase(it);
}

bool Catalogue::IsHeld(const QString& folder, const QString& fileName) const
{
    // The isEmpty test skips the join and lower-casing when nothing is held.
    return !m_heldFiles.isEmpty() && m_heldFiles.contains(JoinPath(folder, fileName).toLower());
}

// ---------------------------------------------------------------------------------------
// settings and registry

QString Catalogue::RecordingFolder() const
{
    // While a search runs, the folders come from the search's input rather than the registry.
    if (m_searching) return m_in.recordingFolder;
    return RegText(RegRoot::CurrentUser, Capture::SchedulerKey, Capture::SchedulerDirectory);
}

QString Catalogue::ReservationFolder() const
{
    if (m_searching) return m_in.reservationFolder;
    return JoinPath(RegText(RegRoot::LocalMachine, Capture::InstallKey, Capture::InstallPath),
                    QString::fromLatin1(Capture::ScheduleFolder));
}

QString Catalogue::LogFolder() const
{
    if (m_searching) return m_in.logFolder;
    return RegText(RegRoot::LocalMachine, Capture::InstallKey, Capture::LogPath);
}

QStringList Catalogue::Extensions() const
{
    // M2P and MPG always come first, followed by the extra extensions from the preferences.
    return QStringList{QStringLiteral("M2P"), QStringLiteral("MPG")} + ExtraExtensions(AppPref());
}

QString Catalogue::ChannelAbbrev(const QString& channel) const
{
    // For "[12]ABC", p is 3 and the number is "12". A missing ']' or one at index 0 gives "", and
    // so does a number not in ChannelKeys.
    const qsizetype p = channel.indexOf(u']');
    if (p <= 0) return QString();
    const QString number = channel.mid(1, p - 1);
    for (const QString& key : ChannelKeys)
        if (key == number) return AppPref().GetText(ChannelSection, key, QString());
    return QString();
}
