// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "foundation/vbdate.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class Catalogue;
class MediaWorker;
struct VideoRec;

// Fills the lengths that neither the logs nor the reservations gave, from the files themselves.
// Only a shown record whose Duration is still 0 is asked about, so the logs keep their
// precedence and an edited length stays; the answer is matched to its record by folder, name,
// size and date, never by row, and is dropped if the record meanwhile got a length.
// A file written to within the last two minutes is left for a later pass; one that gives no
// length is not read again in this run unless its size or date changes.
class LengthLearner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LengthLearner)

  public:
    LengthLearner(Catalogue& catalogue, MediaWorker& worker, QObject* parent = nullptr);
    ~LengthLearner() override;

    // "Setting"/"LearnFromFiles", on unless "0".
    static bool Enabled();
    static constexpr qint64 QuietMs = 2 * 60 * 1000;

    // After each search and each listing of a folder: queues the shown records of unknown length.
    void Gather();
    // Drops whatever is queued (the feature was turned off).
    void Drop();
    // Files are queued or being read.
    bool Busy() const { return m_total > 0; }
    // Wall-clock time as the quiet-file rule sees it (tests move it).
    std::function<qint64()> nowMs;

  signals:
    // done of total files read since the queue was last empty; total 0: nothing is being read.
    void Progress(int done, int total);
    // A record of ffList got its length (its row's length cell has been set).
    void Learned(int index);

  private:
    enum class Outcome
    {
        Length,
        NoLength, // remembered
        Busy,     // asked again at a later pass
    };
    // What a record was when it was asked about; a record that differs is asked anew.
    struct Asked
    {
        QString folder;
        QString name;
        qint64 size = 0;
        VbDate date = 0;
        bool pending = true;
        bool failed = false;
        qint64 notBefore = 0;
        bool Same(const VideoRec& rec) const;
    };
    struct Job
    {
        bool catalogue = true; // else a browsed folder's record
        int index = -1;
        Asked asked;
        int generation = 0; // of the counts it was counted in
    };
    void Finish(const Job& job, Outcome outcome, double seconds, qint64 retryAt);
    VideoRec* Find(const Job& job, int& index, bool& inView);

    Catalogue& m_catalogue;
    MediaWorker& m_worker;
    // By record index, one table for the catalogue and one for the folder browsed.
    QHash<int, Asked> m_catalogueAsked;
    QHash<int, Asked> m_browsedAsked;
    int m_done = 0;
    int m_total = 0;
    int m_generation = 0; // a new one each time the counts start again
};
