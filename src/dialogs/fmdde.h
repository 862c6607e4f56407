#pragma once

#include <QDialog>

inline constexpr char ProgramVersion[] = "0.1.100";

class QLabel;
class QPushButton;

// The About window. Its close box only hides it; it is destroyed with the program.
class fmDDE final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmDDE)

  public:
    explicit fmDDE(QWidget* parent = nullptr);

    static QString VersionLine();
    static QString AuthorPage();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BtClose_Click();

    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_image1 = nullptr;
    QPushButton* m_btClose = nullptr;
};
