// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/commsg.h"
#include "dialogs/fmmsg.h"
#include "dialogs/msglayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs act on the message box once it is on screen, from inside its modal loop.
void WhenShown(std::function<void(fmMsg*)> act)
{
    // The timer has no parent and removes itself with deleteLater once it finds the box. Because
    // it is started before the modal call blocks, its timeouts are delivered from inside the box's
    // own event loop. Polling every 5 ms copes with the box becoming visible only some time after
    // that loop starts.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<fmMsg*>(w);
            if (box && box->isVisible()) {
                // Stopping the timer before act runs means events handled while act works cannot
                // fire a second timeout and run act twice.
                poll->stop();
                poll->deleteLater();
                act(box);
                return;
            }
        }
    });
    poll->start();
}

// The captions come in the order Buttons() gives them, so a test compares the whole row, order
// included.
QStringList Captions(const fmMsg* box)
{
    QStringList captions;
    for (const QPushButton* b : box->Buttons())
        captions << b->text();
    return captions;
}

} // namespace

class TestMsgBox : public QObject
{
    Q_OBJECT

  private slots:
    void init()
    {
        m_beeps = 0;
        // Beep() is assigned through, so each test counts the box's sounds instead of hearing
        // them. QtTest calls init before every test function, so the count starts at zero each
        // time.
        fmMsg::Beep() = [this] { ++m_beeps; };
    }

    void layoutWithoutIcon_data()
    {
        // With the two 1280 buttons the row is 2680. A short text leaves the box at the row plus
        // 240, which is 2920. A long text sets the width itself, for example 5000 + 465 = 5465.
        QTest::addColumn<double>("labelWidth");
        QTest::addColumn<double>("width");
        // Two buttons of 1280 make a row of 2680.
        QTest::newRow("short message: the button row decides") << 1000.0 << 2920.0;
        QTest::newRow("long message: its width plus 465") << 5000.0 << 5465.0;
    }
    void layoutWithoutIcon()
    {
        QFETCH(double, labelWidth);
        QFETCH(double, width);
        MsgLayoutInput in;
        in.labelWidth = labelWidth;
        in.labelHeight = 180;
        in.buttonWidths = {1280, 1280};
        in.buttonHeights = {330, 330};
        // Arrange works on the plain input struct alone, so the geometry is checked without
        // building any widget.
        const MsgLayoutResult r = MsgLayout::Arrange(in);
        QCOMPARE(r.labelLeft, 120.0);
        QCOMPARE(r.labelTop, 120.0);
        QCOMPARE(r.width, width);
        QCOMPARE(r.buttonRowWidth, 2680.0);
        // Centred, 120 apart, 120 above the bottom edge.
        QCOMPARE(r.buttonLefts[0], double(MsgLayout::Half(width) - 1340));
        QCOMPARE(r.buttonLefts[1], r.buttonLefts[0] + 1280 + 120);
        // In the short case the height is 120 + 180 + 120 + 330 + 240 = 990, which puts the button
        // top at 990 - 330 - 120 = 540.
        QCOMPARE(r.height, 120 + 180 + 120 + 330 + 240.0);
        QCOMPARE(r.buttonTops[0], r.height - 330 - 120);
    }

    void layoutWithIconAndCheck()
    {
        MsgLayoutInput in;
        in.icon = true;
        in.iconWidth = in.iconHeight = 480;
        in.labelWidth = 1500;
        in.labelHeight = 181;
        in.buttonWidths = {1280};
        in.buttonHeights = {330};
        in.itemWidth = 3000;
        in.check = true;
        in.checkHeight = 270;
        const MsgLayoutResult r = MsgLayout::Arrange(in);
        // The text starts after the 225 margin, the 480 icon and a 120 gap: 825.
        QCOMPARE(r.labelLeft, 225 + 480 + 120.0);
        // The icon is taller: the text is centred on it (181 rounds to 180 before halving).
        QCOMPARE(r.labelTop, 225 + 240 - 90.0);
        // The check box needs its width beside the icon.
        QCOMPARE(r.width, 3000 + 480 + 480.0);
        // The check box lines up with the text at 825, not with the margin.
        QCOMPARE(r.itemLeft, 825.0);
        // 225 + 480 is the icon's bottom at 705, which lies below the text's bottom (375 + 181 =
        // 556). The check box therefore goes 120 below the icon.
        QCOMPARE(r.checkTop, 225 + 480 + 120.0);
        // The total is 825 + 270 + 330 + 240 = 1665.
        QCOMPARE(r.height, 825 + 270 + 330 + 240.0);
    }

    void wideCaptionWidensItsButton()
    {
        fmMsg box;
        box.AddButton(QStringLiteral("OK"), 1, 1);
        box.AddButton(QStringLiteral("名前を変更して保存する長いボタンの名前"), 0, 7);
        // Button widths are given as 1280 layout units, so dividing by TwipsPerPixelX gives the
        // plain width in pixels that the short caption keeps.
        const double tx = box.TwipsPerPixelX();
        QCOMPARE(box.Buttons()[0]->width(), qRound(1280 / tx));
        QVERIFY(box.Buttons()[1]->width() > qRound(1280 / tx));
        // The row and the box grow with it.
        QVERIFY(box.Layout().width >= box.Layout().buttonRowWidth + 240);
        QVERIFY(box.Buttons()[1]->geometry().right() < box.width());
    }

    void questionBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        // A key of 0 stands for closing through the close box, which returns 128 rather than a
        // button number.
        QTest::newRow("Enter presses OK") << int(Qt::Key_Return) << 1;
        QTest::newRow("Esc presses Cancel") << int(Qt::Key_Escape) << 2;
        QTest::newRow("close box") << 0 << 128;
    }
    void questionBox()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        QStringList captions;
        QString title;
        bool icon = false;
        // The lambda captures the locals by reference. That is only sound because it runs inside
        // ShowMsg, before this function returns.
        WhenShown([&](fmMsg* box) {
            captions = Captions(box);
            title = box->windowTitle();
            icon = box->HasIcon();
            if (key)
                QTest::keyClick(box, Qt::Key(key));
            else
                box->close();
        });
        // With type 33 the test expects OK and キャンセル, the program's title, an icon and exactly one
        // beep, whatever way the box is left.
        QCOMPARE(comMsg::ShowMsg(QStringLiteral("本当に削除しますか？"), 33), result);
        QCOMPARE(captions, (QStringList{QStringLiteral("OK"), QStringLiteral("キャンセル")}));
        QCOMPARE(title, QStringLiteral("Tolmaris"));
        QVERIFY(icon);
        QCOMPARE(m_beeps, 1);
    }

    void errorBoxHasNoCancel()
    {
        bool stillShown = false;
        QStringList captions;
        WhenShown([&](fmMsg* box) {
            captions = Captions(box);
            // This box has only OK, so Escape must not close it. stillShown records that before
            // Enter presses the default button.
            QTest::keyClick(box, Qt::Key_Escape);
            stillShown = box->isVisible();
            QVERIFY(box->Buttons()[0]->isDefault());
            QTest::keyClick(box, Qt::Key_Enter);
        });
        QCOMPARE(comMsg::ShowMsg(QStringLiteral("移動中のファイルa.mpgは削除できません。"), 16), 1);
        QVERIFY(stillShown);
        QCOMPARE(captions, QStringList{QStringLiteral("OK")});
    }

    void plainTextAndNoIcon()
    {
        fmMsg box;
        // With icon 0 the layout falls back to the 120 margins used in the icon-less case. No beep
        // sounds either.
        box.DrawSysIcon(0);
        box.DispText(QStringLiteral("<b>x</b>.mpg"));
        auto* label = box.findChild<QLabel*>(QStringLiteral("LaMessage"));
        // The label is plain text, so markup in a file name is shown as written rather than
        // rendered.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), QStringLiteral("<b>x</b>.mpg"));
        QVERIFY(!box.HasIcon());
        QCOMPARE(box.Layout().labelLeft, 120.0);
        QCOMPARE(box.Layout().labelTop, 120.0);
        QCOMPARE(m_beeps, 0);
    }

    void timeoutReturns128()
    {
        QElapsedTimer clock;
        clock.start();
        // Nobody answers this box, so it must give up by itself with 128, and only after at least
        // 150 ms.
        QCOMPARE(comMsg::ShowMsg(QStringLiteral("待機"), 64, QStringLiteral("t"), 0.2f), 128);
        QVERIFY(clock.elapsed() >= 150);
    }

    void checkBoxResult()
    {
        WhenShown([](fmMsg* box) {
            box->findChild<QCheckBox*>(QStringLiteral("ChMsg"))->setChecked(true);
            box->Buttons()[0]->click();
        });
        const qint32 r = comMsg::ShowMsg(QStringLiteral("q"), 1, QStringLiteral("t"), 0, nullptr,
                                         QStringLiteral("次回から表示しない"), 0);
        // A ticked check box takes 32768 off the button number, giving 1 - 32768 = -32767.
        // ResultButton and ResultChecked split that back into 1 and true.
        QCOMPARE(r, 1 - 32768);
        QCOMPARE(comMsg::ResultButton(r), 1);
        QVERIFY(comMsg::ResultChecked(r));
        // A cancelling button ignores the check box.
        WhenShown([](fmMsg* box) { box->Buttons()[1]->click(); });
        QCOMPARE(
            comMsg::ShowMsg(QStringLiteral("q"), 1, QStringLiteral("t"), 0, nullptr, QStringLiteral("c"), 1),
            2);
    }

    void typeWithoutButtonsGetsClose()
    {
        QStringList captions;
        bool autoUnload = false;
        WhenShown([&](fmMsg* box) {
            captions = Captions(box);
            autoUnload = box->IsAutoUnload();
            box->Buttons()[0]->click();
        });
        // Type 7 brings no buttons of its own, so a single Close button is added. Clicking it
        // returns 2, and the box is marked to unload itself.
        QCOMPARE(comMsg::ShowMsg(QStringLiteral("m"), 7), 2);
        QCOMPARE(captions, QStringList{QStringLiteral("Close")});
        QVERIFY(autoUnload);
    }

    void optionBoxAddsTheOption()
    {
        WhenShown([](fmMsg* box) { box->Buttons()[0]->click(); });
        // Option 2 preselected.
        const qint32 r =
            comMsg::ShowOptionMsg(QStringLiteral("m"), 4 | (2 << 13), QStringLiteral("t"),
                                  {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QCOMPARE(comMsg::ResultButton(r), 6);
        QCOMPARE(comMsg::ResultOption(r), 2);
    }

    void callBackRunsOnceTheBoxIsShownThenHidesIt()
    {
        m_callBacks = 0;
        // Passing this makes ShowMsg call CallBack once the box is up and then hide the box. That
        // end gives 128, the same as a close.
        QCOMPARE(comMsg::ShowMsg(QStringLiteral("処理中"), 64, QStringLiteral("t"), 0, this), 128);
        QCOMPARE(m_callBacks, 1);
    }

  public:
    // CallBack is Q_INVOKABLE, so the box can reach it by name through the meta-object. It checks
    // that the shown box has a single button while it runs.
    Q_INVOKABLE void CallBack()
    {
        ++m_callBacks;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<fmMsg*>(w); box && box->isVisible())
                QCOMPARE(box->Buttons().size(), 1);
    }

  private:
    int m_beeps = 0;
    int m_callBacks = 0;
};

QTEST_MAIN(TestMsgBox)
#include "test_msgbox.moc"
