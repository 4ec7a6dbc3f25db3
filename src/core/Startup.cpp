#include "Startup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QThread>

#include "core/AutoBackup.h"
#include "core/BackupProgress.h"
#include "core/Data.h"
#include "core/MainForm.h"
#include "core/TerminationSignals.h"
#include "core/WelcomeForm.h"
#include "platform/db/Error.h"
#include "platform/ui/QtPrompter.h"

namespace core {

QString ensureWinSetup(const QString& programDir) {
    const QString path = QDir(programDir).filePath(QStringLiteral("WinSetup"));
    QDir().mkpath(path);
    return path;
}

void waitForSplash(quint64 start, const std::function<quint64()>& ticks,
                   const std::function<void()>& pump, quint64 minimumMs) {
    while (ticks() - start < minimumMs) pump();
}

Program::Program(const QString& programDir, const QString& database, ui::Prompter& prompter,
                 const Features& features, const std::function<quint64()>& ticks,
                 const std::function<void()>& pump) {
    const quint64 start = ticks();
    QApplication::setApplicationName(QStringLiteral("Trivola by QVN"));

    QPointer<TWelcomeForm> splash = new TWelcomeForm;
    splash->show();
    QApplication::processEvents();

    ensureWinSetup(programDir);
    m_main = std::make_unique<TMainForm>(programDir);
    m_data = std::make_unique<TData>(database);
    m_data->setPrompter(&prompter);
    m_main->setData(m_data.get());
    // work that deletes much is preceded by a backup in Backup/ beside the database
    m_data->setSafetyBackup([this, programDir, database] {
        BackupProgress progress(m_main.get(), QStringLiteral("Copia di sicurezza"));
        return AutoBackup(database, programDir).take(progress.callback());
    });
    try {
        m_data->DataModuleCreate();
        if (const QString upgraded = m_data->upgradeMessage(); !upgraded.isEmpty())
            prompter.show(upgraded, QStringLiteral("Informazione"), ui::Icon::Information);
    } catch (const db::Error& e) {
        // the program still opens; what needs the database will say so again
        prompter.showWithDetails(e.sentence(), QStringLiteral("Errore"), ui::Icon::Error,
                                 e.details());
    }
    if (features) features(*m_main, *m_data);

    waitForSplash(start, ticks, pump);
    if (splash) splash->close();
}

Program::~Program() {
    close();
}

void Program::close() {
    // child windows go while the data module is still there
    if (m_main) m_main->mdiArea->closeAllSubWindows();
    m_main.reset();
    m_data.reset();
}

int runProgram(QApplication& app, const Features& features) {
    QElapsedTimer clock;
    clock.start();
    const QString programDir = QApplication::applicationDirPath();
    ui::QtPrompter prompter;
    Program program(
        programDir, db::Connection::defaultDatabase(programDir), prompter, features,
        [&clock] { return static_cast<quint64>(clock.elapsed()); },
        [] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        });
    quitOnTerminationSignals(app);
#ifdef Q_OS_WIN
    // When the Windows session ends, Qt tells aboutToQuit and the system ends the process right
    // after it: the windows and the database are closed there, as they are after the loop. The
    // objects already due for deletion go first, as they do before the program is closed on
    // Linux, while the data module they may still use is there.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&program] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.close();
    });
#endif
    program.main().show();
    return app.exec();
}

}  // namespace core
