// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "players/playerboxes.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// "コマンドラインオプションの追加": a player's name and command line, with a look-up of the
// command associated with an extension. Closing only hides it, so the extension is kept.
class fmPlayerOption final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmPlayerOption)

  public:
    explicit fmPlayerOption(QWidget* parent = nullptr);

    QLineEdit* TxPlayerName = nullptr;
    QLineEdit* TxPlayerOption = nullptr;
    QLineEdit* TxPlayerExt = nullptr;
    QPushButton* BtRegSearch = nullptr;
    QPushButton* BtClose = nullptr;

    void BtRegSearch_Click();

    // Shows a notice with an OK button; replaced by tests.
    std::function<void(const QString& text)> message;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* Label(const QString& name, const QString& caption, double left, double top, double width);
    void Place(QWidget* w, double left, double top, double width, double height);

    PlayerBoxes m_playerBoxes;
    double m_tx = 15;
    double m_ty = 15;
};
