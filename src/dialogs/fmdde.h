// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About window. Its close box only hides it; it is destroyed with the program.
class fmDDE final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmDDE)

  public:
    // programFolder: where the program runs from; "" for this executable's folder.
    explicit fmDDE(QWidget* parent = nullptr, const QString& programFolder = QString());

    static QString VersionLine();
    // The terms the program is distributed under.
    static QString LicenceLine();
    // The README of a program in programFolder, as a file URL: the installed one, or the
    // source tree's when the program runs from its build folder; "" when there is none.
    static QString AuthorPage(const QString& programFolder);
    // The README for a program in programFolder; "" when there is none.
    static QString ReadmeFile(const QString& programFolder);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BtClose_Click();

    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_licence = nullptr;
    QLabel* m_image1 = nullptr;
    QPushButton* m_btClose = nullptr;
};
