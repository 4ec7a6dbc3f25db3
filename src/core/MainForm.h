#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <functional>

class TData;
namespace ui {
class Placement;
}

// The frame of the program: menus, tool bar, status bar and the area where competitions and
// records open as child windows. Each feature plugs its windows into the actions; an action
// whose window is not there stays disabled.
class TMainForm : public QMainWindow {
    Q_OBJECT

  public:
    TMainForm(const QString& programDir, QWidget* parent = nullptr);
    ~TMainForm() override;

    void setData(TData* data) { m_data = data; }
    TData* data() const { return m_data; }

    // Gives an action its work and enables it.
    void setHandler(QAction* action, std::function<void()> handler);
    // The settings window, shown modally (true = closed with OK).
    void setSettingsWindow(std::function<bool()> showSettings);

    // A child window in the multiple-document area, shown at once.
    QMdiSubWindow* addChild(QWidget* window);

    // Impostazioni: the settings window between a commit (OK) or a rollback of trTrivolaMain.
    void ImpostazioniExecute();
    void InfoExecute();
    // Utilità: "Backup del database…" and "Ripristino del database…" (core/BackupRestore),
    // with the progress window; the restore closes every child window first.
    void BackupExecute();
    void RestoreExecute();

    QMdiArea* mdiArea;
    QAction* ElencoGare;
    QAction* NewGara;
    QAction* ExitTrivola;
    QAction* CompagnieList;
    QAction* ArcieriList;
    QAction* ImportaCompagnie;
    QAction* ImportaArcieri;
    QAction* NewArcher;
    QAction* NewCompany;
    QAction* TipiGara;
    QAction* Classi;
    QAction* Categorie;
    QAction* Impostazioni;
    QAction* BackupDatabase;
    QAction* RestoreDatabase;
    QAction* Info;
    QAction* Disponi;
    QAction* Chiudi;
    QMenu* mnuFinestre;
    QLabel* StatusPanel0;
    QLabel* StatusPanel1;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildActions();
    void buildMenus();
    void updateWindowMenu();
    // WinSetup/MainForm.ini: position, size and window state
    ui::Placement placement() const;

    TData* m_data = nullptr;
    std::function<bool()> m_showSettings;
    QString m_programDir;
};

// The settings round: show, bring tbImpostazioni back to browse, then commit (OK) or roll
// back (anything else) trTrivolaMain, both retaining their context, and read the row again.
void runSettings(TData& data, const std::function<bool()>& showSettings);
