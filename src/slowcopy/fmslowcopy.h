// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class SlowCopier;
class ProgressBox;

// The queue window of the slow copier: rows of files, the speed buttons, the progress of the
// file being copied and the cancel button. The copying itself is SlowCopier's; the window
// exists while its queue is not empty and deletes itself when it closes.
class fmSlowCopy final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmSlowCopy)

  public:
    explicit fmSlowCopy(QWidget* owner = nullptr);
    ~fmSlowCopy() override;

    void Add(const QString& SourceFileName, const QString& DestPath, bool DeleteFlag);
    bool FlagCopying() const;
    void BtCancel_Click();
    SlowCopier* Copier() const { return m_copier; }

    // Row state of a queue row by its key: 1 waiting, 2 being copied, 3 done, 4 failed; 0 when
    // absent. A failed row's tip says why.
    int RowIcon(const QString& key) const;

    // An OK message about a file that could not be copied or moved.
    static void ShowMessage(QWidget* parent, const QString& text);
    // Tests read the messages here instead of a box.
    static std::function<void(const QString&)>& TestMessage();

    QTreeWidget* ListView1 = nullptr;
    QRadioButton* OpSpeed[4] = {};
    QLabel* Label1 = nullptr;
    QLabel* Label2[2] = {};
    QLabel* Label3[2] = {};
    QLabel* Label4 = nullptr;
    ProgressBox* PiProgress = nullptr;
    QPushButton* BtCancel = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    void PlaceFigures();
    void Form_Load();
    void SavePosition();
    void AddRow(const QString& key, const QString& name, const QString& source, const QString& dest,
                bool delFlag);
    void SetRowIcon(const QString& key, int icon);
    void ShowProgress(qint64 copied, qint64 total);
    QTreeWidgetItem* RowOfKey(const QString& key) const;

    SlowCopier* m_copier = nullptr;
    QList<QIcon> m_images; // ImageList1
    double m_tx = 15;
    double m_ty = 15;
};
