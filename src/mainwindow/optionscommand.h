#pragma once

#include <QObject>
#include <QPointer>

class fmMain;
class fmPref;

// 環境設定 of the tools menu: the preferences window, and what the main window redoes after OK.
class OptionsCommand final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsCommand)

  public:
    explicit OptionsCommand(fmMain& main);

    void mnuTools_Option_Click();
    // Loaded at its first use and again after its close box unloaded it.
    fmPref* Pref();

  private:
    fmMain& m_main;
    QPointer<fmPref> m_pref;
};
