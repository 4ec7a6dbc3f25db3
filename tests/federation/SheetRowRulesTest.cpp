#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "competition/RandomSource.h"
#include "core/Data.h"
#include "federation/ArcherRegisterUpdate.h"
#include "federation/CompanyRegisterUpdate.h"
#include "federation/EntrantImport.h"
#include "platform/sheet/Workbook.h"
#include "support/ScriptedPrompter.h"
#include "support/SheetMaker.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// How a sheet's row is taken where the federation's files hold what the register cannot: a
// company row the database refuses, a company code longer than the register's, a partner cell
// that holds no card number, and the empty cells after the last one that holds something.

namespace {

using federation::ManualChanges;

// Answers Yes to every question and keeps what it was asked and reminded of.
class AnsweringYes : public ui::Prompter {
  public:
    ui::Button ask(const QString& text, const QString&, ui::Icon, ui::Buttons,
                   ui::Button) override {
        asked << text;
        return ui::Button::Yes;
    }
    void show(const QString& text, const QString&, ui::Icon) override { asked << text; }
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
    bool askToContinue(const QStringList&, bool) override { return true; }
    void remind(const QStringList& lines) override { reminded << lines; }

    QStringList asked;
    QStringList reminded;
};

QVariantList companyRow(const QString& code, const QString& description) {
    QVariantList row;
    for (int c = 1; c <= 16; ++c) row << QStringLiteral("C%1").arg(c);
    row[0] = code;
    row[1] = description;
    row[10] = QVariant();  // no affiliation date
    row[13] = QStringLiteral("SI");
    return row;
}

QVariantList heading(int columns) {
    QVariantList row;
    for (int c = 1; c <= columns; ++c) row << QStringLiteral("Colonna %1").arg(c);
    return row;
}

class SheetRowRules : public ::testing::Test {
  protected:
    SheetRowRules() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
    }
    QString sheet(const QVector<QVariantList>& rows) {
        const QString path = dir.filePath(QStringLiteral("foglio%1.xlsx").arg(++m_sheets));
        makeXlsx(path, rows);
        return path;
    }
    QString company(const QString& code) {
        return storedValue(data.dbTrivola,
                           QStringLiteral("select CO_DESCRI || '|' || coalesce(CO_CORSI, '-') || "
                                          "'|' || coalesce(CO_MODIF, '-') from COMPAGNIE where "
                                          "CO_SIGLA = :S"),
                           {code})
            .toString();
    }

    TestDatabase database;
    AnsweringYes user;
    TData data;
    QTemporaryDir dir;
    federation::NoProgress progress;
    int m_sheets = 0;
};

// A company row that fails stores nothing of that company (not the fields before the failure):
// a company half from the sheet and half as it was would look updated and be neither.
TEST_F(SheetRowRules, ACompanyRowTheDatabaseRefusesStoresNothingOfItAndThePassGoesOn) {
    execSql(data.dbTrivola,
            QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI, CO_CORSI, CO_MODIF) values "
                           "('ROTTA', 'vecchia', 0, 0)"));
    execSql(data.dbTrivola, QStringLiteral("create exception E_PROVA 'scrittura rifiutata'"));
    execSql(data.dbTrivola,
            QStringLiteral("create trigger T_PROVA for COMPAGNIE before insert or update as "
                           "begin if (new.CO_SIGLA in ('ROTTA', 'NUOVA') and new.CO_DESCRI = "
                           "'dal foglio') then exception E_PROVA; end"));
    const auto r = federation::CompanyRegisterUpdate(data, user, progress)
                       .run(sheet({heading(16), companyRow("ROTTA", "dal foglio"),
                                   companyRow("NUOVA", "dal foglio"),
                                   companyRow("BUONA", "dal foglio buona")}),
                            ManualChanges::Overwrite);
    EXPECT_EQ(r.failed, 2);
    EXPECT_EQ(r.inserted, 1);
    ASSERT_EQ(user.asked.size(), 2);
    EXPECT_TRUE(user.asked[0].startsWith(
        QStringLiteral("Si sono verificati problemi durante l'aggiornamento della compagnia "
                       "ROTTA:\r")))
        << user.asked[0].toStdString();
    EXPECT_EQ(company(QStringLiteral("ROTTA")), QStringLiteral("vecchia|0|0"));
    EXPECT_EQ(company(QStringLiteral("NUOVA")), QString());
    EXPECT_EQ(company(QStringLiteral("BUONA")), QStringLiteral("dal foglio buona|1|0"));
}

// The register holds 6 characters of a code: a longer one is looked up as it is stored, so that
// the next update finds the company instead of failing on a second insert; the reminder says so.
TEST_F(SheetRowRules, ACompanyCodeLongerThanTheRegistersIsFoundAgainOnTheNextUpdate) {
    const QString path = sheet({heading(16), companyRow(QStringLiteral(" 07ARCOLUNGO "), "prima")});
    const QString line = QString::fromUtf8(
        "Riga 2: la sigla \"07ARCOLUNGO\" è più lunga di 6 caratteri: è stata letta come "
        "\"07ARCO\"");
    auto r =
        federation::CompanyRegisterUpdate(data, user, progress).run(path, ManualChanges::Overwrite);
    EXPECT_EQ(r.inserted, 1);
    execSql(data.dbTrivola,
            QStringLiteral("update COMPAGNIE set CO_DESCRI = 'cambiata' where CO_SIGLA = "
                           "'07ARCO'"));
    r = federation::CompanyRegisterUpdate(data, user, progress).run(path, ManualChanges::Overwrite);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(company(QStringLiteral("07ARCO")), QStringLiteral("prima|1|0"));
    EXPECT_EQ(user.reminded, (QStringList{line, line}));
    EXPECT_EQ(user.asked, QStringList());
}

// A partner cell that holds no card number names no archer the register has: the archer is
// entered without partner and the report says so, as for a partner the register lacks (rather
// than losing the whole entry).
TEST_F(SheetRowRules, APartnerCellThatIsNoCardNumberEntersTheArcherWithoutPartner) {
    execSql(data.dbTrivola,
            QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_DATA, GA_TIPO, GA_POSTI, "
                           "GA_NUMPIAZZ, GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, "
                           "GA_USA_SPEC_2) values (1, 'Gara', '2024-05-05', 1, 100, 10, 6, 4, 0, "
                           "0, 0)"));
    const struct {
        const char* name;
        QVariant partner;
    } cases[] = {
        {"a word", QStringLiteral("ABC")},
        {"a number past the register's cards", QStringLiteral("99999999999")},
        {"a number with decimals", 7.5},
        {"a dash", QStringLiteral("-")},
    };
    QVector<QVariantList> rows{heading(10)};
    int card = 0;
    for (const auto& c : cases) {
        ++card;
        execSql(data.dbTrivola,
                QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_CS, AR_INSERT) "
                               "values (:T, 'ARCIERE', 0, 1)"),
                {card});
        rows << QVariantList{QStringLiteral("CONFERMATO"), card,
                             QStringLiteral("COGNOME"),    QStringLiteral("NOME"),
                             QStringLiteral("07ARCO"),     QStringLiteral("SEM"),
                             QStringLiteral("AS"),         c.partner,
                             QStringLiteral("x"),          QStringLiteral("x")};
    }
    db::Transaction trGara(data.dbTrivola, db::TxMode::ReadCommitted);
    competition::SeededRandom random{3};
    federation::EntrantImport import(data, trGara, user, random);
    const auto r = import.ImportEntrants(1, sheet(rows), {true, 0, false}, progress);
    trGara.commit();
    EXPECT_EQ(r.entered, 4);
    card = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++card;
        EXPECT_TRUE(user.reminded.contains(
            QString::fromUtf8("L'arciere con tessera N°%1 accoppiato all'arciere tessera N°%2 non "
                              "è presente del database FIARC: non è stato possibile rispettare "
                              "l'accoppiamento")
                .arg(c.partner.toString())
                .arg(card)))
            << user.reminded.join(u'\n').toStdString();
        EXPECT_EQ(storedValue(data.dbTrivola,
                              QStringLiteral("select coalesce(IS_AGGREGATO, -1) from ISCRITTI "
                                             "where IS_TESSERA = :T"),
                              {card})
                      .toLongLong(),
                  -1);
    }
}

// The rows and columns of a sheet run to its last cell that holds something: cells a
// spreadsheet program keeps without content (emptied, or only formatted) after it do not make
// the federation's 24 columns 25, nor add rows that would each fail.
TEST_F(SheetRowRules, EmptyCellsAfterTheLastFilledOneAddNeitherColumnsNorRows) {
    for (const char* format : {"xls", "xlsx"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("arcieri.%1").arg(format));
        ASSERT_TRUE(QFile::copy(QDir(QStringLiteral(TRIVOLA_SAMPLES))
                                    .filePath(QStringLiteral("arcieri.%1").arg(format)),
                                path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            const auto book = sheet::Workbook::open(path);
            sheet::Sheet& s = book->sheet(1);
            ASSERT_EQ(s.lastColumn(), 24);
            const int last = s.lastRow();
            s.write(2, 25, QString());
            s.write(last + 10, 1, QString());
            s.write(last + 10, 30, QString());
            book->save();
        }
        TestDatabase db;
        TData module(db.path());
        module.DataModuleCreate();
        AnsweringYes answers;
        const auto r = federation::ArcherRegisterUpdate(module, answers, progress)
                           .run(path, ManualChanges::Overwrite);
        // the rows that hold a cell; the sample's broken card (its empty row says nothing)
        EXPECT_EQ(r.rows, 201);
        EXPECT_EQ(r.failed, 1);
    }
}

}  // namespace
