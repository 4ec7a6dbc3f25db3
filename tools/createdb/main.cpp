// trivola-createdb PATH: creates the delivered database at PATH; an existing file is never touched,
// and a server's database (host:path) is refused: the embedded engine would make a folder of it.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "CreateDatabase.h"
#include "platform/db/Error.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const createdb::Request request = createdb::readArguments(app.arguments().mid(1));
    switch (request.kind) {
        case createdb::Request::Kind::Help:
            QTextStream(stdout) << createdb::usage();
            return 0;
        case createdb::Request::Kind::Refused:
            err << "trivola-createdb: " << request.text << "\n\n" << createdb::usage();
            return 2;
        case createdb::Request::Kind::Create:
            break;
    }
    const QString path = QFileInfo(request.path).absoluteFilePath();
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
