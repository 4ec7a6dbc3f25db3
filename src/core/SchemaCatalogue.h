#pragma once

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// What makes a database this program's, whole: its tables and columns, keys, indexes, triggers
// and generators, read from the engine's own catalogue. A restored copy or an upgraded database
// is held to the catalogue of the schema a new database gets, so that a copy cut short (whose
// rows came back but whose keys, indexes and triggers never did) is never taken for a database.
namespace core {

// db/schema.sql, compiled into the program.
QString deliveredSchemaScript();

// The schema objects of the database, one line each, sorted: "tabella ARCIERI", "colonna
// ARCIERI.AR_TESSERA 8/0/4/0", "non nullo ARCIERI.AR_TESSERA", "vincolo PK_ARCIERI PRIMARY KEY
// ARCIERI", "indice PK_ARCIERI ARCIERI (AR_TESSERA) unico attivo", "trigger …", "generatore …".
// Names the engine gives by itself (INTEG_12, RDB$…) are left out: they differ between
// databases of the same schema.
QStringList schemaCatalogue(db::Connection& connection);

// The catalogue of the schema this program makes: db/schema.sql run on a scratch database made
// beside besideDatabase (the same engine or server, so that no other engine is needed), read
// and dropped. Made once per process.
const QStringList& deliveredCatalogue(const QString& besideDatabase);

// The lines of the delivered catalogue the database lacks; empty when it is whole.
QStringList missingSchemaObjects(db::Connection& connection);

// Whether the database is this program's: the tables every version of it has are there.
bool isTrivolaDatabase(db::Connection& connection);

}  // namespace core
