#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/Data.h"
#include "core/SchemaUpgrade.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "platform/db/Transaction.h"
#include "support/FirstSchemaDatabase.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

namespace {

// Every user table's columns with their types, every index with its columns, constraint,
// trigger (its text with blanks collapsed) and generator: what two databases must share to be
// the same version.
QStringList metadata(db::Connection& connection) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    QStringList lines;
    const auto collect = [&](const QString& sql) {
        db::Query q(tr, sql);
        for (q.open(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << q.value(i).toString().simplified();
            lines << cells.join(u'|');
        }
    };
    collect(QStringLiteral(
        "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, rf.RDB$FIELD_POSITION, f.RDB$FIELD_TYPE, "
        "f.RDB$FIELD_LENGTH, f.RDB$FIELD_SUB_TYPE, rf.RDB$NULL_FLAG, rf.RDB$DEFAULT_SOURCE from "
        "RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE join "
        "RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME where r.RDB$SYSTEM_FLAG = "
        "0"));
    collect(QStringLiteral(
        "select i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, i.RDB$UNIQUE_FLAG, s.RDB$FIELD_NAME, "
        "s.RDB$FIELD_POSITION from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = "
        "i.RDB$INDEX_NAME where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 and i.RDB$INDEX_NAME not "
        "starting with 'RDB$'"));
    collect(
        QStringLiteral("select RDB$CONSTRAINT_NAME, RDB$CONSTRAINT_TYPE, RDB$RELATION_NAME "
                       "from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME not starting "
                       "with 'INTEG_'"));
    collect(
        QStringLiteral("select RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, "
                       "RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_SOURCE from RDB$TRIGGERS where "
                       "coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    collect(
        QStringLiteral("select RDB$GENERATOR_NAME from RDB$GENERATORS where "
                       "coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    lines.sort();
    return lines;
}

}  // namespace

TEST(SchemaUpgrade, ANewDatabaseIsAtTheProgramsVersion) {
    TestDatabase fresh;
    EXPECT_EQ(core::schemaVersion(fresh.connection()), core::SchemaVersion);
    EXPECT_FALSE(core::upgradeSchema(fresh.connection()).upgraded());
}

// A database of the first release gets every change since, after a copy taken before anything
// is written, and ends up with the very tables, indexes and triggers a new one has; its rows
// stay.
TEST(SchemaUpgrade, TheFirstReleasedSchemaIsUpgradedAfterABackup) {
    FirstSchemaDatabase old;
    EXPECT_EQ(core::schemaVersion(old.connection), 1);
    int backups = 0;
    const core::SchemaUpgradeResult result = core::upgradeSchema(old.connection, [&] {
        ++backups;
        EXPECT_EQ(core::schemaVersion(old.connection), 1) << "the copy comes before any change";
        return QStringLiteral("/copie/prima.fbk");
    });
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(result.from, 1);
    EXPECT_EQ(result.to, core::SchemaVersion);
    EXPECT_EQ(result.backup, QStringLiteral("/copie/prima.fbk"));
    EXPECT_EQ(core::schemaVersion(old.connection), core::SchemaVersion);

    TestDatabase fresh;
    EXPECT_EQ(metadata(old.connection), metadata(fresh.connection()));
    EXPECT_EQ(storedValue(old.connection,
                          QStringLiteral("select IS_PUNTI from ISCRITTI where IS_TESSERA = 7")),
              250);
    // opened again, there is nothing more to do
    EXPECT_FALSE(core::upgradeSchema(old.connection, [&]() -> QString {
                     throw db::Error(QStringLiteral("no"));
                 }).upgraded());
}

// The program opens an older database through the data module: upgraded, and told.
TEST(SchemaUpgrade, TheDataModuleUpgradesWhatItOpensAndSaysSo) {
    FirstSchemaDatabase old;
    old.connection.close();
    TData data(old.path);
    data.setSafetyBackup([] { return QStringLiteral("/copie/prima.fbk"); });
    data.DataModuleCreate();
    EXPECT_EQ(data.lastUpgrade().to, core::SchemaVersion);
    EXPECT_EQ(
        data.upgradeMessage(),
        QString::fromUtf8("Il database è stato aggiornato dalla versione 1 alla versione %1.\n"
                          "Copia di sicurezza presa prima dell'aggiornamento: /copie/prima.fbk")
            .arg(core::SchemaVersion));
    data.DataModuleDestroy();
}

TEST(SchemaUpgrade, ANewerDatabaseIsRefusedAndLeftAsItWas) {
    TestDatabase newer;
    execSql(newer.connection(), QStringLiteral("update VERSIONE_SCHEMA set VS_VERSIONE = 99"));
    const QStringList before = metadata(newer.connection());
    bool backedUp = false;
    try {
        core::upgradeSchema(newer.connection(), [&] {
            backedUp = true;
            return QString();
        });
        FAIL() << "a newer database was opened";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().contains(QString::fromUtf8("versione più recente di Trivola")))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("versione 99 del database")))
            << e.text().toStdString();
    }
    EXPECT_FALSE(backedUp);
    EXPECT_EQ(core::schemaVersion(newer.connection()), 99);
    EXPECT_EQ(metadata(newer.connection()), before);
    // nor does the data module open it
    newer.connection().close();
    TData data(newer.path());
    EXPECT_THROW(data.DataModuleCreate(), db::Error);
}

// A backup that fails stops everything; a step that fails names itself, and the database stays
// as it was: the steps ran on a copy of it.
TEST(SchemaUpgrade, NothingIsWrittenWithoutTheBackupAndAFailedStepLeavesTheDatabaseAsItWas) {
    FirstSchemaDatabase old;
    EXPECT_THROW(
        core::upgradeSchema(old.connection,
                            []() -> QString { throw db::Error(QStringLiteral("disco pieno")); }),
        db::Error);
    EXPECT_EQ(core::schemaVersion(old.connection), 1);
    EXPECT_EQ(storedValue(old.connection, QStringLiteral("select count(*) from RDB$RELATIONS where "
                                                         "RDB$RELATION_NAME = 'VERSIONE_SCHEMA'")),
              0);

    // a table of the same name as one a later step makes stops that step
    execSql(old.connection, QStringLiteral("create table CLASSIFICHE (X integer)"));
    try {
        core::upgradeSchema(old.connection);
        FAIL() << "the step that meets the table went through";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral(
            "Aggiornamento del database alla versione 3 (stato della classifica) non riuscito: il "
            "database resta alla versione 1.")))
            << e.text().toStdString();
    }
    EXPECT_EQ(core::schemaVersion(old.connection), 1);
    EXPECT_EQ(storedValue(old.connection, QStringLiteral("select count(*) from RDB$RELATION_FIELDS "
                                                         "where RDB$FIELD_NAME = 'IS_MODIF'")),
              0);
}
