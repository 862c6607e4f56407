// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakedesktop.h"
#include "foundation/classpref3.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "players/core/commandtemplate.h"
#include "players/core/playerlauncher.h"
#include "players/core/playerlist.h"
#include "testdir.h"
#include "textfiles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Fixtures = QStringLiteral(TOLMARIS_SOURCE_DIR "/tests/core/fixtures/players");

// The desktop's MIME database and associations come from the fixture for the whole run, so
// that nothing installed on this machine shows through.
const struct DesktopFixture
{
    // Runs during static initialisation, before any test in this file. An empty
    // XDG_CURRENT_DESKTOP means no desktop-specific association file is picked, so the same
    // fixture answers are found on any machine.
    DesktopFixture()
    {
        qputenv("XDG_DATA_HOME", (Fixtures + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", (Fixtures + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (Fixtures + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (Fixtures + "/config").toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "");
    }
} g_desktopFixture;

// Prefixes a body with the header of a registry export and passes it through Crlf. The result is
// the bytes the test registry folder reads as a .reg file.
QByteArray RegFile(const QString& body)
{
    return Crlf(QStringLiteral("Windows Registry Editor Version 5.00\n\n") + body);
}

// Maps .m2p to a class whose open command quotes both the program path and the %1 placeholder.
// Tests that load it get entry 0 of the player list from this command.
const QString PlayerAssociation = QStringLiteral(R"([HKEY_CLASSES_ROOT\.m2p]
@="MTV.m2p"

[HKEY_CLASSES_ROOT\MTV.m2p\shell\open\command]
@="\"C:\\Program Files\\Player\\play.exe\" \"%1\""
)");

// Heap-allocated and returned by unique_ptr, so a test can hold "*owner" as a reference while the
// owner lives. A temporary, as in LoadPlayers(*Pref(...)), lasts only to the end of that
// statement.
std::unique_ptr<ClassPref3> Pref(const QString& text)
{
    auto pref = std::make_unique<ClassPref3>();
    pref->LoadFromBytes(Crlf(text));
    return pref;
}

// Entry names in list order, so a whole list can be checked with one QStringList comparison.
QStringList Names(const PlayerList& list)
{
    QStringList names;
    for (const PlayerEntry& e : list.Entries())
        names << e.Name;
    return names;
}

class PlayersTest : public ::testing::Test
{
  protected:
    // Every test gets an empty registry folder and a drive map from D: to the folder "d" of its
    // temporary directory. Paths such as D:\Video\x.mpg then name host files under that folder.
    void SetUp() override
    {
        m_dir.mkdir("Registry");
        platform::SetRegistryFolder(m_dir.filePath("Registry"));
        platform::SetDriveMap({{"D:", m_dir.mkdir("d")}});
    }
    // Both settings are reset, so no later test reads a temporary directory that is removed with
    // this fixture.
    void TearDown() override
    {
        platform::SetRegistryFolder(QString());
        platform::SetDriveMap({});
    }
    // Overwrites test.reg and reloads, since the registry only sees the file after ReloadRegistry.
    // Other .reg files already in the folder stay loaded.
    void Registry(const QString& body)
    {
        m_dir.createFile("Registry/test.reg", RegFile(body));
        platform::ReloadRegistry();
    }

    TestDir m_dir;
};

} // namespace

TEST(CommandTemplate, WindowsTemplatesGiveProgramAndArguments)
{
    // The blank in the name checks that a substituted file always stays a single argument.
    const QString file = QStringLiteral("C:\\Rec\\a b.mpg");
    struct Case
    {
        const char* text;
        CommandTemplate::Kind kind;
        const char* program;
        QStringList arguments;
    };
    using K = CommandTemplate::Kind;
    const Case cases[] = {
        // The template that adding a player makes: the file alone, unquoted.
        {R"("C:\Rec Player\play.exe")", K::Program, R"(C:\Rec Player\play.exe)", {file}},
        // Quotes around the placeholder group it; a second "%" is left alone.
        {R"(C:\Program Files\P\play.exe /play "%1" 100%)",
         K::Program,
         R"(C:\Program Files\P\play.exe)",
         {"/play", file, "100%"}},
        {R"("C:\P\play.exe" /play "%1")", K::Program, R"(C:\P\play.exe)", {"/play", file}},
        // Without a placeholder the template's own arguments are not used.
        {R"(C:\P\play.exe /fullscreen)", K::Program, R"(C:\P\play.exe)", {file}},
        // The first ".exe" ends the program path.
        {R"(C:\a.exe.d\b.exe %1)", K::Program, R"(C:\a.exe)", {R"(.d\b.exe)", file}},
        {R"(C:\P\PLAY.BAT -f=%L)", K::Program, R"(C:\P\PLAY.BAT)", {"-f=" + file}},
        {R"(#C:\P\play.exe "%1")", K::Shell, R"(C:\P\play.exe)", {file}},
        {"", K::NoProgram, "", {}},
        {"   ", K::NoProgram, "", {}},
        {R"("")", K::NoProgram, "", {}},
        {"#", K::NoProgram, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CommandTemplate t = CommandTemplate::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.program, QString::fromUtf8(c.program));
        // NoProgram templates have nothing to run, so only their kind and empty program are
        // compared.
        if (c.kind != K::NoProgram) {
            EXPECT_EQ(t.Arguments(file), c.arguments);
        }
    }
}

TEST(CommandTemplate, NativeTemplatesAndDesktopExecLines)
{
    // Host path with a blank; each template must pass it through as one argument.
    const QString file = QStringLiteral("/rec/a b.mpg");
    struct Case
    {
        const char* text;
        CommandTemplate::Kind kind;
        const char* program;
        QStringList arguments;
    };
    using K = CommandTemplate::Kind;
    const Case cases[] = {
        {"mpv --fs %f", K::Program, "mpv", {"--fs", file}},
        {"/usr/bin/vlc --started-from-file %U", K::Program, "/usr/bin/vlc", {"--started-from-file", file}},
        {"totem %u", K::Program, "totem", {file}},
        {"player %F", K::Program, "player", {file}},
        {R"("/opt/My Player/play" --title "%1")", K::Program, "/opt/My Player/play", {"--title", file}},
        // Other field codes go; "%%" is a percent sign.
        {"app %i --name=%c %k %F 100%%", K::Program, "app", {"--name=", file, "100%"}},
        {"mpv --fs", K::Program, "mpv", {file}},
        {R"("Z:\opt\play" "%1")", K::Program, R"(Z:\opt\play)", {file}},
        {"#xdg-open %1", K::Shell, "xdg-open", {file}},
        {"  mpv  ", K::Program, "mpv", {file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CommandTemplate t = CommandTemplate::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.program, QString::fromUtf8(c.program));
        // No case here is taken as a Windows program, not even the quoted Z:\opt\play path.
        EXPECT_FALSE(t.windowsProgram);
        // Unlike the Windows cases, every case here has a program, so arguments are checked for
        // all of them. For example, "app %i --name=%c %k %F 100%%" drops %i and %k, empties %c,
        // and yields {"--name=", file, "100%"}.
        EXPECT_EQ(t.Arguments(file), c.arguments);
    }
}

TEST(CommandTemplate, ProgramPathsWithBlanksStayOneProgram)
{
    // Unquoting, as the association search and "↑追加" do, keeps what the template starts.
    struct Case
    {
        const char* command;
        const char* stored;
    };
    const Case cases[] = {
        {R"("C:\Program Files\P\play.exe" "%1")", R"(C:\Program Files\P\play.exe "%1")"},
        {R"("/opt/My Player/play" %U)", R"("/opt/My Player/play" %U)"},
        {R"("/usr/bin/mpv" --fs %f)", R"(/usr/bin/mpv --fs %f)"},
        {R"("D:\My Tools\play")", R"("D:\My Tools\play")"},
        {"mpv %f", "mpv %f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const QString command = QString::fromUtf8(c.command);
        // Quotes around the program are dropped when the path has no blank or ends in ".exe". They
        // are kept for "/opt/My Player/play" and "D:\My Tools\play", which have a blank and no
        // ".exe".
        const QString stored = PlayerList::WithoutProgramQuotes(command);
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
        // Both forms must parse to the same program, so storing the unquoted text cannot change
        // what is launched.
        EXPECT_EQ(CommandTemplate::Parse(stored).program, CommandTemplate::Parse(command).program);
    }
    // A program path as the first word of a new template.
    for (const char* path : {"/opt/My Player/play", "/usr/bin/mpv", R"(C:\Program Files\P\play.exe)",
                             R"(D:\My Tools\play)", "/opt/a,b/play"}) {
        SCOPED_TRACE(path);
        // QuotedProgram adds quotes only where they are needed, as the two checks below show. The
        // comma path checks that the result still parses as one whole program.
        const CommandTemplate t =
            CommandTemplate::Parse(CommandTemplate::QuotedProgram(QString::fromUtf8(path)));
        EXPECT_EQ(t.program, QString::fromUtf8(path));
        EXPECT_EQ(t.kind, CommandTemplate::Kind::Program);
    }
    EXPECT_EQ(CommandTemplate::QuotedProgram("/usr/bin/mpv"), "/usr/bin/mpv");
    EXPECT_EQ(CommandTemplate::QuotedProgram("/opt/My Player/play"), "\"/opt/My Player/play\"");
}

TEST(CommandTemplate, NoFileNameAddsChangesOrSplitsAnArgument)
{
    // File names with quotes, shell characters, placeholder codes, a line break, a tab and a
    // leading dash. Each must arrive unchanged, as the one argument where the template puts it.
    const QString hostile[] = {
        QStringLiteral("/v/a b.mpg"),
        QStringLiteral("/v/\"q\" ;$(touch /tmp/x) `id` & | > %1 %f.mpg"),
        QStringLiteral("/v/line\nbreak\t'x'.mpg"),
        QStringLiteral("-rf --help.mpg"),
    };
    const char* templates[] = {R"("C:\p.exe")", R"(C:\p.exe /play "%1" /x)", "mpv %f --y",
                               "mpv \"--file=%U\""};
    // "%" marks where the file name goes in each template's expected arguments. For template 1 the
    // list becomes {"/play", name, "/x"}. Replacing after building means a name that itself holds
    // "%1" or "%f" is expected verbatim, not expanded again.
    const QStringList expectedWithX[] = {{"%"}, {"/play", "%", "/x"}, {"%", "--y"}, {"--file=%"}};
    for (int t = 0; t < 4; ++t) {
        const CommandTemplate parsed = CommandTemplate::Parse(QString::fromUtf8(templates[t]));
        for (const QString& name : hostile) {
            SCOPED_TRACE(templates[t]);
            QStringList expected = expectedWithX[t];
            for (QString& word : expected)
                word.replace(u'%', name);
            EXPECT_EQ(parsed.Arguments(name), expected);
        }
    }
}

TEST_F(PlayersTest, LaunchStartsTheMappedProgramOnTheHostFile)
{
    // Records the starts, opens and posted messages the launcher asks for, instead of carrying
    // them out. startSucceeds decides whether a start reports success.
    FakeDesktop desktop;
    const QString d = m_dir.filePath("d");
    m_dir.createFile("d/Tools/play.exe");
    PlayerLauncher launcher;
    QList<int> slept;
    QStringList messages;
    // Waits are recorded rather than taken, and messages are collected rather than shown, so the
    // test runs at once and can check both.
    launcher.sleep = [&](int ms) { slept << ms; };
    launcher.message = [&](const QString& text) { messages << text; };

    using L = PlayerLauncher::Launch;
    // D:\TOOLS\play.exe resolves through the drive map to the file created above, spelt as on
    // disk. So starts[0].program ends in "/Tools/play.exe".
    EXPECT_EQ(launcher.LaunchPlayer(R"("D:\TOOLS\play.exe" "%1")", R"(D:\Video\a b.mpg)"), L::Started);
    EXPECT_EQ(launcher.LaunchPlayer("mpv --fs %f", R"(D:\Video\x.mpg)"), L::Started);
    // Shell-kind template. starts[2] shows it still starts play.exe. The single 1000 ms in slept
    // shows that only this start paused.
    EXPECT_EQ(launcher.LaunchPlayer(R"(#D:\Tools\play.exe)", R"(D:\Video\x.mpg)"), L::Started);
    ASSERT_EQ(desktop.starts.size(), 3);
    EXPECT_EQ(desktop.starts[0].program, d + "/Tools/play.exe");
    EXPECT_EQ(desktop.starts[0].arguments, QStringList{d + "/Video/a b.mpg"});
    EXPECT_EQ(desktop.starts[1].program, "mpv");
    EXPECT_EQ(desktop.starts[1].arguments, QStringList({"--fs", d + "/Video/x.mpg"}));
    EXPECT_EQ(desktop.starts[2].program, d + "/Tools/play.exe");
    EXPECT_EQ(slept, QList<int>{1000});
    EXPECT_TRUE(messages.isEmpty());

    // An empty template (entry 0 without an association) starts nothing.
    for (const char* empty : {"", "\"\"", R"(C:\Players\)"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(launcher.LaunchPlayer(QString::fromUtf8(empty), R"(D:\Video\x.mpg)"),
                  *empty == 'C' ? L::Started : L::NoProgram);
    }
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("実行ファイルが指定されていない？")));

    // A program that cannot be started is reported with its program; the shell's pause is
    // not waited.
    desktop.startSucceeds = false;
    messages.clear();
    slept.clear();
    // The reported program is the host path the D: path maps to, blank included.
    EXPECT_EQ(launcher.LaunchPlayer(R"("D:\My Tools\play" %U)", R"(D:\Video\x.mpg)"), L::NotStarted);
    EXPECT_EQ(launcher.LaunchPlayer(R"(#D:\Tools\play.exe)", R"(D:\Video\x.mpg)"), L::NotStarted);
    EXPECT_EQ(messages, QStringList({"プレーヤを起動できませんでした。\n" + d + "/My Tools/play",
                                     "プレーヤを起動できませんでした。\n" + d + "/Tools/play.exe"}));
    EXPECT_TRUE(slept.isEmpty());
    // The shell template was still tried: it is the last start recorded.
    EXPECT_EQ(desktop.starts.last().program, d + "/Tools/play.exe");
    desktop.startSucceeds = true;

    // ShellOpen passes the mapped host path to the desktop's open, which FakeDesktop keeps in
    // opened.
    EXPECT_TRUE(PlayerLauncher::ShellOpen(R"(D:\Video\x.mpg)"));
    EXPECT_EQ(desktop.opened, QStringList{d + "/Video/x.mpg"});
}

TEST(PlayerEntries, StoredValuesReadBackAsWritten)
{
    struct Case
    {
        const char* value;
        const char* name;
        const char* command;
    };
    // The value splits at the first comma outside quotes. Quotes around the name are removed,
    // leading blanks are dropped and trailing ones kept, so "  spaced ," gives "spaced ". A value
    // with no comma is all name.
    const Case cases[] = {
        {"a,b,c", "a", "b,c"},
        {"  spaced ,\"C:\\p.exe\" \"%1\"", "spaced ", "\"C:\\p.exe\" \"%1\""},
        {"\"x, y\",mpv %f", "x, y", "mpv %f"},
        {"only", "only", ""},
        {",cmd", "", "cmd"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const PlayerEntry e = PlayerList::ParseEntry(QString::fromUtf8(c.value));
        EXPECT_EQ(e.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(e.CommandLine, QString::fromUtf8(c.command));
    }
    // Names that would not survive unquoted are written in quotes.
    for (const char* name : {"Movie, HD", "  lead", "plain", "", "テレビ,プレーヤ"}) {
        SCOPED_TRACE(name);
        // The first member is the command line and the second the name, as the EntryValue check
        // below shows. The command holds quotes and a comma, so the round trip must keep
        // everything after the name's comma.
        const PlayerEntry e{QStringLiteral("\"C:\\p.exe\" \"%1\",x"), QString::fromUtf8(name)};
        EXPECT_EQ(PlayerList::ParseEntry(PlayerList::EntryValue(e)), e);
    }
    // A plain name is written unquoted, name first, then a comma, then the command.
    EXPECT_EQ(PlayerList::EntryValue({"cmd", "plain"}), "plain,cmd");
}

TEST_F(PlayersTest, PlayerSectionRoundTrip)
{
    // The association supplies entry 0's command, which replaces "ignored" below while the stored
    // name "Assoc" is kept.
    Registry(PlayerAssociation);
    // Count is 4, but key 2 is absent. A key 1 in another section must not be read as a player.
    const auto prefOwner = Pref(QStringLiteral("[Player]\nDefExecute=1\nCount=4\n0=Assoc,ignored\n"
                                               "1=\"A, the first\",\"D:\\a.exe\"\n3=C,mpv %f\n"
                                               "Checked=3\n[Other]\n1=x,y\n"));
    ClassPref3& pref = *prefOwner;
    PlayerList list;
    list.LoadPlayers(pref);
    // Key 2 is missing: an empty entry, not its neighbour's name or command.
    EXPECT_EQ(Names(list), QStringList({"Assoc", "A, the first", "", "C"}));
    EXPECT_EQ(list.Entry(0).CommandLine, "\"C:\\Program Files\\Player\\play.exe\" \"%1\"");
    EXPECT_EQ(list.Entry(2).CommandLine, "");
    EXPECT_EQ(list.Entry(3).CommandLine, "mpv %f");
    EXPECT_EQ(list.DefaultIndex(), 3);

    list.SetDefaultIndex(1);
    // Keys come out in a fixed order: Count, 0 to Count-1, Checked, DefExecute. The missing key 2
    // is now written as an empty entry.
    list.SavePlayers(pref);
    EXPECT_EQ(pref.Keys(PlayerList::Section),
              QStringList({"Count", "0", "1", "2", "3", "Checked", "DefExecute"}));
    EXPECT_EQ(pref.GetText("Player", "DefExecute"), "1");
    EXPECT_EQ(pref.GetText("Player", "1"), "\"A, the first\",\"D:\\a.exe\"");
    PlayerList again;
    again.LoadPlayers(pref);
    // Loading what was just saved gives identical entries, so the save loses nothing.
    EXPECT_EQ(again.Entries(), list.Entries());
    EXPECT_EQ(again.DefaultIndex(), 1);

    // Without "DefExecute" none is written.
    const auto bareOwner = Pref(QString());
    ClassPref3& bare = *bareOwner;
    list.SavePlayers(bare);
    EXPECT_FALSE(bare.SearchSetting("Player", "DefExecute"));
}

TEST_F(PlayersTest, DamagedCountsAndCheckedValues)
{
    Registry(PlayerAssociation);
    struct Case
    {
        const char* section;
        int count;
        int checked;
    };
    // Entry 0 always exists, so Count is at least 1. A Checked that is negative, not a number, or
    // not below the count gives 0. A huge Count is cut to the keys present: 2000000000 with keys 1
    // and 2 gives 3.
    const Case cases[] = {
        {"", 1, 0},
        {"Count=1\n1=X,x.exe\nChecked=0\n", 1, 0},    // "Count" 1 ignores key 1
        {"Count=3\n1=X,x\n2=Y,y\nChecked=3\n", 3, 0}, // not less than Count
        {"Count=3\n1=X,x\n2=Y,y\nChecked=-1\n", 3, 0},
        {"Count=3\n1=X,x\n2=Y,y\nChecked=two\n", 3, 0},
        {"Count=3\n1=X,x\n2=Y,y\nChecked=2\n", 3, 2},
        {"Count=2000000000\n1=X,x\n2=Y,y\nChecked=2\n", 3, 2}, // only keys that exist
        {"Count=many\n1=X,x\n", 1, 0},
        {"Count=-5\n", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const auto prefOwner = Pref(QStringLiteral("[Player]\n") + QString::fromUtf8(c.section));
        const ClassPref3& pref = *prefOwner;
        PlayerList list;
        list.LoadPlayers(pref);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(list.DefaultIndex(), c.checked);
        // Reloading into a filled list must land on the same count and default as a first load.
        list.ReloadPlayers(pref);
        EXPECT_EQ(list.Count(), c.count);
        EXPECT_EQ(list.DefaultIndex(), c.checked);
    }
}

TEST_F(PlayersTest, ReloadKeepsEntryZero)
{
    Registry(PlayerAssociation);
    const auto prefOwner =
        Pref(QStringLiteral("[Player]\nCount=3\n0=Mine,x\n1=A,a.exe\n2=B,b.exe\nChecked=2\n"));
    ClassPref3& pref = *prefOwner;
    PlayerList list;
    list.LoadPlayers(pref);
    // Entry 0 is changed in memory only; the stored "0=Mine,x" is left as it is.
    list.SetEntry(0, {"edited.exe", "Edited"});
    // The preferences window removed a player and left a "Checked" beyond the list.
    pref.RemoveSection("Player");
    pref.SaveSetting("Player", "Count", "2");
    pref.SaveSetting("Player", "0", "Other,other.exe");
    pref.SaveSetting("Player", "1", "B,b.exe");
    pref.SaveSetting("Player", "Checked", "2");
    list.ReloadPlayers(pref);
    // Reload keeps the edited entry 0 rather than the stored "Other", and takes the rest from the
    // rewritten section.
    EXPECT_EQ(Names(list), QStringList({"Edited", "B"}));
    EXPECT_EQ(list.Entry(0).CommandLine, "edited.exe");
    // Checked=2 is beyond the two entries now, so the default falls back to 0.
    EXPECT_EQ(list.DefaultIndex(), 0);
    pref.SaveSetting("Player", "Count", "0");
    list.ReloadPlayers(pref);
    // Count=0 still leaves entry 0.
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(PlayersTest, EntryZeroFromARegistryExport)
{
    Registry(PlayerAssociation);
    PlayerList list;
    list.LoadPlayers(*Pref(QString()));
    ASSERT_EQ(list.Count(), 1);
    // With no stored section, the name is the file name of the associated program.
    EXPECT_EQ(list.Entry(0).Name, "play.exe");
    EXPECT_EQ(list.Entry(0).CommandLine, "\"C:\\Program Files\\Player\\play.exe\" \"%1\"");
    EXPECT_EQ(list.DefaultIndex(), 0);
    EXPECT_EQ(PlayerList::WithoutProgramQuotes(list.Entry(0).CommandLine),
              "C:\\Program Files\\Player\\play.exe \"%1\"");
    // An extension with no association gives an empty command.
    EXPECT_EQ(PlayerList::AssociatedCommand(".none"), "");
}

TEST_F(PlayersTest, EntryZeroFromTheDesktopAssociations)
{
    // No registry body is loaded here, so entry 0 comes from the fixture's desktop associations
    // that DesktopFixture points at.
    PlayerList list;
    list.LoadPlayers(*Pref(QString()));
    EXPECT_EQ(list.Entry(0).CommandLine, "fixtureplayer --fullscreen %U");
    EXPECT_EQ(list.Entry(0).Name, "fixtureplayer");
    const CommandTemplate t = CommandTemplate::Parse(list.Entry(0).CommandLine);
    EXPECT_EQ(t.program, "fixtureplayer");
    EXPECT_EQ(t.Arguments("/v/a.m2p"), QStringList({"--fullscreen", "/v/a.m2p"}));

    // An association class the desktop does not know: no command and no name.
    Registry("[HKEY_CLASSES_ROOT\\.m2p]\n@=\"NoSuch.Type\"\n");
    list.LoadPlayers(*Pref(QString()));
    // Both name and command stay empty, so entry 0 equals a default PlayerEntry.
    EXPECT_EQ(list.Entry(0), PlayerEntry());
}

TEST_F(PlayersTest, RemoteSlotOfThePlayer)
{
    Registry(PlayerAssociation + QStringLiteral(R"(
[HKEY_LOCAL_MACHINE\SOFTWARE\Canopus\RCMAN\Settings]
"00.path"="C:\\Other\\tv.exe"
"01.path"="c:\\program files\\player\\PLAY.EXE"
"02.path"="C:\\Third\\x.exe"
"03.path"="C:\\Third\\y.exe"
"04.path"="C:\\Third\\z.exe"
"05.path"="C:\\Third\\w.exe"
)"));
    const QString quoted = QStringLiteral("\"C:\\Program Files\\Player\\play.exe\" \"%1\"");
    // Slot 01 matches although its path differs in case. The program is found whether it is quoted
    // or followed by arguments.
    EXPECT_EQ(PlayerLauncher::RemoteSlot(quoted, QString()), 1);
    EXPECT_EQ(PlayerLauncher::RemoteSlot("C:\\Program Files\\Player\\play.exe /play %1", QString()), 1);
    // With no command, the extension is looked up through its association to reach the same
    // program.
    EXPECT_EQ(PlayerLauncher::RemoteSlot(QString(), ".m2p"), 1);
    EXPECT_EQ(PlayerLauncher::RemoteSlot("mpv %f", QString()), -1);
    // "mpeg" has no leading dot and finds no association, so the result is -1.
    EXPECT_EQ(PlayerLauncher::RemoteSlot(QString(), "mpeg"), -1);

    FakeDesktop desktop;
    PlayerLauncher::RequestRemoteSwitch(quoted, QString());
    PlayerLauncher::RequestRemoteSwitch("mpv %f", QString());
    // Only the first call posts, because its player has a slot; "mpv %f" has none.
    ASSERT_EQ(desktop.posted.size(), 1);
    EXPECT_EQ(desktop.posted[0].first, "RCMAN_WindowClass");
    EXPECT_EQ(desktop.posted[0].second, "WM_COMMAND 41001 0");

    // An empty slot before the player's matches any player.
    m_dir.createFile("Registry/zz.reg", RegFile("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Canopus\\RCMAN\\Settings]\n"
                                                "\"00.path\"=\"\"\n"));
    platform::ReloadRegistry();
    EXPECT_EQ(PlayerLauncher::RemoteSlot(quoted, QString()), 0);
    EXPECT_EQ(PlayerLauncher::RemoteSlot("mpv %f", QString()), 0);
}
