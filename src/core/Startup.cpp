#include "Startup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "core/Data.h"
#include "core/MainForm.h"
#include "core/WelcomeForm.h"
#include "platform/db/Error.h"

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

int runProgram(QApplication& app, const Features& features) {
    QElapsedTimer clock;
    clock.start();
    const auto ticks = [&clock] { return static_cast<quint64>(clock.elapsed()); };
    const quint64 start = ticks();
    QApplication::setApplicationName(QStringLiteral("Trivola by QVN"));

    QPointer<TWelcomeForm> splash = new TWelcomeForm;
    splash->show();
    QApplication::processEvents();

    const QString programDir = QApplication::applicationDirPath();
    TMainForm main(programDir);
    TData data(db::Connection::defaultDatabase(programDir));
    main.setData(&data);
    try {
        data.DataModuleCreate();
    } catch (const std::exception& e) {
        // the program still opens; what needs the database will say so again
        const auto* dbError = dynamic_cast<const db::Error*>(&e);
        QMessageBox::critical(nullptr, QStringLiteral("Errore"),
                              dbError ? dbError->text() : QString::fromUtf8(e.what()));
    }
    if (features) features(main, data);

    waitForSplash(start, ticks, [] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    });
    if (splash) splash->close();
    main.show();
    const int rc = app.exec();
    // child windows go while the data module is still there
    main.mdiArea->closeAllSubWindows();
    return rc;
}

}  // namespace core
