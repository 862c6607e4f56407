// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class Catalogue;
class FileRows;
class QWidget;
class ShrinkQueue;
class fmShrink;
class fmShrinkQueue;

// "圧縮...": the chosen recordings (never one being recorded) into the shrink window, then into
// the queue, whose new files take their records' facts. Owns the queue, which offers at the
// start what a previous run left.
class ShrinkCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShrinkCommands)

  public:
    // listFile: where the queue is kept ("" keeps nothing).
    ShrinkCommands(QWidget* window, Catalogue& catalogue, FileRows& list, const QString& listFile);
    ~ShrinkCommands() override;

    void mnuExec_Shrink_Click();
    void ShowQueue();

    ShrinkQueue& Queue() { return *m_queue; }
    fmShrink* Window() const;
    fmShrinkQueue* QueueWindow() const;
    QString ffmpeg = QStringLiteral("ffmpeg");

  private:
    QWidget* m_owner;
    Catalogue& m_catalogue;
    FileRows& m_list;
    ShrinkQueue* m_queue;
    QPointer<fmShrink> m_window;
    QPointer<fmShrinkQueue> m_queueWindow;
    QHash<int, QStringList> m_held; // the names of each running job's file
};
