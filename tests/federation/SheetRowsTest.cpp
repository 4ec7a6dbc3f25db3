// What a register pass spends on a sheet is what its rows hold: empty rows cost and say nothing,
// a row repeated costs one, a long value is cut and said once, a sheet of more rows than the
// register can hold or of rows that mostly fail is refused with one message, and "Interrompi"
// leaves the register as it was.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "federation/CompanyRegisterUpdate.h"
#include "federation/ProgressWindow.h"
#include "platform/dataset/Errors.h"
#include "platform/db/Query.h"
#include "platform/db/Connection.h"
#include "support/ScriptedPrompter.h"
#include "support/SheetMaker.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"
#include "support/shapes/SheetShapes.h"

namespace {

using federation::ArcherRegisterUpdate;
using federation::CompanyRegisterUpdate;
using federation::ManualChanges;

QVariantList heading(int columns) {
    QVariantList row;
    for (int c = 1; c <= columns; ++c) row << QStringLiteral("Colonna %1").arg(c);
    return row;
}

QVariantList archerRow(const QVariant& card, const QString& surname) {
    QVariantList row(24);
    row[0] = card;
    row[1] = surname;
    row[2] = QStringLiteral("NOME");
    row[23] = QStringLiteral("ASSOCIATIVA");
    return row;
}

// A progress that asks to stop once `rows` rows went by.
class StopAfter : public federation::Progress {
  public:
    explicit StopAfter(int rows) : m_left(rows) {}
    void setLabel(const QString&) override {}
    void setMaximum(int) override {}
    void advance() override { --m_left; }
    bool stopRequested() override { return m_left <= 0; }

  private:
    int m_left;
};

class SheetRowsTest : public ::testing::Test {
  protected:
    SheetRowsTest() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
        // card 0 is never offered for deletion: the passes that go through ask nothing
        execSql(data.dbTrivola,
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, AR_CS, "
                               "AR_INSERT, AR_MODIF, AR_UPDATED) values (0, 'PRIMA', 'N', 0, 0, "
                               "0, 1)"));
    }
    QString sheet(const QVector<QVariantList>& rows) {
        const QString path = dir.filePath(QStringLiteral("foglio%1.xlsx").arg(++m_sheets));
        makeXlsx(path, rows);
        return path;
    }
    // The file of the generator's shape of that name.
    QString shape(const QString& name) {
        for (const shapes::Shape& s : shapes::registerShapes()) {
            if (s.name != name) continue;
            const QString path = dir.filePath(s.fileName);
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(s.make());
            return path;
        }
        ADD_FAILURE() << "no shape " << name.toStdString();
        return {};
    }
    QString archers() {
        return storedValue(data.dbTrivola,
                           QStringLiteral("select list(AR_TESSERA || ':' || AR_COGNOME, ',') from "
                                          "(select AR_TESSERA, AR_COGNOME from ARCIERI order by "
                                          "AR_TESSERA)"))
            .toString();
    }
    // The refusal of the update of path, or "" when it went through.
    QString refusal(const QString& path, federation::Progress& progress) {
        try {
            ArcherRegisterUpdate(data, user, progress).run(path, ManualChanges::Overwrite);
        } catch (const ds::UserError& e) {
            return e.message();
        }
        return {};
    }

    TestDatabase database;
    ScriptedPrompter user;
    TData data;
    QTemporaryDir dir;
    federation::NoProgress none;
    int m_sheets = 0;
};

TEST_F(SheetRowsTest, OneCellAMillionRowsDownIsOneRowOfWork) {
    for (const char* name : {"register_archer_header_and_one_cell_in_the_last_row_xlsx",
                             "register_archer_header_and_one_cell_in_the_last_row_ods"}) {
        SCOPED_TRACE(name);
        user.expectReminderWith(QStringLiteral("Errore:'giù in fondo' non è un numero di tessera"));
        const auto r = ArcherRegisterUpdate(data, user, none)
                           .run(shape(QLatin1String(name)), ManualChanges::Overwrite);
        EXPECT_EQ(r.rows, 1);
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(r.messages.size(), 2) << r.messages.join(u'\n').toStdString();
        EXPECT_EQ(archers(), QStringLiteral("0:PRIMA"));
    }
}

TEST_F(SheetRowsTest, ASheetOfMoreRowsThanTheRegisterHoldsIsRefusedBeforeAnyIsWritten) {
    const QString message = refusal(shape(QStringLiteral("register_archer_row_repeated_999975_times_ods")), none);
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(
        "Il file arcieri.ods ha più di 30.000 righe: un elenco di arcieri della federazione ne "
        "ha molte meno.")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("nessuna modifica"))) << message.toStdString();
    EXPECT_EQ(archers(), QStringLiteral("0:PRIMA"));

    try {
        CompanyRegisterUpdate(data, user, none)
            .run(shape(QStringLiteral("register_100000_plain_companies_ods")),
                 ManualChanges::Overwrite);
        ADD_FAILURE() << "accepted";
    } catch (const ds::UserError& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(
            "Il file compagnie.ods ha più di 5.000 righe: un elenco di compagnie")))
            << e.message().toStdString();
    }
    EXPECT_EQ(storedValue(data.dbTrivola, QStringLiteral("select count(*) from COMPAGNIE")), 0);
}

TEST_F(SheetRowsTest, RowsThatMostlyFailStopThePassWithOneMessage) {
    QVector<QVariantList> rows{heading(24), archerRow(10, QStringLiteral("BUONO"))};
    for (int i = 0; i < 200; ++i) rows << archerRow(QStringLiteral("X%1").arg(i), QStringLiteral("ROTTO"));
    const QString message = refusal(sheet(rows), none);
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(
        "Il file foglio1.xlsx non sembra un elenco di arcieri della federazione: 50 delle prime "
        "51 righe non sono state lette. La prima, riga 3: 'X0' non è un numero di tessera")))
        << message.toStdString();
    EXPECT_EQ(archers(), QStringLiteral("0:PRIMA"));  // the good row went back too

    // a few broken rows among many good ones are only reported
    rows = {heading(24)};
    for (int i = 0; i < 60; ++i) rows << archerRow(100 + i, QStringLiteral("BUONO"));
    for (int i = 0; i < 50; ++i) rows << archerRow(QStringLiteral("X%1").arg(i), QStringLiteral("ROTTO"));
    user.expectReminderWith(QStringLiteral("'X49' non è un numero di tessera"));
    const auto r = ArcherRegisterUpdate(data, user, none).run(sheet(rows), ManualChanges::Keep);
    EXPECT_EQ(r.inserted, 60);
    EXPECT_EQ(r.failed, 50);
}

TEST_F(SheetRowsTest, RowsEqualToTheOneBeforeAreReadOnceAndSaidOnce) {
    const QVariantList same = archerRow(20, QStringLiteral("UGUALE"));
    const QString path = sheet({heading(24), same, same, same, same,
                                archerRow(21, QStringLiteral("ALTRO")), same, same});
    user.expectReminder(
        {QString::fromUtf8(
             "Righe da 3 a 5: sono uguali alla riga 2 e sono state lette una volta sola"),
         QString::fromUtf8("Riga 8: è uguale alla riga 7 ed è stata letta una volta sola")});
    const auto r = ArcherRegisterUpdate(data, user, none).run(path, ManualChanges::Overwrite);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.inserted, 2);
    EXPECT_EQ(r.updated, 1);  // the row that came back after another
    EXPECT_EQ(archers(), QStringLiteral("0:PRIMA,20:UGUALE,21:ALTRO"));
}

TEST_F(SheetRowsTest, AValueLongerThanItsColumnIsCutAndSaidOnceForAllItsRows) {
    user.expectReminderWith(QStringLiteral("il cognome ha più di 100 caratteri"));
    const auto r =
        ArcherRegisterUpdate(data, user, none)
            .run(shape(QStringLiteral("register_32767_character_surname_in_480_archers")),
                 ManualChanges::Overwrite);
    EXPECT_EQ(r.inserted, 480);
    EXPECT_EQ(r.messages,
              QStringList{QString::fromUtf8(
                  "Riga 2 e altre 479: il cognome ha più di 100 caratteri: ne sono stati salvati "
                  "i primi 100")});
    EXPECT_EQ(storedValue(data.dbTrivola,
                          QStringLiteral("select count(*) from ARCIERI where AR_COGNOME = :S"),
                          {QString(100, u'x')}),
              480);
}

TEST_F(SheetRowsTest, ThousandsOfStrangeCharactersMakeAShortLine) {
    user.expectReminderWith(QStringLiteral("il cognome ha più di 100 caratteri"));
    const auto r = ArcherRegisterUpdate(data, user, none)
                       .run(shape(QStringLiteral(
                                "register_surname_of_32767_distinct_characters_in_480_archers")),
                            ManualChanges::Overwrite);
    EXPECT_EQ(r.inserted, 480);
    ASSERT_EQ(r.messages.size(), 2) << r.messages.join(u'\n').left(2000).toStdString();
    EXPECT_TRUE(r.messages[1].startsWith(QStringLiteral("Riga 2 e altre 479: il testo ")))
        << r.messages[1].toStdString();
    EXPECT_TRUE(r.messages[1].contains(QStringLiteral(" e altri "))) << r.messages[1].toStdString();
    EXPECT_LT(r.messages.join(u'\n').size(), 1000);
}

// A progress that cuts the update's attachment off once `rows` rows went by, as a server that
// restarts in the middle of the pass does.
class CutOffAfter : public federation::Progress {
  public:
    CutOffAfter(int rows, TData& data, const QString& path)
        : m_left(rows), m_data(data), m_path(path) {}
    void setLabel(const QString&) override {}
    void setMaximum(int) override {}
    void advance() override {
        if (--m_left != 0) return;
        db::Transaction tr(m_data.dbTrivola, db::TxMode::ReadCommitted);
        const qint64 id = db::Query(tr, QStringLiteral("select current_connection from "
                                                       "rdb$database"))
                              .scalar()
                              .toLongLong();
        tr.commit();
        db::Connection other;
        other.setDatabase(m_path);
        execSql(other, QStringLiteral("delete from mon$attachments where mon$attachment_id = %1")
                           .arg(id));
    }
    bool stopRequested() override { return false; }

  private:
    int m_left;
    TData& m_data;
    QString m_path;
};

// The connection lost half way: the engine undid what the pass wrote, and the rows after it must
// not be saved on their own as if the update were done.
TEST_F(SheetRowsTest, AConnectionLostHalfWayStopsThePassAndSavesNothing) {
    QVector<QVariantList> rows{heading(24)};
    for (int i = 0; i < 20; ++i) rows << archerRow(100 + i, QStringLiteral("NUOVO"));
    rows << archerRow(0, QStringLiteral("CAMBIATO"));
    const QString path = sheet(rows);
    CutOffAfter cut(10, data, database.path());
    const QString said = refusal(path, cut);
    EXPECT_TRUE(said.endsWith(QString::fromUtf8("L'aggiornamento degli arcieri è stato "
                                                "interrotto: nessuna modifica è stata salvata.")))
        << said.toStdString();
    EXPECT_EQ(archers(), QStringLiteral("0:PRIMA"));
}

TEST_F(SheetRowsTest, InterrompiLeavesTheRegisterAsItWas) {
    QVector<QVariantList> rows{heading(24)};
    for (int i = 0; i < 20; ++i) rows << archerRow(100 + i, QStringLiteral("NUOVO"));
    rows << archerRow(0, QStringLiteral("CAMBIATO"));
    const QString path = sheet(rows);
    StopAfter stop(10);
    EXPECT_EQ(refusal(path, stop),
              QString::fromUtf8("L'aggiornamento degli arcieri è stato interrotto: nessuna "
                                "modifica è stata salvata."));
    EXPECT_EQ(archers(), QStringLiteral("0:PRIMA"));
    EXPECT_FALSE(data.ImportInProgress);

    // the window's button is what asks for it
    federation::ProgressWindow window(nullptr, federation::ProgressWindow::Stop::Allowed);
    ASSERT_NE(window.stopButton(), nullptr);
    EXPECT_EQ(window.stopButton()->text(), QStringLiteral("Interrompi"));
    EXPECT_FALSE(window.stopRequested());
    window.stopButton()->click();
    EXPECT_TRUE(window.stopRequested());
    EXPECT_NE(refusal(path, window), QString());
    EXPECT_EQ(archers(), QStringLiteral("0:PRIMA"));
    EXPECT_EQ(federation::ProgressWindow(nullptr).stopButton(), nullptr);  // the export's
}

}  // namespace
