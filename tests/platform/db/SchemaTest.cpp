/*
 * Checks a newly created database against the data model the program relies on. The first tests
 * read the engine's system tables and compare columns, keys, generators and settings with lists
 * written here; the next ones read the seeded rows. The rest write rows to see the constraints at
 * work: unique pairs, a default, deletion together with the competition, and two windows saving at
 * once. The fixture's tests share its helpers and one transaction, over a database made anew for
 * each. The last test needs no database and checks that creation spares an existing file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "CreateDatabase.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDatabase.h"

namespace {

// Every column of the data model with its type and nullability.
const char* const kColumns[] = {
    "ARCIERI.AR_TESSERA INTEGER NOT NULL",
    "ARCIERI.AR_COGNOME VARCHAR(100)",
    "ARCIERI.AR_NOME VARCHAR(100)",
    "ARCIERI.AR_COMPAGNIA VARCHAR(6)",
    "ARCIERI.AR_CC SMALLINT",
    "ARCIERI.AR_NCC INTEGER",
    "ARCIERI.AR_DATACC DATE",
    "ARCIERI.AR_CS SMALLINT NOT NULL",
    "ARCIERI.AR_NCS INTEGER",
    "ARCIERI.AR_DATACS DATE",
    "ARCIERI.AR_IS INTEGER",
    "ARCIERI.AR_NIS INTEGER",
    "ARCIERI.AR_DATAIS DATE",
    "ARCIERI.AR_MODIF SMALLINT",
    "ARCIERI.AR_LASTCLA VARCHAR(3)",
    "ARCIERI.AR_LASTCAT VARCHAR(3)",
    "ARCIERI.AR_INSERT SMALLINT NOT NULL",
    "ARCIERI.AR_UPDATED SMALLINT",
    "ARCIERI.AR_TIPOTESS VARCHAR(20)",
    "ARCIERI.AR_CAMBIATO BIGINT",

    "COMPAGNIE.CO_SIGLA VARCHAR(6) NOT NULL",
    "COMPAGNIE.CO_DESCRI VARCHAR(100)",
    "COMPAGNIE.CO_COGNOME VARCHAR(100)",
    "COMPAGNIE.CO_NOME VARCHAR(100)",
    "COMPAGNIE.CO_INDIRI VARCHAR(100)",
    "COMPAGNIE.CO_CITTA VARCHAR(50)",
    "COMPAGNIE.CO_CAP VARCHAR(5)",
    "COMPAGNIE.CO_TEL VARCHAR(20)",
    "COMPAGNIE.CO_FAX VARCHAR(20)",
    "COMPAGNIE.CO_TIPO VARCHAR(10)",
    "COMPAGNIE.CO_AFFIL DATE",
    "COMPAGNIE.CO_CAMPO VARCHAR(200)",
    "COMPAGNIE.CO_PALESTRA VARCHAR(200)",
    "COMPAGNIE.CO_CORSI SMALLINT",
    "COMPAGNIE.CO_EMAIL VARCHAR(30)",
    "COMPAGNIE.CO_URL VARCHAR(255)",
    "COMPAGNIE.CO_MODIF SMALLINT",
    "COMPAGNIE.CO_CAMBIATO BIGINT",

    "GARE.GA_ID INTEGER NOT NULL",
    "GARE.GA_DESCRI VARCHAR(100)",
    "GARE.GA_DATA DATE",
    "GARE.GA_LUOGO VARCHAR(100)",
    "GARE.GA_TIPO INTEGER",
    "GARE.GA_NUMPIAZZ INTEGER",
    "GARE.GA_NOTE TEXT BLOB",
    "GARE.GA_NUMMAX SMALLINT",
    "GARE.GA_NUMMIN SMALLINT",
    "GARE.GA_POSTI INTEGER",
    "GARE.GA_TERMINATA SMALLINT",
    "GARE.GA_CAPICACCIA TEXT BLOB",
    "GARE.GA_USAFRECCE SMALLINT NOT NULL",
    "GARE.GA_USA_SPEC_1 SMALLINT NOT NULL",
    "GARE.GA_NOME_SPEC_1 VARCHAR(100)",
    "GARE.GA_USA_SPEC_2 SMALLINT NOT NULL",
    "GARE.GA_NOME_SPEC_2 VARCHAR(100)",
    "GARE.GA_MIGLIORI_COMP SMALLINT",

    "ISCRITTI.IS_ID INTEGER NOT NULL",
    "ISCRITTI.IS_ORD DOUBLE PRECISION",
    "ISCRITTI.IS_IDGARA INTEGER",
    "ISCRITTI.IS_TESSERA INTEGER",
    "ISCRITTI.IS_CLASSE VARCHAR(3)",
    "ISCRITTI.IS_CATEG VARCHAR(3)",
    "ISCRITTI.IS_AGGREGATO INTEGER",
    "ISCRITTI.IS_PIAZZOLA INTEGER",
    "ISCRITTI.IS_PAGATO SMALLINT NOT NULL",
    "ISCRITTI.IS_CONFERMATO SMALLINT NOT NULL",
    "ISCRITTI.IS_INATTESA SMALLINT NOT NULL",
    "ISCRITTI.IS_PUNTI INTEGER",
    "ISCRITTI.IS_SPOT INTEGER",
    "ISCRITTI.IS_SUPER INTEGER",
    "ISCRITTI.IS_BERSAGLI INTEGER",
    "ISCRITTI.IS_CLASSIF INTEGER",
    "ISCRITTI.IS_NOTE TEXT BLOB",
    "ISCRITTI.IS_CAPOSQ SMALLINT NOT NULL",
    "ISCRITTI.IS_PRIORITA INTEGER",
    "ISCRITTI.IS_SPEC_1 INTEGER",
    "ISCRITTI.IS_CLASSIF_1 INTEGER",
    "ISCRITTI.IS_SPEC_2 INTEGER",
    "ISCRITTI.IS_CLASSIF_2 INTEGER",
    "ISCRITTI.IS_ASSENTE SMALLINT NOT NULL",
    "ISCRITTI.IS_MODIF BIGINT",
    "ISCRITTI.IS_VERSATO NUMERIC(18,2)",
    "ISCRITTI.IS_RICEVUTA INTEGER",

    "PRENOTAZIONI.PR_ID INTEGER NOT NULL",
    "PRENOTAZIONI.PR_GARA INTEGER",
    "PRENOTAZIONI.PR_SIGLA VARCHAR(6)",
    "PRENOTAZIONI.PR_QTA INTEGER",
    "PRENOTAZIONI.PR_INATTESA SMALLINT",
    "PRENOTAZIONI.PR_PRIORITA INTEGER",

    "QUOTEGARA.QG_ID INTEGER NOT NULL",
    "QUOTEGARA.QG_GARA INTEGER",
    "QUOTEGARA.QG_CLASSE VARCHAR(3)",
    "QUOTEGARA.QG_QUOTA NUMERIC(18,2)",

    "TIPIGARA.TG_ID INTEGER NOT NULL",
    "TIPIGARA.TG_TIPO VARCHAR(30)",
    "TIPIGARA.TG_NUMPIAZZ INTEGER",
    "TIPIGARA.TG_CANDELETE SMALLINT",

    "CLASSI.CL_COD VARCHAR(3) NOT NULL",
    "CLASSI.CL_CLASSE VARCHAR(30)",

    "CATEGORIE.CA_COD VARCHAR(3) NOT NULL",
    "CATEGORIE.CA_CLASS VARCHAR(30)",
    "CATEGORIE.CA_ORDINE SMALLINT",

    "IMPOSTAZIONI.IM_ID INTEGER NOT NULL",
    "IMPOSTAZIONI.IM_COMPAGNIA VARCHAR(200)",
    "IMPOSTAZIONI.IM_LOGO BYTE BLOB",
    "IMPOSTAZIONI.IM_MINNUM INTEGER",
    "IMPOSTAZIONI.IM_MAXNUM INTEGER",
    "IMPOSTAZIONI.IM_CODCOMP VARCHAR(6)",

    "VERSIONE_SCHEMA.VS_VERSIONE INTEGER NOT NULL",

    "CLASSIFICHE.CF_GARA INTEGER NOT NULL",
    "CLASSIFICHE.CF_PREPARATA BIGINT",
    "CLASSIFICHE.CF_CANCELLATO BIGINT",

    "PIAZZOLE_CODICI.PC_GARA INTEGER NOT NULL",
    "PIAZZOLE_CODICI.PC_PIAZZOLA INTEGER NOT NULL",
    "PIAZZOLE_CODICI.PC_CODICE VARCHAR(16) NOT NULL",
    "PIAZZOLE_CODICI.PC_STATO SMALLINT NOT NULL",
    "GARE_TELEFONI.GT_GARA INTEGER NOT NULL",
    "GARE_TELEFONI.GT_DIRETTI SMALLINT NOT NULL",
    "TELEFONI_REGISTRO.TR_ID BIGINT NOT NULL",
    "TELEFONI_REGISTRO.TR_GARA INTEGER NOT NULL",
    "TELEFONI_REGISTRO.TR_PIAZZOLA INTEGER",
    "TELEFONI_REGISTRO.TR_TESSERA INTEGER",
    "TELEFONI_REGISTRO.TR_INDIRIZZO VARCHAR(64)",
    "TELEFONI_REGISTRO.TR_ORA TIMESTAMP NOT NULL",
    "TELEFONI_REGISTRO.TR_ESITO VARCHAR(60)",
    "TELEFONI_REGISTRO.TR_PRIMA VARCHAR(80)",
    "TELEFONI_REGISTRO.TR_DOPO VARCHAR(80)",
    "RICEVUTE.RI_GARA INTEGER NOT NULL",
    "RICEVUTE.RI_NUMERO INTEGER NOT NULL",
    "RICEVUTE.RI_COMPAGNIA VARCHAR(6) NOT NULL",
    "RICEVUTE.RI_DATA TIMESTAMP NOT NULL",
    "RICEVUTE.RI_TOTALE NUMERIC(18,2) NOT NULL",
};

// The helpers all run in tr, so a test sees its own rows without committing. Only the test with
// two windows commits, because its other transactions must see the competition.
class SchemaTest : public ::testing::Test {
  protected:
    // Returns the first column of each row, in the order the engine gives. The trimming matters
    // for system names, which are stored in fixed width and padded with blanks.
    QStringList column(const QString& sql) {
        db::Query q(tr, sql);
        QStringList out;
        for (q.open(); !q.eof(); q.next()) out << q.value(0).toString().trimmed();
        return out;
    }
    // A null or a text that is no number also comes out as 0, so a check against 0 is conclusive
    // only where the query cannot give null, as with a count.
    qint64 scalar(const QString& sql) { return db::Query(tr, sql).scalar().toLongLong(); }
    void exec(const QString& sql) { db::Query(tr, sql).exec(); }

    // Declared before tr, whose initializer takes the connection from it, and so destroyed after
    // it.
    TestDatabase database;
    db::Transaction tr{database.connection(), db::TxMode::ReadCommitted};
};

// Compares the columns as sets of texts, so the order of kColumns does not matter. A change of the
// schema has to be entered there in the exact spelling this query produces.
TEST_F(SchemaTest, EveryColumnHasItsTypeAndNullability) {
    // Builds one line of kColumns for each column. IS_VERSATO, for instance, has type 16, subtype
    // 1, precision 18 and scale -2, as scales are stored negative, and becomes NUMERIC(18,2). NOT
    // NULL may be set on the column or on the domain behind it, hence both flags. A type the case
    // does not know comes out as TYPE and its number, which matches no expected line and so is
    // reported.
    const QStringList actual = column(QStringLiteral(
        "select trim(rf.rdb$relation_name) || '.' || trim(rf.rdb$field_name) || ' ' ||"
        " case f.rdb$field_type"
        "  when 7 then 'SMALLINT' when 8 then 'INTEGER' when 12 then 'DATE'"
        "  when 27 then 'DOUBLE PRECISION' when 35 then 'TIMESTAMP'"
        "  when 37 then 'VARCHAR(' || f.rdb$character_length || ')'"
        "  when 261 then iif(f.rdb$field_sub_type = 1, 'TEXT BLOB', 'BYTE BLOB')"
        "  when 16 then iif(f.rdb$field_sub_type = 1, 'NUMERIC(' || f.rdb$field_precision || ','"
        "   || (-f.rdb$field_scale) || ')', 'BIGINT')"
        "  else 'TYPE ' || f.rdb$field_type end ||"
        " iif(coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0) = 1, ' NOT NULL', '')"
        " from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
        " join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name"
        " where coalesce(r.rdb$system_flag, 0) = 0"));
    // Both differences are reported. A column whose type changed appears twice, once as missing
    // with the expected type and once as not in the data model with the type it has.
    QSet<QString> expected;
    for (const char* c : kColumns) expected << QString::fromLatin1(c);
    const QSet<QString> got(actual.begin(), actual.end());
    for (const QString& c : expected - got)
        ADD_FAILURE() << "missing or different: " << c.toStdString();
    for (const QString& c : got - expected)
        ADD_FAILURE() << "not in the data model: " << c.toStdString();
}

// These lists are compared whole, so a generator or key that is added, dropped or renamed makes
// the test fail until the list here follows.
TEST_F(SchemaTest, KeysGeneratorsAndDatabaseSettings) {
    QStringList gens = column(QStringLiteral(
        "select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag,0)=0"));
    // The query has no order by, so the names are sorted before they meet the alphabetical list.
    gens.sort();
    EXPECT_EQ(gens, (QStringList{"GEN_CLASSIFICA", "GEN_GARE_ID", "GEN_ISCRITTI_ID",
                                 "GEN_PRENOTAZIONI_ID", "GEN_QUOTEGARA_ID", "GEN_TELEFONI_REGISTRO",
                                 "GEN_TIPIGARA_ID"}));

    // primary key of every table, and the two unique pairs
    QStringList keys = column(QStringLiteral(
        "select trim(rc.rdb$relation_name) || ' ' || trim(rc.rdb$constraint_type) || ' ' ||"
        " list(trim(s.rdb$field_name), ',')"
        " from rdb$relation_constraints rc join rdb$index_segments s on s.rdb$index_name = "
        "rc.rdb$index_name"
        " join rdb$relations r on r.rdb$relation_name = rc.rdb$relation_name"
        " where coalesce(r.rdb$system_flag, 0) = 0 and rc.rdb$constraint_type in ('PRIMARY KEY', "
        "'UNIQUE')"
        " group by rc.rdb$relation_name, rc.rdb$constraint_type, rc.rdb$constraint_name"));
    // Only the last part holds the fields, as the words PRIMARY KEY contain a blank themselves. A
    // line ending in PC_GARA,PC_CODICE is split at the comma, sorted and joined again as
    // PC_CODICE,PC_GARA.
    for (QString& k : keys) {  // list() does not promise an order
        QStringList parts = k.split(u' ');
        QStringList fields = parts.takeLast().split(u',');
        fields.sort();
        k = parts.join(u' ') + u' ' + fields.join(u',');
    }
    keys.sort();
    // The fields of a key stand here in alphabetical order, which is not necessarily their order
    // in the index.
    EXPECT_EQ(keys,
              (QStringList{"ARCIERI PRIMARY KEY AR_TESSERA", "CATEGORIE PRIMARY KEY CA_COD",
                           "CLASSI PRIMARY KEY CL_COD", "CLASSIFICHE PRIMARY KEY CF_GARA", "COMPAGNIE PRIMARY KEY CO_SIGLA",
                           "GARE PRIMARY KEY GA_ID", "GARE_TELEFONI PRIMARY KEY GT_GARA",
                           "IMPOSTAZIONI PRIMARY KEY IM_ID",
                           "ISCRITTI PRIMARY KEY IS_ID",
                           "PIAZZOLE_CODICI PRIMARY KEY PC_GARA,PC_PIAZZOLA",
                           "PIAZZOLE_CODICI UNIQUE PC_CODICE,PC_GARA",
                           "PRENOTAZIONI PRIMARY KEY PR_ID",
                           "PRENOTAZIONI UNIQUE PR_GARA,PR_SIGLA", "QUOTEGARA PRIMARY KEY QG_ID",
                           "QUOTEGARA UNIQUE QG_CLASSE,QG_GARA", "RICEVUTE PRIMARY KEY RI_GARA,RI_NUMERO",
                           "TELEFONI_REGISTRO PRIMARY KEY TR_ID", "TIPIGARA PRIMARY KEY TG_ID"}));

    // Dialect 3 is the one in which DATE holds a day without a time and BIGINT is fully available,
    // as the columns above need.
    EXPECT_EQ(scalar(QStringLiteral("select mon$sql_dialect from mon$database")), 3);
    // A database made without a character set may have null here, which means the same as NONE.
    EXPECT_EQ(
        column(QStringLiteral("select coalesce(rdb$character_set_name, 'NONE') from rdb$database")),
        QStringList{QStringLiteral("NONE")});
}

// Reads the rows that creation itself puts in, before any test adds its own. Drawing a generator
// value at the end changes the generator for good, even on rollback, which does no harm in a
// database used by this test alone.
TEST_F(SchemaTest, SeedHoldsWhatTheProgramCountsOn) {
    // CL_COD is the primary key, so no code can be counted twice and 4 means that all four are
    // there.
    EXPECT_EQ(scalar(QStringLiteral(
                  "select count(*) from CLASSI where CL_COD in ('CUM','CUF','SCM','SCF')")),
              4);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CATEGORIE where CA_ORDINE is null")), 0);
    // Without this the check above would also pass on an empty table.
    EXPECT_GT(scalar(QStringLiteral("select count(*) from CATEGORIE")), 0);
    // The whole result is compared, so exactly one type may have 28 places and no deletion mark.
    EXPECT_EQ(column(QStringLiteral(
                  "select TG_TIPO from TIPIGARA where TG_CANDELETE=0 and TG_NUMPIAZZ=28")),
              QStringList{QStringLiteral("Battuta di caccia")});
    // Comparing the list also proves that there is a single row of settings, with id 1 and the
    // limits 4 and 6.
    EXPECT_EQ(column(QStringLiteral(
                  "select IM_ID || ' ' || IM_MINNUM || ' ' || IM_MAXNUM from IMPOSTAZIONI")),
              QStringList{QStringLiteral("1 4 6")});
    // the next type the user makes follows the seeded ones
    EXPECT_GT(db::nextValue(tr, QStringLiteral("GEN_TIPIGARA_ID")),
              scalar(QStringLiteral("select max(TG_ID) from TIPIGARA")));
}

// The second insert of each pair has a new id, so the primary key cannot be what refuses it; only
// the unique pair can.
TEST_F(SchemaTest, UniquePairsAndAbsentDefault) {
    // The reservation and the fee below refer to this competition. It names just the id and the
    // columns that must have a value.
    exec(QStringLiteral(
        "insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1,0,0,0)"));
    exec(QStringLiteral("insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA) values (1, 1, 'A')"));
    // FAIL returns from the test when the insert goes through; the catch block is reached only by
    // the error the engine raises. A failed statement undoes only itself, so tr goes on serving
    // the inserts that follow.
    try {
        exec(QStringLiteral(
            "insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA) values (2, 1, 'A')"));
        FAIL() << "a second reservation of a company was accepted";
    } catch (const db::Error& e) {
        // The type of the error is not enough, since a missing value or a broken reference would
        // raise db::Error as well.
        EXPECT_TRUE(e.isKeyViolation()) << e.what();
    }
    exec(QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE) values (1, 1, 'CAM')"));
    try {
        exec(QStringLiteral(
            "insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE) values (2, 1, 'CAM')"));
        FAIL() << "a second fee of a class was accepted";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isKeyViolation()) << e.what();
    }
    // the entrant import names no IS_ASSENTE
    exec(QStringLiteral(
        "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, IS_CONFERMATO,"
        " IS_INATTESA, IS_CAPOSQ) values (1, 1, 99, 0, 0, 0, 0)"));
    // IS_ASSENTE is NOT NULL, so the insert could succeed only through a default. The query needs
    // no where clause, as this is the only entry in the table.
    EXPECT_EQ(scalar(QStringLiteral("select IS_ASSENTE from ISCRITTI")), 0);
}

// Two competitions get the same kinds of rows, so that after deleting one the test can tell its
// rows from those that must stay.
TEST_F(SchemaTest, DeletingACompetitionTakesItsRowsAndNothingElse) {
    exec(QStringLiteral(
        "insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1,0,0,0)"));
    exec(QStringLiteral(
        "insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (2,0,0,0)"));
    // The number of the competition also serves as the id of its rows, which keeps the primary
    // keys distinct. Card, company and class are the same in both, as the unique pairs include the
    // competition.
    for (int g : {1, 2}) {
        exec(QStringLiteral("insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO,"
                            " IS_CONFERMATO, IS_INATTESA, IS_CAPOSQ) values (%1, %1, 5, 0,0,0,0)")
                 .arg(g));
        exec(QStringLiteral(
                 "insert into PRENOTAZIONI (PR_ID, PR_GARA, PR_SIGLA) values (%1, %1, 'A')")
                 .arg(g));
        exec(QStringLiteral(
                 "insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE) values (%1, %1, 'CAM')")
                 .arg(g));
    }
    // an entry keeps the card of an archer who does not exist (no key on card numbers)
    exec(QStringLiteral("delete from GARE where GA_ID=1"));
    // One row must be left in each table. Two would mean that the deletion left the rows of
    // competition 1 behind, none that it took those of competition 2 as well.
    for (const char* t : {"ISCRITTI", "PRENOTAZIONI", "QUOTEGARA"})
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(t))), 1)
            << t;
}

// An entry refers to its competition, so saving it makes the engine look at a GARE row that
// another transaction has changed and not yet committed. The change leaves the key GA_ID alone,
// and that is why the two can go on side by side.
TEST_F(SchemaTest, EnteringAnArcherWhileTheCompetitionIsBeingEditedDoesNotConflict) {
    exec(QStringLiteral(
        "insert into GARE (GA_ID, GA_USAFRECCE, GA_USA_SPEC_1, GA_USA_SPEC_2) values (1,0,0,0)"));
    // Until this commit the competition exists only for tr: the update below would find no row,
    // and the insert no competition to refer to.
    tr.commit();
    // the competition window holds a posted change while the entry window saves an entry
    db::Transaction trGara(database.connection(), db::TxMode::ReadCommitted);
    db::Transaction trIscritti(database.connection(), db::TxMode::ReadCommitted);
    // The update is executed and left uncommitted on purpose. Committing it before the insert
    // would remove the situation under test.
    db::Query(trGara, QStringLiteral("update GARE set GA_DESCRI='x' where GA_ID=1")).exec();
    // Only the statement is tried, since a conflict over the competition's row would show up
    // there; neither transaction is committed.
    EXPECT_NO_THROW(
        db::Query(
            trIscritti,
            QStringLiteral(
                "insert into ISCRITTI (IS_ID, IS_IDGARA, IS_TESSERA, IS_PAGATO, IS_CONFERMATO,"
                " IS_INATTESA, IS_CAPOSQ) values (1, 1, 5, 0,0,0,0)"))
            .exec());
}

// The file is no database at all, so the refusal must depend on its being there and not on what it
// holds.
TEST(CreateDatabase, RefusesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.fdb"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("club data");
    // Closing writes out the buffered bytes, so the file has its content when createDatabase meets
    // it, and the same object can be opened again for reading.
    f.close();
    EXPECT_THROW(createdb::createDatabase(path), db::Error);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An error alone would not do: the file could have been emptied before the refusal, so its
    // bytes are read back.
    EXPECT_EQ(f.readAll(), QByteArray("club data"));
}

}  // namespace
