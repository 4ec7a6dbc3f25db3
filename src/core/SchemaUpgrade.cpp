#include "core/SchemaUpgrade.h"

#include <QStringList>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace core {

namespace {

struct Step {
    int to;
    QString what;  // for the message of a step that fails
    QStringList statements;
};

// Each step takes the version before it to its own. Keep them as they are once released: a
// change is a new step, and db/schema.sql gets it as well (a test compares the two).
const std::vector<Step>& steps() {
    static const std::vector<Step> all{
        {2,
         QStringLiteral("indici dell'assegnazione delle piazzole"),
         {QStringLiteral(
              "CREATE INDEX IX_ISCRITTI_GARA_PIAZZOLA ON ISCRITTI (IS_IDGARA, IS_PIAZZOLA)"),
          QStringLiteral("CREATE INDEX IX_ISCRITTI_AGGREGATO ON ISCRITTI (IS_AGGREGATO)")}},
        {3,
         QStringLiteral("stato della classifica"),
         {QStringLiteral("CREATE GENERATOR GEN_CLASSIFICA"),
          QStringLiteral("ALTER TABLE ISCRITTI ADD IS_MODIF BIGINT"),
          QStringLiteral("CREATE TABLE CLASSIFICHE (CF_GARA INTEGER NOT NULL, CF_PREPARATA BIGINT, "
                         "CF_CANCELLATO BIGINT, CONSTRAINT PK_CLASSIFICHE PRIMARY KEY (CF_GARA), "
                         "CONSTRAINT FK_CLASSIFICHE_GARE FOREIGN KEY (CF_GARA) REFERENCES GARE "
                         "(GA_ID) ON DELETE CASCADE)"),
          QStringLiteral("CREATE INDEX IX_ISCRITTI_GARA_MODIF ON ISCRITTI (IS_IDGARA, IS_MODIF)")}},
        {4,
         QStringLiteral("registrazione dei cambiamenti per la classifica"),
         {QStringLiteral(
              "CREATE TRIGGER TR_ISCRITTI_CLASSIFICA FOR ISCRITTI ACTIVE BEFORE INSERT OR UPDATE "
              "POSITION 0 AS\n"
              "BEGIN\n"
              "  IF (INSERTING) THEN\n"
              "    NEW.IS_MODIF = GEN_ID(GEN_CLASSIFICA, 1);\n"
              "  ELSE IF (NEW.IS_PUNTI IS DISTINCT FROM OLD.IS_PUNTI OR\n"
              "           NEW.IS_SPOT IS DISTINCT FROM OLD.IS_SPOT OR\n"
              "           NEW.IS_SUPER IS DISTINCT FROM OLD.IS_SUPER OR\n"
              "           NEW.IS_BERSAGLI IS DISTINCT FROM OLD.IS_BERSAGLI OR\n"
              "           NEW.IS_SPEC_1 IS DISTINCT FROM OLD.IS_SPEC_1 OR\n"
              "           NEW.IS_SPEC_2 IS DISTINCT FROM OLD.IS_SPEC_2 OR\n"
              "           NEW.IS_ASSENTE IS DISTINCT FROM OLD.IS_ASSENTE OR\n"
              "           NEW.IS_CONFERMATO IS DISTINCT FROM OLD.IS_CONFERMATO OR\n"
              "           NEW.IS_INATTESA IS DISTINCT FROM OLD.IS_INATTESA OR\n"
              "           NEW.IS_CLASSE IS DISTINCT FROM OLD.IS_CLASSE OR\n"
              "           NEW.IS_CATEG IS DISTINCT FROM OLD.IS_CATEG OR\n"
              "           NEW.IS_TESSERA IS DISTINCT FROM OLD.IS_TESSERA OR\n"
              "           NEW.IS_IDGARA IS DISTINCT FROM OLD.IS_IDGARA) THEN\n"
              "    NEW.IS_MODIF = GEN_ID(GEN_CLASSIFICA, 1);\n"
              "END"),
          QStringLiteral("CREATE TRIGGER TR_ISCRITTI_CLASSIFICA_CANC FOR ISCRITTI ACTIVE AFTER "
                         "DELETE POSITION 0 AS\n"
                         "BEGIN\n"
                         "  UPDATE CLASSIFICHE SET CF_CANCELLATO = GEN_ID(GEN_CLASSIFICA, 1)\n"
                         "   WHERE CF_GARA = OLD.IS_IDGARA;\n"
                         "END")}},
    };
    return all;
}

bool hasVersionTable(db::Connection& connection) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = "
                                   "'VERSIONE_SCHEMA'"));
    return q.scalar().toLongLong() > 0;
}

}  // namespace

int schemaVersion(db::Connection& connection) {
    if (!hasVersionTable(connection)) return 1;
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select max(VS_VERSIONE) from VERSIONE_SCHEMA"));
    const QVariant version = q.scalar();
    return version.isNull() ? 1 : version.toInt();
}

SchemaUpgradeResult upgradeSchema(db::Connection& connection,
                                  const std::function<QString()>& backup) {
    SchemaUpgradeResult result;
    result.from = result.to = schemaVersion(connection);
    if (result.from > SchemaVersion)
        throw db::Error(
            QString::fromUtf8("Il database %1 è stato creato o aggiornato da una versione più "
                              "recente di Trivola (versione %2 del database; questo programma "
                              "conosce fino alla %3). Il database non è stato modificato: usare "
                              "la versione più recente del programma.")
                .arg(connection.database())
                .arg(result.from)
                .arg(SchemaVersion));
    if (result.from == SchemaVersion) return result;
    if (backup) result.backup = backup();
    if (!hasVersionTable(connection)) {
        // the table that holds the version must be there, committed, before a step records
        // its number in it
        db::Transaction tr(connection, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("CREATE TABLE VERSIONE_SCHEMA (VS_VERSIONE INTEGER NOT NULL)"))
            .exec();
        tr.commit();
    }
    for (const Step& step : steps()) {
        if (step.to <= result.to) continue;
        db::Transaction tr(connection, db::TxMode::ReadCommitted);
        try {
            for (const QString& statement : step.statements) db::Query(tr, statement).exec();
            db::Query(tr, QStringLiteral("DELETE FROM VERSIONE_SCHEMA")).exec();
            db::Query record(
                tr, QStringLiteral("INSERT INTO VERSIONE_SCHEMA (VS_VERSIONE) VALUES (:V)"));
            record.setParam(QStringLiteral("V"), step.to);
            record.exec();
            tr.commit();
        } catch (const db::Error& e) {
            tr.rollback();
            throw e.withLead(
                QString::fromUtf8("Aggiornamento del database alla versione %1 (%2) non riuscito: "
                                  "il database resta alla versione %3.")
                    .arg(step.to)
                    .arg(step.what)
                    .arg(result.to));
        }
        result.to = step.to;
    }
    return result;
}

}  // namespace core
