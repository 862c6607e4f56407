// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dialogs/msglayout.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// The program's own message box: an icon, a plain-text message, optional option buttons, a
// check box or an input line, and a row of buttons, laid out in twips around what it holds.
class fmMsg final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmMsg)

  public:
    explicit fmMsg(QWidget* parent = nullptr);
    ~fmMsg() override;

    // 1 while shown modally by the front ends: the timeout then hides instead of unloading.
    qint32 Modal = 0;
    // Seconds; > 0 closes the box by itself after that time.
    float TimeOut = 0;
    // The result; 128 until a button is pressed.
    qint32 ButtonNumber = 128;
    // Its slot or invokable "CallBack" runs once the box is on screen.
    QPointer<QObject> CallBackForm;

    void DrawSysIcon(qint32 IconNum);
    void DispText(const QString& sData);
    void AddButton(const QString& CaptionText, qint32 DefaultMode, qint32 ButtonValue);
    void AddCh(const QString& CaptionText, qint32 DefaultValue);
    void AddOpt(const QString& CaptionText, qint32 DefaultValue, qint32 Enabled);
    void DispCenter();
    void DispSlide();

    QString InputLabel() const;
    void SetInputLabel(const QString& text);
    QString InputStr() const;
    void SetInputStr(const QString& text);
    qint32 InputLength() const;
    void SetInputLength(qint32 length);

    // What the box holds, for its front ends and tests.
    QList<QPushButton*> Buttons() const { return m_buttons; }
    bool HasIcon() const;
    bool IsAutoUnload() const { return m_autoUnload; }
    bool Unloaded() const { return m_unloaded; }
    const MsgLayoutResult& Layout() const { return m_layout; }
    double TwipsPerPixelX() const { return m_tx; }
    double TwipsPerPixelY() const { return m_ty; }

    // The system beep that comes with an icon (tests count it).
    static std::function<void()>& Beep();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    struct ButtonDef
    {
        qint32 DefaultMode = 0;
        qint32 ButtonValue = 0;
    };

    void ArrangeControls();
    void BtButton_Click(int index);
    void Timer1_Timer();
    void Timer2_Timer();
    void Unload();
    void CenterOnScreen();
    void UpdateInputDefault();
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text) const;
    void Place(QWidget* w, double left, double top, double width, double height);

    QLabel* m_picture1 = nullptr;
    QLabel* m_laMessage = nullptr;
    QCheckBox* m_chMsg = nullptr;
    QLabel* m_laLabel = nullptr;
    QLineEdit* m_txInput = nullptr;
    QList<QRadioButton*> m_opMsg;
    QList<QPushButton*> m_buttons;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;

    QList<ButtonDef> m_buttonDefs;
    QList<double> m_buttonWidths;
    qint32 m_optionCount = 0;
    bool m_hasCheck = false;
    bool m_hasInput = false;
    double m_itemWidth = 0;
    double m_itemHeight = 0;
    bool m_autoUnload = false;
    bool m_unloaded = false;
    bool m_timersStarted = false;
    double m_tx = 15;
    double m_ty = 15;
    MsgLayoutResult m_layout;
};
