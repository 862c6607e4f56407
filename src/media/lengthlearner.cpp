// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/lengthlearner.h"

#include "catalogue/catalogue.h"
#include "catalogue/celltexts.h"
#include "catalogue/filelistsink.h"
#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "media/mediaprobe.h"
#include "media/mediaworker.h"
#include "platform/paths.h"
#include "foundation/settings.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

namespace {

constexpr int LengthColumn = 3;

// A row qualifies when it is listed, still has no length, is not forgotten, missing or excluded,
// and is not being recorded.
bool Candidate(const RecList& list, int k)
{
    const VideoRec& rec = list.Items.at(k);
    return list.Listed(k) && rec.Duration == 0 && !rec.Forgotten && !rec.Missing && !rec.Excluded &&
           rec.Status != StatusRecording;
}

} // namespace

bool LengthLearner::Asked::Same(const VideoRec& rec) const
{
    // A record is identified by its name, folder, size and date. Another file in the same slot, or
    // the same file after a rewrite, no longer matches.
    return rec.FileName == name && rec.Folder == folder && rec.Size == size && rec.FileDate == date;
}

LengthLearner::LengthLearner(Catalogue& catalogue, MediaWorker& worker, QObject* parent)
    : QObject(parent), m_catalogue(catalogue), m_worker(worker)
{
    // The clock is a member, so Gather and the jobs it posts all compare against whatever nowMs
    // returns.
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

LengthLearner::~LengthLearner() = default;

bool LengthLearner::Enabled()
{
    return Settings::LearnFromFiles();
}

void LengthLearner::Gather()
{
    // Turning learning off drops the queued work and the pending questions.
    if (!Enabled()) {
        Drop();
        return;
    }
    const RecList& list = m_catalogue.ffList();
    const bool catalogue = list.Mode == ListMode::Catalogue;
    // The catalogue list and the browsed list keep separate maps keyed by row index, because one
    // index means different records in each.
    QHash<int, Asked>& asked = catalogue ? m_catalogueAsked : m_browsedAsked;
    const qint64 now = nowMs();
    const int before = m_total;
    for (int i = 0; i < list.Count(); ++i) {
        const VideoRec& rec = list.Items[i];
        if (!Candidate(list, i)) continue;
        auto known = asked.find(i);
        // A row already asked about for the same file is skipped while its answer is pending,
        // after it gave no length, or before its retry time. A changed file is asked again.
        if (known != asked.end() && known->Same(rec) &&
            (known->pending || known->failed || now < known->notBefore))
            continue;
        // Found on the worker's thread: finding a host path asks the drive.
        const QString folder = rec.Folder;
        const QString fileName = rec.FileName;
        // The job carries this round's generation, so Finish can tell answers from a dropped round
        // apart from current ones.
        Job job{catalogue, i, Asked{rec.Folder, rec.FileName, rec.Size, rec.FileDate}, m_generation};
        asked.insert(i, job.asked);
        ++m_total;
        m_worker.Post(
            [this, job, folder, fileName, now](const media::Limits& limits, const MediaWorker::Reply& reply) {
                const QString hostFolder = platform::ToHost(folder);
                const QString host = hostFolder.isEmpty() ? QString() : hostFolder + u'/' + fileName;
                Outcome outcome = Outcome::NoLength;
                double seconds = 0;
                qint64 retryAt = 0;
                struct stat st;
                const QByteArray name = QFile::encodeName(host);
                // Only an ordinary file is probed. An unknown drive, a missing file or a folder
                // leaves the outcome at NoLength.
                if (!host.isEmpty() && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                    // The modification time is taken in milliseconds. If QuietMs were 5000, a file
                    // written at 100000 and seen at 102000 would be Busy with retryAt 105000.
                    const qint64 written = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
                    if (now - written < QuietMs) {
                        outcome = Outcome::Busy;
                        retryAt = written + QuietMs;
                    } else {
                        seconds = media::ProbeFile(host, limits).seconds;
                        // A probe cut short by cancellation counts as Busy, not NoLength, so the
                        // row is not marked failed. Any other zero result is NoLength.
                        if (seconds > 0)
                            outcome = Outcome::Length;
                        else if (limits.cancel && limits.cancel->load())
                            outcome = Outcome::Busy;
                    }
                }
                // The result travels back through reply. Finish, not this lambda, touches the
                // records and the counters.
                reply([this, job, outcome, seconds, retryAt] { Finish(job, outcome, seconds, retryAt); });
            });
    }
    // Progress is sent only when this call posted new jobs.
    if (m_total != before) emit Progress(m_done, m_total);
}

void LengthLearner::Drop()
{
    // Pending questions are forgotten, so the next Gather asks them again. Failed and waiting
    // entries stay.
    m_worker.DropBackground();
    for (QHash<int, Asked>* asked : {&m_catalogueAsked, &m_browsedAsked})
        asked->removeIf([](const QHash<int, Asked>::iterator it) { return it->pending; });
    const bool wasBusy = m_total > 0;
    m_done = m_total = 0;
    // The new generation makes any answer still in flight skip the counts in Finish.
    ++m_generation;
    if (wasBusy) emit Progress(0, 0);
}

VideoRec* LengthLearner::Find(const Job& job, int& index, bool& inView)
{
    RecList* list = nullptr;
    inView = false;
    if (job.catalogue) {
        // A catalogue job's record is looked up in Records, which is in view only while the
        // catalogue is shown. A browsed job finds nothing while the catalogue is shown.
        inView = m_catalogue.CatalogueShown();
        list = &m_catalogue.Records;
    } else if (!m_catalogue.CatalogueShown()) {
        list = &m_catalogue.ffList();
        inView = true;
    }
    if (!list) return nullptr;
    const auto same = [&job](const VideoRec& r) { return job.asked.Same(r) && !r.Forgotten; };
    // Records are only appended, so the index it had is almost always still its own.
    if (job.index >= 0 && job.index < list->Count() && same(list->Items[job.index])) {
        index = job.index;
        return &list->Items[index];
    }
    // As a fallback, the whole list is scanned for the same file, wherever it sits now.
    for (int i = 0; i < list->Count(); ++i)
        if (same(list->Items[i])) {
            index = i;
            return &list->Items[i];
        }
    return nullptr;
}

void LengthLearner::Finish(const Job& job, Outcome outcome, double seconds, qint64 retryAt)
{
    QHash<int, Asked>& asked = job.catalogue ? m_catalogueAsked : m_browsedAsked;
    const auto entry = asked.find(job.index);
    // An answer to a question dropped meanwhile still fills its record; only the counts skip it.
    if (job.generation == m_generation) ++m_done;
    // Only an entry still pending for this same file is settled. A newer question on the same
    // index is left untouched.
    if (entry != asked.end() && entry->pending && entry->name == job.asked.name &&
        entry->folder == job.asked.folder && entry->size == job.asked.size && entry->date == job.asked.date) {
        entry->pending = false;
        // NoLength marks the entry failed, which stops further asks until the file changes. Busy
        // leaves it unfailed, with retryAt as the earliest next try.
        entry->failed = outcome == Outcome::NoLength;
        entry->notBefore = retryAt;
    }
    if (outcome == Outcome::Length) {
        int index = -1;
        bool inView = false;
        VideoRec* rec = Find(job, index, inView);
        // A record that got a length meanwhile keeps it.
        if (rec && rec->Duration == 0) {
            rec->Duration = media::DurationFromSeconds(seconds);
            // A browsed record that has a search setting is also written back to its folder entry.
            if (!job.catalogue && AppPref().SearchSetting(rec->Folder, rec->FileName))
                m_catalogue.WriteFolderEntry(*rec);
            // The cell is updated only if the record is listed now and a sink exists. index is the
            // record's current place, as found by Find.
            if (inView && m_catalogue.ffList().Listed(index) && m_catalogue.sink)
                m_catalogue.sink->SetCellOfRecord(index, LengthColumn, LengthText(rec->Duration));
            if (inView) emit Learned(index);
        }
    }
    // When every counted job is done, progress resets. After 3 of 5 jobs, Progress(3, 5) is sent;
    // after 5 of 5, Progress(0, 0) is sent and the generation advances.
    if (m_done >= m_total) {
        if (m_total > 0) emit Progress(0, 0);
        m_done = m_total = 0;
        ++m_generation;
    } else {
        emit Progress(m_done, m_total);
    }
}
