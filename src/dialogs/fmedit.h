// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// 修正: the editor of a recording's length and channel. Loaded once, hidden between uses.
class fmEdit final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmEdit)

  public:
    static constexpr int MaxMinutes = 1439;

    explicit fmEdit(QWidget* parent = nullptr);
    ~fmEdit() override;

    // Tx(0) name, Tx(1) date, Tx(2) minutes, Tx(3) channel, Tx(4) size.
    QLineEdit* Tx(int index) const { return m_tx[index]; }
    QPushButton* BtOK() const { return m_btOK; }
    QPushButton* BtCancel() const { return m_btCancel; }

    // "OK" or "Cancel" once the editor is hidden.
    QString PushedButtonCaption;

    // Whole minutes of Tx(2): its leading number rounded half to even, kept within 0 to 1439.
    int Minutes() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void Tx_Change();

    QLineEdit* m_tx[5] = {};
    QLabel* m_label1[6] = {};
    QPushButton* m_btOK = nullptr;
    QPushButton* m_btCancel = nullptr;
    double m_twx = 15;
    double m_twy = 15;
};
