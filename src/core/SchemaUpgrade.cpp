/*
 * Brings a database from the version recorded in it to the one this program works with, by running
 * an ordered list of steps. upgradeSchema() does this when a database is opened: in place on a
 * server or while others are attached, otherwise on a copy that takes the database's name only
 * after it has passed the check against the delivered catalogue. acceptRestoredDatabase() puts a
 * restored file through the same steps and the same check. Both go through runSteps(), which
 * commits each step together with its version number, so the recorded version matches the steps
 * that were completed.
 */
#include "core/SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <vector>

#include "core/SchemaCatalogue.h"
#include "platform/db/Backup.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/ReplaceFile.h"
#include "platform/db/Transaction.h"

namespace core {

namespace {

// One move from version to - 1 to version to. Its statements run in list order inside a single
// transaction.
struct Step {
    int to;
    QString what;  // for the message of a step that fails
    QStringList statements;
};

// Each step takes the version before it to its own. Keep them as they are once released: a
// change is a new step, and db/schema.sql gets it as well (a test compares the two).
const std::vector<Step>& steps() {
    // Ascending order matters, since runSteps() goes through the list once. The triggers of steps
    // 4 and 5 all draw from GEN_CLASSIFICA, so changes to entries, archers and companies, and
    // deletions, share one rising sequence and can be compared. A deleted entry has no row left to
    // stamp, so its number goes on the competition's row in CLASSIFICHE. The update in step 8
    // touches only IS_VERSATO, which the trigger of step 4 does not test, so it does not mark
    // entries as changed. From then on the amount is fixed when an entry becomes paid: a later
    // change of class leaves it, and taking the payment back clears it.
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
        {5,
         QStringLiteral("registrazione dei cambiamenti di nomi e compagnie"),
         {QStringLiteral("ALTER TABLE ARCIERI ADD AR_CAMBIATO BIGINT"),
          QStringLiteral("ALTER TABLE COMPAGNIE ADD CO_CAMBIATO BIGINT"),
          QStringLiteral("CREATE TRIGGER TR_ARCIERI_CAMBIATO FOR ARCIERI ACTIVE BEFORE INSERT OR "
                         "UPDATE POSITION 0 AS\n"
                         "BEGIN\n"
                         "  IF (INSERTING OR\n"
                         "      NEW.AR_COGNOME IS DISTINCT FROM OLD.AR_COGNOME OR\n"
                         "      NEW.AR_NOME IS DISTINCT FROM OLD.AR_NOME OR\n"
                         "      NEW.AR_COMPAGNIA IS DISTINCT FROM OLD.AR_COMPAGNIA) THEN\n"
                         "    NEW.AR_CAMBIATO = GEN_ID(GEN_CLASSIFICA, 1);\n"
                         "END"),
          QStringLiteral("CREATE TRIGGER TR_COMPAGNIE_CAMBIATO FOR COMPAGNIE ACTIVE BEFORE INSERT "
                         "OR UPDATE POSITION 0 AS\n"
                         "BEGIN\n"
                         "  IF (INSERTING OR\n"
                         "      NEW.CO_DESCRI IS DISTINCT FROM OLD.CO_DESCRI) THEN\n"
                         "    NEW.CO_CAMBIATO = GEN_ID(GEN_CLASSIFICA, 1);\n"
                         "END")}},
        {6,
         QStringLiteral("codici delle piazzole e registro dei telefoni"),
         {QStringLiteral("CREATE TABLE PIAZZOLE_CODICI (PC_GARA INTEGER NOT NULL, PC_PIAZZOLA "
                         "INTEGER NOT NULL, PC_CODICE VARCHAR(16) NOT NULL, PC_STATO SMALLINT "
                         "DEFAULT 0 NOT NULL, CONSTRAINT PK_PIAZZOLE_CODICI PRIMARY KEY (PC_GARA, "
                         "PC_PIAZZOLA), CONSTRAINT UQ_PIAZZOLE_CODICI UNIQUE (PC_GARA, PC_CODICE), "
                         "CONSTRAINT FK_PIAZZOLE_CODICI_GARE FOREIGN KEY (PC_GARA) REFERENCES GARE "
                         "(GA_ID) ON DELETE CASCADE)"),
          QStringLiteral("CREATE TABLE GARE_TELEFONI (GT_GARA INTEGER NOT NULL, GT_DIRETTI "
                         "SMALLINT DEFAULT 0 NOT NULL, CONSTRAINT PK_GARE_TELEFONI PRIMARY KEY "
                         "(GT_GARA), CONSTRAINT FK_GARE_TELEFONI_GARE FOREIGN KEY (GT_GARA) "
                         "REFERENCES GARE (GA_ID) ON DELETE CASCADE)"),
          QStringLiteral("CREATE GENERATOR GEN_TELEFONI_REGISTRO"),
          QStringLiteral("CREATE TABLE TELEFONI_REGISTRO (TR_ID BIGINT NOT NULL, TR_GARA INTEGER "
                         "NOT NULL, TR_PIAZZOLA INTEGER, TR_TESSERA INTEGER, TR_INDIRIZZO "
                         "VARCHAR(64), TR_ORA TIMESTAMP NOT NULL, TR_ESITO VARCHAR(60), TR_PRIMA "
                         "VARCHAR(80), TR_DOPO VARCHAR(80), CONSTRAINT PK_TELEFONI_REGISTRO "
                         "PRIMARY KEY (TR_ID), CONSTRAINT FK_TELEFONI_REGISTRO_GARE FOREIGN KEY "
                         "(TR_GARA) REFERENCES GARE (GA_ID) ON DELETE CASCADE)")}},
        {7,
         QStringLiteral("quote versate, ricevute e classifica per compagnie"),
         {QStringLiteral("ALTER TABLE ISCRITTI ADD IS_VERSATO NUMERIC(18,2)"),
          QStringLiteral("ALTER TABLE ISCRITTI ADD IS_RICEVUTA INTEGER"),
          QStringLiteral("ALTER TABLE GARE ADD GA_MIGLIORI_COMP SMALLINT DEFAULT 3"),
          QStringLiteral("CREATE TABLE RICEVUTE (RI_GARA INTEGER NOT NULL, RI_NUMERO INTEGER NOT "
                         "NULL, RI_COMPAGNIA VARCHAR(6) NOT NULL, RI_DATA TIMESTAMP NOT NULL, "
                         "RI_TOTALE NUMERIC(18,2) NOT NULL, CONSTRAINT PK_RICEVUTE PRIMARY KEY "
                         "(RI_GARA, RI_NUMERO), CONSTRAINT FK_RICEVUTE_GARE FOREIGN KEY (RI_GARA) "
                         "REFERENCES GARE (GA_ID) ON DELETE CASCADE)")}},
        // apart from the columns it needs: the engine lets a column be used once it is committed
        {8,
         QStringLiteral("registrazione delle quote versate"),
         {// entries paid before: what their class costs now is the best there is to go on
          QStringLiteral("UPDATE ISCRITTI I SET IS_VERSATO = COALESCE((SELECT QG_QUOTA FROM "
                         "QUOTEGARA WHERE QG_GARA = I.IS_IDGARA AND QG_CLASSE = I.IS_CLASSE), 0) "
                         "WHERE IS_PAGATO = 1"),
          QStringLiteral("CREATE TRIGGER TR_ISCRITTI_VERSATO FOR ISCRITTI ACTIVE BEFORE INSERT OR "
                         "UPDATE POSITION 1 AS\n"
                         "BEGIN\n"
                         "  IF (NEW.IS_PAGATO = 1) THEN\n"
                         "  BEGIN\n"
                         "    IF ((INSERTING AND NEW.IS_VERSATO IS NULL) OR\n"
                         "        (UPDATING AND OLD.IS_PAGATO IS DISTINCT FROM 1)) THEN\n"
                         "      NEW.IS_VERSATO = COALESCE((SELECT QG_QUOTA FROM QUOTEGARA\n"
                         "                                  WHERE QG_GARA = NEW.IS_IDGARA AND "
                         "QG_CLASSE = NEW.IS_CLASSE), 0);\n"
                         "  END\n"
                         "  ELSE\n"
                         "    NEW.IS_VERSATO = NULL;\n"
                         "END")}},
    };
    // The last number here and SchemaVersion must move together. With the constant raised alone,
    // every opening would start the upgrade again; with a step added alone, databases already at
    // SchemaVersion would never get it.
    return all;
}

// Asks the engine's catalogue, because a select on a table that does not exist would fail instead
// of answering no.
bool hasVersionTable(db::Connection& connection) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = "
                                   "'VERSIONE_SCHEMA'"));
    return q.scalar().toLongLong() > 0;
}

}  // namespace

// A database without the table, or with an empty one, counts as version 1, the version before the
// first step. The connection must be open.
int schemaVersion(db::Connection& connection) {
    if (!hasVersionTable(connection)) return 1;
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select max(VS_VERSIONE) from VERSIONE_SCHEMA"));
    const QVariant version = q.scalar();
    return version.isNull() ? 1 : version.toInt();
}

// The name is the whole file name plus a suffix, so the copy lies in the database's own folder:
// gare.fdb gives gare.fdb.upgrading. Staying on the same volume lets the copy take the database's
// place by a rename.
QString upgradingName(const QString& database) {
    return database + QStringLiteral(".upgrading");
}

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Runs the steps from version `from` on the open connection; answers the version reached.
// kept: the version the database is said to stay at when a step fails.
int runSteps(db::Connection& connection, int from, int kept, const UpgradeProbe& probe) {
    if (!hasVersionTable(connection)) {
        // the table that holds the version must be there, committed, before a step records
        // its number in it
        db::Transaction tr(connection, db::TxMode::ReadCommitted);
        db::Query(tr, QStringLiteral("CREATE TABLE VERSIONE_SCHEMA (VS_VERSIONE INTEGER NOT NULL)"))
            .exec();
        tr.commit();
    }
    // Follows the last committed step, both for the answer and for the message when a later step
    // fails.
    int reached = from;
    for (const Step& step : steps()) {
        // From version 5, steps 2 to 5 are passed over and 6, 7 and 8 run.
        if (step.to <= reached) continue;
        // A transaction for each step: Firebird makes schema changes final at commit, so a failed
        // step leaves nothing behind, and the next step can use the columns of this one. Step 8
        // fills a column that step 7 adds.
        db::Transaction tr(connection, db::TxMode::ReadCommitted);
        try {
            int n = 0;
            for (const QString& statement : step.statements) {
                // The probe is told the step and the index of the statement about to run, from 0;
                // after the commit it is called once more with -1. What it throws stops the
                // upgrade at that point.
                if (probe) probe(step.to, n++);
                db::Query(tr, statement).exec();
            }
            // The old number is replaced within the step's own transaction, so the table holds one
            // row and cannot name a step that was rolled back.
            db::Query(tr, QStringLiteral("DELETE FROM VERSIONE_SCHEMA")).exec();
            db::Query record(
                tr, QStringLiteral("INSERT INTO VERSIONE_SCHEMA (VS_VERSIONE) VALUES (:V)"));
            record.setParam(QStringLiteral("V"), step.to);
            record.exec();
            tr.commit();
            if (probe) probe(step.to, -1);
        } catch (const db::Error& e) {
            // An error may also arrive after the commit, from the probe, when there is no
            // transaction left to roll back.
            if (tr.isActive()) tr.rollback();
            // From version 5 with step 7 failing: in place (kept is -1) the message says 6,
            // because step 6 is committed; on a copy (kept is 5) it says 5, because the database
            // itself was not touched.
            throw e.withLead(
                QString::fromUtf8("Aggiornamento del database alla versione %1 (%2) non riuscito: "
                                  "il database resta alla versione %3.")
                    .arg(step.to)
                    .arg(step.what)
                    .arg(kept < 0 ? reached : kept));
        }
        reached = step.to;
    }
    return reached;
}

// Leaves out this connection and the engine's own background attachments, which the system flag
// marks; a missing flag counts as an ordinary attachment. Without that filter the engine's workers
// could make a database look shared.
bool othersAttached(db::Connection& connection) {
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    db::Query q(tr, QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID "
                                   "<> CURRENT_CONNECTION and coalesce(MON$SYSTEM_FLAG, 0) = 0"));
    return q.scalar().toLongLong() > 0;
}

// The result is ignored: a missing file is the usual case, and the one caller that needs the file
// gone checks for it afterwards.
void removeFile(const QString& path) {
    QFile::remove(path);
}

}  // namespace

// Expects an open connection and returns it open on the same database name, now with the upgraded
// content. If the copy cannot be made the connection is opened again before the throw; if a step,
// the check or the final swap fails, the caller gets it back closed, under the original name. The
// checks come first because a foreign database has no version table either: it would pass for
// version 1 and be altered.
SchemaUpgradeResult upgradeSchema(db::Connection& connection,
                                  const std::function<QString()>& backup,
                                  const UpgradeProbe& probe) {
    SchemaUpgradeResult result;
    const QString database = connection.database();
    if (!isTrivolaDatabase(connection))
        throw db::Error(
            QString::fromUtf8("Il file %1 è un database Firebird, ma non di Trivola: mancano le "
                              "sue tabelle (arcieri, compagnie, gare, iscritti…). Non è stato "
                              "modificato: indicare il database di Trivola.")
                .arg(shown(database)));
    // Both are set so that the early return below reports an unchanged version.
    result.from = result.to = schemaVersion(connection);
    if (result.from > SchemaVersion)
        throw db::Error(
            QString::fromUtf8("Il database %1 è stato creato o aggiornato da una versione più "
                              "recente di Trivola (versione %2 del database; questo programma "
                              "conosce fino alla %3). Il database non è stato modificato: usare "
                              "la versione più recente del programma.")
                .arg(database)
                .arg(result.from)
                .arg(SchemaVersion));
    if (result.from == SchemaVersion) return result;
    // Taken while the connection is still open and before anything is changed; if it throws, the
    // upgrade does not start.
    if (backup) result.backup = backup();

    // A file another attachment of this process still has open cannot be swapped under it:
    // that one is upgraded where it is, as on a server.
    if (db::Backup::isRemote(database) || othersAttached(connection)) {
        // Here the steps work on the live database, so those committed before a failure stay, and
        // -1 makes the message name the version really reached.
        result.to = runSteps(connection, result.from, -1, probe);
        return result;
    }

    // The copy is upgraded and checked; the database keeps its name and content until the one
    // rename that puts the upgraded copy there.
    const QString copy = upgradingName(database);
    // The file must be closed before it is copied: a copy taken while the engine still writes
    // pages could be inconsistent.
    connection.close();
    // Closes first, as the connection may have the copy open, and an open file cannot be deleted
    // on Windows.
    const auto backToOriginal = [&] {
        connection.close();
        connection.setDatabase(database);
        removeFile(copy);
    };
    // A copy left by an interrupted run would make QFile::copy() fail, since it does not
    // overwrite.
    removeFile(copy);
    // A copy still there after the removal could not be deleted, and counts as a failure like a
    // failed copy.
    if (QFileInfo::exists(copy) || !QFile::copy(database, copy)) {
        // A copy that broke off, on a full disk for instance, may have left part of a file.
        removeFile(copy);
        connection.open();
        throw db::Error(
            QString::fromUtf8("Impossibile preparare la copia %1 per l'aggiornamento del "
                              "database (disco pieno o cartella non scrivibile?). Il database "
                              "non è stato modificato.")
                .arg(shown(copy)));
    }
    // Whatever is thrown in here, by the probe as well, ends in the handler that drops the copy;
    // the original has not been opened since it was copied.
    try {
        connection.setDatabase(copy);
        connection.open();
        result.to = runSteps(connection, result.from, result.from, probe);
        // Steps that ran without error do not prove the database whole: it may have lacked an
        // index or a key before. The message names at most five of the missing objects.
        if (const QStringList missing = missingSchemaObjects(connection); !missing.isEmpty())
            throw db::Error(QString::fromUtf8("Il database aggiornato non è completo (manca: "
                                              "%1). Il database non è stato modificato.")
                                .arg(missing.mid(0, 5).join(QStringLiteral("; "))));
        // The copy must be complete on disk and released by the engine before it is renamed.
        connection.close();
    } catch (...) {
        backToOriginal();
        throw;
    }
    // Set before the swap, so that the connection points at the database's own name whether the
    // swap works or not.
    connection.setDatabase(database);
    // An empty answer means success; otherwise it is the reason, which goes into the message.
    if (const QString failure = db::replaceFile(copy, database); !failure.isEmpty()) {
        removeFile(copy);
        throw db::Error(QString::fromUtf8("Impossibile mettere il database aggiornato al posto "
                                          "di %1 (%2). Il database non è stato modificato.")
                            .arg(shown(database), failure));
    }
    connection.open();
    return result;
}

// Accepts the restored file by returning and refuses it by throwing. restored is the file that is
// opened and, if old, upgraded; file is only the name shown to the user in the messages.
void acceptRestoredDatabase(const QString& restored, const QString& file) {
    db::Connection c;
    c.setDatabase(restored);
    c.open();
    if (!isTrivolaDatabase(c))
        throw db::Error(QString::fromUtf8("La copia %1 non è di un database di Trivola: mancano "
                                          "le sue tabelle (arcieri, compagnie, gare, iscritti…).")
                            .arg(shown(file)));
    // Read before any step runs: a newer copy has to be refused untouched, as this program has no
    // steps for it.
    const int version = schemaVersion(c);
    if (version > SchemaVersion)
        throw db::Error(QString::fromUtf8("La copia %1 è di una versione più recente di Trivola "
                                          "(versione %2 del database; questo programma conosce "
                                          "fino alla %3): usare la versione più recente del "
                                          "programma.")
                            .arg(shown(file))
                            .arg(version)
                            .arg(SchemaVersion));
    // an older copy is brought up to date here, on the new file, as opening would do
    if (version < SchemaVersion) runSteps(c, version, version, {});
    // Checked after the steps, because the delivered catalogue describes the current version: an
    // older copy would otherwise seem to lack what later steps add. With 7 objects missing the
    // message says 7, names the first five and ends with an ellipsis.
    if (const QStringList missing = missingSchemaObjects(c); !missing.isEmpty())
        throw db::Error(QString::fromUtf8("La copia %1 è incompleta: del database mancano %2 "
                                          "elementi (%3%4).")
                            .arg(shown(file))
                            .arg(missing.size())
                            .arg(missing.mid(0, 5).join(QStringLiteral("; ")),
                                 missing.size() > 5 ? QStringLiteral("…") : QString()));
    // Releases the file, so that the caller can move or open it.
    c.close();
}

}  // namespace core
