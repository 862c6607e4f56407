// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/videorec.h"
#include "mainwindow/filecommands.h"
#include "mainwindow/filelistfilter.h"
#include "mainwindow/filelistview.h"
#include "mainwindow/filterbar.h"
#include "mainwindow/fmmain.h"
#include "mainwindow/statuspanels.h"
#include "testdir.h"
#include "windowtest.h"
#include "testmain.h"

#include <QAbstractItemModelTester>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QtTest>

#include <memory>

namespace {

// Reads column 0 of each shown row, in display order.
QStringList Names(const FileListView& list)
{
    QStringList names;
    for (int r = 0; r < list.RowCount(); ++r)
        names << list.CellText(r, 0);
    return names;
}

// Japanese text arrives from the input method as a whole word.
void Commit(QWidget* box, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(box, &event);
}

// A program folder whose recorder's folder D:\Video holds the given files.
struct Home : WindowTest::Scope
{
    TestDir dir;

    // The files live under host folder d/Video, which the ini maps as drive D:, and loading the
    // program folder makes the window read that map and the recorder registry.
    explicit Home(const QStringList& files)
    {
        dir.mkdir("d/Video");
        for (const QString& f : files)
            Add(f);
        WindowTest::WriteRecorderRegistry(dir);
        dir.createFile("Tolmaris.ini", Crlf("\n[Drives]\nD:=" + dir.path() + "/d\n"));
        WindowTest::LoadProgramFolder(dir.path());
    }
    // Each file's content is its own name in UTF-8.
    void Add(const QString& name) { dir.createFile("d/Video/" + name, name.toUtf8()); }
    bool Exists(const QString& name) const { return QFile::exists(dir.filePath("d/Video/" + name)); }
};

struct Window
{
    TestMain w;
    FileListView* list = nullptr;
    FilterBar* bar = nullptr;
    QLineEdit* text = nullptr;
    QStringList questions;

    bool Open()
    {
        w = MakeMain();
        auto* commands = w->findChild<FileCommands*>();
        if (!commands) return false;
        // Every message box is answered 1 and its text recorded, so a delete goes ahead without a
        // real dialog and the test can count the questions asked.
        commands->ShowMsg = [this](const QString& message, qint32) {
            questions << message;
            return 1;
        };
        w->Form_Load();
        w->show();
        list = w->ListView1();
        bar = w->findChild<FilterBar*>(QStringLiteral("FilterBar"));
        text = w->findChild<QLineEdit*>(QStringLiteral("txtFilter"));
        // Open fails if the filter bar or its text box is missing or if the window is never
        // exposed.
        return bar && text && QTest::qWaitForWindowExposed(w.get());
    }
    // Panel 2 of the status bar holds the file count, shown as "shown / total Files" while a
    // filter is active.
    QString Count() const { return w->StatusBar1()->Text(2); }
    ~Window()
    {
        if (w) {
            w->SetEndProgram({});
            w->close();
        }
    }
};

} // namespace

class TestFilterBar final : public QObject
{
    Q_OBJECT

  private slots:
    void init() { WindowTest::Reset(); }

    // Ctrl+F, a series typed, Down, Delete on the one row shown, Esc.
    void keysNarrowDeleteAndRestore()
    {
        // Two titles spell the word in full-width katakana and one in half-width katakana; the
        // filter must find all three from hiragana.
        Home home({"連続ドラマ 第1話.mpg", "連続ドラマ 第2話.mpg", "ニュース.mpg", "ﾄﾞﾗﾏ 特集.mpg"});
        Window win;
        QVERIFY(win.Open());
        win.list->setFocus();
        QCOMPARE(win.list->RowCount(), 4);
        // Kept so the test can check that the bar takes its space from the list and gives it back
        // on close.
        const QRect listBefore = win.list->geometry();
        QVERIFY(win.bar->isHidden());

        QTest::keyClick(win.list, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(win.bar->isVisible());
        QTRY_VERIFY(win.text->hasFocus());
        // The bar sits below the list, and the list shrinks so that the bar ends where the list
        // used to end.
        QVERIFY(win.list->geometry().bottom() < win.bar->geometry().top());
        QCOMPARE(win.bar->geometry().bottom(), listBefore.bottom());

        // Hiragana matches full-width and half-width katakana alike: the three drama titles stay
        // and the news file goes.
        Commit(win.text, QStringLiteral("どらま"));
        QCOMPARE(win.list->RowCount(), 3); // the half-width title too
        QCOMPARE(win.Count(), QStringLiteral("3 / 4 Files"));
        // A space followed by a digit adds a second term, which leaves only the title that also
        // contains 2.
        QTest::keyClicks(win.text, QStringLiteral(" 2"));
        QCOMPARE(Names(*win.list), QStringList{"連続ドラマ 第2話.mpg"});
        QCOMPARE(win.Count(), QStringLiteral("1 / 4 Files"));

        // Select all takes the rows shown only.
        win.list->selectAll();
        QCOMPARE(win.list->SelectedRecords().size(), 1);
        win.list->DeselectAll();

        // Down leaves the text box for the first shown row, and Up from that row goes back to the
        // text box.
        QTest::keyClick(win.text, Qt::Key_Down);
        QTRY_VERIFY(win.list->hasFocus());
        QCOMPARE(win.list->CurrentRow(), 0);
        QTest::keyClick(win.list, Qt::Key_Up);
        QTRY_VERIFY(win.text->hasFocus());
        QTest::keyClick(win.text, Qt::Key_Down);
        QTRY_VERIFY(win.list->hasFocus());

        // One question is asked and answered by ShowMsg, and only the one shown file is deleted;
        // the total drops from 4 to 3 and no matching row is left.
        QTest::keyClick(win.list, Qt::Key_Delete);
        QCOMPARE(win.questions.size(), 1);
        QVERIFY(!home.Exists("連続ドラマ 第2話.mpg"));
        for (const char* kept : {"連続ドラマ 第1話.mpg", "ニュース.mpg", "ﾄﾞﾗﾏ 特集.mpg"})
            QVERIFY2(home.Exists(QString::fromUtf8(kept)), kept);
        QTRY_COMPARE(win.list->RowCount(), 0);
        QCOMPARE(win.Count(), QStringLiteral("0 / 3 Files"));

        // Esc in the list closes the bar, clears its text and shows every remaining file again,
        // with the list's original geometry and an unfiltered count.
        QTest::keyClick(win.list, Qt::Key_Escape);
        QVERIFY(win.bar->isHidden());
        QVERIFY(win.text->text().isEmpty());
        QCOMPARE(win.list->RowCount(), 3);
        QCOMPARE(win.list->geometry(), listBefore);
        QVERIFY(!win.Count().contains(u'/'));

        // "/" in the list opens the bar as well; Esc in its text box closes it.
        win.list->setFocus();
        QTest::keyClick(win.list, Qt::Key_Slash, Qt::NoModifier);
        QTRY_VERIFY(win.text->hasFocus());
        QTest::keyClicks(win.text, QStringLiteral("zzz"));
        QCOMPARE(win.list->RowCount(), 0);
        QTest::keyClick(win.text, Qt::Key_Escape);
        QVERIFY(win.bar->isHidden());
        QCOMPARE(win.list->RowCount(), 3);
    }

    // The filter stays through a refresh: files that arrive are filtered as they come, a row
    // whose state changes joins or leaves, and the sort orders the rows shown.
    void refreshAndChangesKeepTheFilter()
    {
        Home home({"b ドラマ.mpg", "c ドラマ.mpg", "ニュース.mpg"});
        Window win;
        QVERIFY(win.Open());
        // The bar is opened in code and the text is set directly, without key events.
        win.bar->Open();
        win.text->setText(QStringLiteral("ドラマ"));
        QCOMPARE(win.list->RowCount(), 2);

        home.Add("a ドラマ.mpg");
        home.Add("天気.mpg");
        // The refresh adds one matching file and one that does not match: the total reaches 5
        // while only the matching file joins the shown rows, and QTRY waits for files that arrive
        // on later event-loop turns.
        win.w->mnuView_Update_Click();
        QTRY_COMPARE(win.list->TotalRowCount(), 5);
        QTRY_COMPARE(win.list->RowCount(), 3);
        QCOMPARE(win.Count(), QStringLiteral("3 / 5 Files"));
        QCOMPARE(win.text->text(), QStringLiteral("ドラマ"));

        // Clicking the same column twice reverses the order of the shown rows.
        win.list->ColumnClick(0);
        const QStringList sorted = Names(*win.list);
        win.list->ColumnClick(0);
        QStringList reversed = Names(*win.list);
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(sorted, reversed);
        QCOMPARE(sorted.size(), 3);

        // Every file is still unplayed, so this status text matches all five rows.
        win.text->setText(QStringLiteral("未再生"));
        QCOMPARE(win.list->RowCount(), 5);
        win.list->DeselectAll();
        win.list->SetRowSelected(win.list->RowOfRecord(win.list->RecordAt(1)), true);
        const int played = win.list->SelectedRecords().first();
        // Marking the selected row played makes it stop matching, so it leaves the shown rows and
        // RowOfRecord reports -1 for it; it is found again under the played text.
        win.list->SetStatusOfSelected(StatusPlayed);
        QCOMPARE(win.list->RowCount(), 4);
        QCOMPARE(win.list->RowOfRecord(played), -1);
        win.text->setText(QStringLiteral("再生済み"));
        QCOMPARE(win.list->RowCount(), 1);
        QCOMPARE(win.list->RecordAt(0), played);
    }

    // The filter against a plain search of every row, through a random run of what the list
    // goes through: rows added, removed and changed (some in batches big enough to reset the
    // model), sorts, and texts typed, narrowed and widened.
    void followsEveryChangeOfRows()
    {
        WindowTest::Scope scope;
        FileListView list;
        // The tester checks every model signal and index against Qt's model rules and fails the
        // test on a breach.
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList words{"ドラマ", "ﾆｭｰｽ", "映画", "News", "あにめ"};
        auto* random = QRandomGenerator::global();
        // names maps each live record tag to its name and is the reference the list is checked
        // against; tags holds the same keys as a list so that one can be picked at random.
        QHash<int, QString> names;
        QList<int> tags; // of names, to pick from
        int nextTag = 0;
        const auto cells = [](const QString& name) {
            return QStringList{name, "2024/01/01 (月) 10:00", "未再生", "1時間", "[3] 東", "1 MB", "Z:\\v"};
        };
        const auto add = [&] {
            const QString name =
                words[random->bounded(words.size())] + QString::number(random->bounded(100)) + ".mpg";
            names.insert(nextTag, name);
            tags << nextTag;
            list.AddRow(cells(name), nextTag++);
        };
        for (int i = 0; i < 300; ++i)
            add();
        list.Settle();
        const QStringList typed{"",         "ど",   "どら", "どらま", "ドラマ 1", "にゅ",
                                "ニュース", "news", "映",   "zz",     "a"};

        for (int step = 0; step < 120; ++step) {
            switch (random->bounded(6)) {
            case 0:
                // Adds up to 699 rows at a time, stopping once 1500 live names exist.
                for (int i = random->bounded(1, 700); i > 0 && names.size() < 1500; --i)
                    add();
                break;
            case 1:
                for (int i = random->bounded(1, 100); i > 0 && !tags.isEmpty(); --i) {
                    const qsizetype at = random->bounded(tags.size());
                    const int tag = tags[at];
                    // Swapping the picked tag to the end before removeLast makes the removal
                    // constant-time, and the order of tags does not matter.
                    tags.swapItemsAt(at, tags.size() - 1);
                    tags.removeLast();
                    names.remove(tag);
                    list.RemoveRowOfRecord(tag);
                }
                break;
            case 2:
                for (int i = random->bounded(1, 100); i > 0 && !tags.isEmpty(); --i) {
                    const int tag = tags[random->bounded(tags.size())];
                    // Renamed entries carry no number, so many rows end up with identical names.
                    names[tag] = words[random->bounded(words.size())] + ".mpg";
                    list.SetCellOfRecord(tag, 0, names[tag]);
                }
                break;
            case 3:
                list.ColumnClick(random->bounded(7));
                break;
            // Cases 4 and 5 both land here, so a third of the steps change the filter text.
            default:
                list.SetFilterText(typed[random->bounded(typed.size())]);
                break;
            }
            // Settle lets queued work finish before the list is compared with the reference.
            list.Settle();

            // A fresh filter with the list's current text acts as the plain search; each name's
            // row text is rebuilt from the same channel, folder and status values that cells gives
            // every row.
            ListFilter filter;
            filter.SetText(list.FilterText());
            int expected = 0;
            for (const QString& name : std::as_const(names))
                expected += filter.Matches(ListFilter::MakeRowText(name, u"[3] 東", u"Z:\\v", u"未再生"));
            QCOMPARE(list.RowCount(), expected);
            QCOMPARE(list.TotalRowCount(), names.size());
            QList<int> shown;
            for (int r = 0; r < list.RowCount(); ++r) {
                const int tag = list.RecordAt(r);
                // Each shown row maps back to its own index, and its record must match the filter.
                QCOMPARE(list.RowOfRecord(tag), r);
                QVERIFY(filter.Matches(ListFilter::MakeRowText(names[tag], u"[3] 東", u"Z:\\v", u"未再生")));
                shown << tag;
            }
            // The rows shown keep the order they have among all rows.
            if (step % 10 == 0 && list.FilterActive()) {
                const QString text = list.FilterText();
                list.SetFilterText(QString());
                QList<int> all;
                for (int r = 0; r < list.RowCount(); ++r)
                    all << list.RecordAt(r);
                qsizetype at = 0;
                for (const int tag : all)
                    if (at < shown.size() && shown[at] == tag) ++at;
                QCOMPARE(at, shown.size());
                list.SetFilterText(text);
            }
        }
    }
};

QTEST_MAIN(TestFilterBar)
#include "test_filterbar.moc"
