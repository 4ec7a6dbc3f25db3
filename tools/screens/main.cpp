// trivola-screens OUTDIR: opens each window built so far on a throw-away database and saves a
// picture of it, so that what a user sees can be looked at without a display.
#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include "CreateDatabase.h"
#include "core/ButtonFrame.h"
#include "core/Data.h"
#include "core/MainForm.h"
#include "core/MessageForm.h"
#include "core/ProgressForm.h"
#include "core/WelcomeForm.h"

namespace {

void save(QWidget* w, const QString& dir, const QString& name) {
    w->show();
    QApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(out);

    QTemporaryDir tmp;
    const QString dbPath = tmp.filePath(QStringLiteral("DB_TRIVOLA.FDB"));
    createdb::createDatabase(dbPath);
    TData data(dbPath);
    data.DataModuleCreate();

    auto* splash = new TWelcomeForm;
    save(splash, out, QStringLiteral("splash"));
    splash->showAsAbout();
    save(splash, out, QStringLiteral("about"));
    splash->close();

    TMainForm main(tmp.path());
    main.setData(&data);
    save(&main, out, QStringLiteral("main"));

    new TMessageForm(&main,
                     {QStringLiteral("Piazzola 3: manca il caposquadra"),
                      QStringLiteral("Piazzola 7: 7 arcieri (massimo 6)")},
                     true, false, main.mdiArea);
    save(&main, out, QStringLiteral("main-reminder"));

    auto* question = new TMessageForm(
        nullptr, {QStringLiteral("Arciere 1234 senza classe"), QStringLiteral("CONTINUARE?")},
        false, true);
    save(question, out, QStringLiteral("message-question"));
    question->close();

    TProgressForm progress(nullptr, 201);
    progress.Advance();
    save(&progress, out, QStringLiteral("progress"));

    QDialog record;
    record.setWindowTitle(QStringLiteral("Tipi di Gara"));
    auto* frame = new TButtonFrame(&record);
    auto* layout = new QVBoxLayout(&record);
    layout->addStretch();
    layout->addWidget(frame);
    frame->setDataset(&data.tbTipiGara);
    record.resize(640, 120);
    save(&record, out, QStringLiteral("button-frame"));

    QTextStream(stdout) << "Immagini salvate in " << QDir(out).absolutePath() << "\n";
    return 0;
}
