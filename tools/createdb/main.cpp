// trivola-createdb PATH: creates the delivered database at PATH; an existing file is never touched.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "CreateDatabase.h"
#include "platform/db/Error.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // The exit status is 2 for wrong usage, 1 for an existing file or a database error, and 0 on
    // success.
    if (args.size() != 2) {
        err << "uso: trivola-createdb FILE.FDB\n";
        return 2;
    }
    // Made absolute so that the check, the directory creation and the messages share one full
    // path, whatever the working directory is.
    const QString path = QFileInfo(args[1]).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        err << "Il file " << path << " esiste già: non viene toccato.\n";
        return 1;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        createdb::createDatabase(path);
    } catch (const db::Error& e) {
        err << "Creazione del database non riuscita: " << e.text() << "\n";
        return 1;
    }
    return 0;
}
