/*
 * Builds a database in a temporary folder from two SQL files and a few inline rows, for tests that
 * start from the old schema. The constructor creates the file, points the connection at it and
 * then runs schema, seed and rows in that order, because the inserts need the tables to exist.
 */
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"

inline QString readText(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + file.toStdString());
    return QString::fromUtf8(f.readAll());
}

// Each statement is committed by itself on the one transaction, so a script that throws midway
// leaves its earlier statements in the database.
inline void runScript(db::Connection& connection, const QString& script) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    for (const QString& statement : db::splitScript(script)) {
        db::Query(tr, statement).exec();
        tr.commit();  // a table must be committed before rows go into it
    }
}

// A database as the first released program made it, with a club's rows in it.
class FirstSchemaDatabase {
  public:
    FirstSchemaDatabase() : path(dir.filePath(QStringLiteral("vecchio.fdb"))) {
        db::Connection::create(path);
        connection.setDatabase(path);
        runScript(connection, readText(QStringLiteral(TRIVOLA_SOURCE_DIR
                                                      "/tests/data/schema/first-schema.sql")));
        runScript(connection,
                  readText(QStringLiteral(TRIVOLA_SOURCE_DIR "/tests/data/schema/first-seed.sql")));
        // The rows hang together by number: the entry's IS_TESSERA 7 is the archer's card and its
        // IS_IDGARA 1 is the competition's GA_ID.
        runScript(connection,
                  QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_INSERT, "
                                 "AR_CS) values (7, 'D''ANGELO', 'LUCA', 1, 0);"
                                 "insert into GARE (GA_ID, GA_DESCRI, GA_USAFRECCE, GA_USA_SPEC_1, "
                                 "GA_USA_SPEC_2) values (1, 'Trofeo', 0, 0, 0);"
                                 "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, "
                                 "IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ, IS_PUNTI) "
                                 "values (1, 1, 7, 1, 1, 0, 0, 250);"));
    }
    // Declared first because path is initialised from it; destruction runs backwards, so the
    // connection goes before the folder is deleted.
    QTemporaryDir dir;
    QString path;
    db::Connection connection;
};
