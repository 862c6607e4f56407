#include "mainwindow/optionscommand.h"

#include "dialogs/fmpref.h"
#include "foundation/module1.h"
#include "mainwindow/fmmain.h"
#include "players/playermenus.h"
#include "trees/favouritestree.h"
#include "trees/treetabs.h"

OptionsCommand::OptionsCommand(fmMain& main) : QObject(&main), m_main(main)
{
    setObjectName(QStringLiteral("OptionsCommand"));
    connect(&m_main, &fmMain::OptionsRequested, this, &OptionsCommand::mnuTools_Option_Click);
}

fmPref* OptionsCommand::Pref()
{
    if (!m_pref) m_pref = new fmPref(&m_main);
    return m_pref;
}

void OptionsCommand::mnuTools_Option_Click()
{
    fmPref* pref = Pref();
    pref->Start();
    pref->exec();
    if (!m_pref || m_pref->PushedButtonCaption != u"OK") return;
    if (m_main.Players()) m_main.Players()->ReloadPlayers();
    // The favourites are not rebuilt by the tab step; they follow the full-path option here.
    m_main.SSTab1()->TreeView3()->SetFullPathMode(Module1::FullPathMode == 1);
    // As if the tab had just been chosen: its tree is built again with the new folders and names.
    m_main.SSTab1_Click();
}
