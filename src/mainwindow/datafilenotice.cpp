// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/datafilenotice.h"

#include <QMessageBox>

#include <cstdio>

namespace DataFileNotice {
namespace {

// When set, every notice goes only to standard error.
bool s_unattended = false;
// Set by the first backup failure and never cleared, so BackupFailed reports once per run.
bool s_backupTold = false;

} // namespace

void SetUnattended(bool unattended)
{
    s_unattended = unattended;
}

bool Unattended()
{
    return s_unattended;
}

void LoadProblem(QWidget* parent, const QString& message, const QString& logLine)
{
    // The log line is written before the unattended check, so it appears in every run.
    std::fprintf(stderr, "Tolmaris: %s\n", qPrintable(logLine));
    if (s_unattended) return;
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Tolmaris"), message, QMessageBox::Ok, parent);
    // The box is non-modal and deletes itself on close, so this returns at once and start-up goes
    // on.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void SaveFailed(QWidget* parent, const QString& path, const QString& reason)
{
    std::fprintf(stderr, "Tolmaris: could not save %s: %s\n", qPrintable(path), qPrintable(reason));
    if (s_unattended) return;
    // The static warning is modal and returns only once the user answers, which holds the closing
    // until then.
    QMessageBox::warning(parent, QStringLiteral("Tolmaris"),
                         QStringLiteral("データファイルを保存できませんでした。\n\n%1\n%2\n\n"
                                        "この回に変わった設定と記録は保存されていません。")
                             .arg(path, reason));
}

void BackupFailed(QWidget* parent, const QString& path, const QString& reason)
{
    // Checked before the standard-error line, so a later backup failure leaves no trace at all.
    if (s_backupTold) return;
    s_backupTold = true;
    std::fprintf(stderr, "Tolmaris: could not write the backup %s: %s\n", qPrintable(path),
                 qPrintable(reason));
    if (s_unattended) return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tolmaris"),
                                QStringLiteral("バックアップファイルを書き込めませんでした。\n\n%1\n%2\n\n"
                                               "データファイルのバックアップは更新されていません。")
                                    .arg(path, reason),
                                QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace DataFileNotice
