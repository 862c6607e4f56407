// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, with a helper to make files in it.
class TestDir
{
public:
    TestDir() { m_dir.setAutoRemove(true); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Makes any missing parent folders first, so relative may name subfolders, such as
    // "Registry/capture.reg"; an existing file is emptied and rewritten. If the file cannot be
    // opened, nothing is written, but its full path is still returned. An invalid lastWrite keeps
    // the time the write itself set.
    QString createFile(const QString& relative, const QByteArray& content = QByteArray(),
                       const QDateTime& lastWrite = QDateTime())
    {
        const QString full = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(content);
            f.flush(); // a later flush would move the time set below
            if (lastWrite.isValid())
                f.setFileTime(lastWrite, QFileDevice::FileModificationTime);
            f.close();
        }
        return full;
    }

    // Makes every missing level of the path, and returns the full path whether or not that
    // succeeded.
    QString mkdir(const QString& relative)
    {
        const QString full = m_dir.filePath(relative);
        QDir().mkpath(full);
        return full;
    }

    // A file that cannot be opened reads as an empty array, the same as an empty file.
    QByteArray read(const QString& relative) const
    {
        QFile f(m_dir.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
};
