/*
 * Gives the scoring tests a small competition in a database of its own, with helpers to fill it
 * and to read back what was stored. Tests add a competition, then archers, then entries, run the
 * rules or windows under test, and compare through placement(), buttOf(), roleOf() or stored().
 * The helpers share one connection in data but do not use the transaction under test. Questions
 * and messages go to a scripted prompter, or to MissingOnly where fixed answers are enough.
 */
#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <QVariant>
#include <vector>

#include "competition/EntrantsList.h"
#include "competition/RandomSource.h"
#include "core/Data.h"
#include "platform/db/Query.h"
#include "support/ScriptedPrompter.h"
#include "support/Sql.h"
#include "support/TestDatabase.h"

// A competition day in miniature: a competition with its limits, archers and their entries,
// written straight into a fresh database, and the window's transaction the rules work in.
// Table-driven cases make one each; ScoringFixture is one for a whole test.
class CompetitionDay {
  public:
    struct Archer {
        qint64 card;
        QString company;
        int qualified = 0;  // AR_CS
        QString surname = {};
    };
    // Tests fill this by position, so the order of the fields matters. The defaults describe a
    // confirmed entrant, present, not waiting and without a butt: {6, "CUM"} changes just the
    // class of card 6.
    struct Entry {
        qint64 card;
        QString klass = QStringLiteral("SEM");
        QString category = QStringLiteral("AS");
        int waiting = 0;
        int absent = 0;
        int confirmed = 1;
        QVariant pairedTo = {};
        // -1 means not assigned to a butt.
        qint64 butt = -1;
        // Stored in IS_CAPOSQ; 2 is the captain.
        int role = 0;
        qint64 competition = 1;
    };
    // A score left out stays an empty QVariant, that is not typed yet, as opposed to a typed 0.
    struct Scores {
        QVariant points, spots, super, arrows = {}, special1 = {}, special2 = {};
    };

    // Members are initialised in the order they are declared, so trGara already refers to
    // data.dbTrivola when this body runs.
    CompetitionDay() : data(database.path()) {
        data.DataModuleCreate();
        data.setPrompter(&user);
    }

    // addCompetition(1, 4, 6, 3) makes 4 butts taking from 3 to 6 archers each: the maximum comes
    // before the minimum. The names of the special scores are stored even when their flags are 0.
    void addCompetition(qint64 id, qint64 butts, qint64 most, qint64 least, int arrows = 0,
                        int special1 = 0, int special2 = 0) {
        execSql(data.dbTrivola,
                QStringLiteral("insert into GARE (GA_ID, GA_DESCRI, GA_POSTI, GA_NUMPIAZZ, "
                               "GA_NUMMAX, GA_NUMMIN, GA_USAFRECCE, GA_USA_SPEC_1, "
                               "GA_NOME_SPEC_1, GA_USA_SPEC_2, GA_NOME_SPEC_2) values (:I, 'Gara', "
                               "1000, :B, :MX, :MN, :A, :S1, 'Roving', :S2, 'Tiro')"),
                {id, butts, most, least, arrows, special1, special2});
    }

    void addArchers(const std::vector<Archer>& archers) {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("insert into ARCIERI (AR_TESSERA, AR_COGNOME, AR_NOME, "
                                       "AR_COMPAGNIA, AR_CS, AR_INSERT) values (:T, :S, 'Nome', "
                                       ":C, :Q, 1)"));
        for (const Archer& a : archers) {
            q.setParam(QStringLiteral("T"), a.card);
            // Card 7 without a surname becomes ARCIERE0007; the padding keeps alphabetical order
            // equal to card order up to 9999.
            q.setParam(QStringLiteral("S"),
                       a.surname.isEmpty()
                           ? QStringLiteral("ARCIERE%1").arg(a.card, 4, 10, QLatin1Char('0'))
                           : a.surname);
            // An empty company is stored as null, not as an empty text.
            q.setParam(QStringLiteral("C"), a.company.isEmpty() ? QVariant() : a.company);
            q.setParam(QStringLiteral("Q"), a.qualified);
            q.exec();
        }
    }

    void addEntries(const std::vector<Entry>& entries) {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // The generator gives rising IS_ID values, so they follow the order of the vector.
        db::Query q(tr,
                    QStringLiteral(
                        "insert into ISCRITTI (IS_ID, IS_ORD, IS_IDGARA, IS_TESSERA, IS_CLASSE, "
                        "IS_CATEG, IS_AGGREGATO, IS_PIAZZOLA, IS_PAGATO, IS_CONFERMATO, "
                        "IS_INATTESA, IS_CAPOSQ, IS_ASSENTE) values (gen_id(GEN_ISCRITTI_ID, 1), "
                        "0, :G, :T, :CL, :CA, :AG, :P, 0, :CO, :W, :R, :A)"));
        for (const Entry& e : entries) {
            q.setParam(QStringLiteral("G"), e.competition);
            q.setParam(QStringLiteral("T"), e.card);
            q.setParam(QStringLiteral("CL"), e.klass);
            q.setParam(QStringLiteral("CA"), e.category);
            q.setParam(QStringLiteral("AG"), e.pairedTo);
            q.setParam(QStringLiteral("P"), e.butt);
            q.setParam(QStringLiteral("CO"), e.confirmed);
            q.setParam(QStringLiteral("W"), e.waiting);
            q.setParam(QStringLiteral("R"), e.role);
            q.setParam(QStringLiteral("A"), e.absent);
            q.exec();
        }
    }

    // Overwrites the whole set of scores: one left out of s replaces a stored value with null.
    void setScores(qint64 card, const Scores& s, qint64 competition = 1) {
        execSql(data.dbTrivola,
                QStringLiteral("update ISCRITTI set IS_PUNTI = :P, IS_SPOT = :S, IS_SUPER = :U, "
                               "IS_BERSAGLI = :B, IS_SPEC_1 = :S1, IS_SPEC_2 = :S2 where "
                               "IS_TESSERA = :T and IS_IDGARA = :G"),
                {s.points, s.spots, s.super, s.arrows, s.special1, s.special2, card, competition});
    }

    // card -> (butt, role), as stored.
    QMap<qint64, std::pair<qint64, int>> placement(qint64 competition = 1) {
        // A new transaction for each call, so it sees what has been committed up to now and not
        // what another transaction still holds open.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query q(tr, QStringLiteral("select IS_TESSERA, IS_PIAZZOLA, IS_CAPOSQ from ISCRITTI "
                                       "where IS_IDGARA = :G"));
        q.setParam(QStringLiteral("G"), competition);
        QMap<qint64, std::pair<qint64, int>> out;
        for (q.open(); !q.eof(); q.next())
            out.insert(q.value(0).toLongLong(),
                       {q.value(1).toLongLong(), static_cast<int>(q.value(2).toLongLong())});
        return out;
    }
    // Looks in competition 1. A card that is not entered gives 0, which is not the -1 of an
    // unassigned entrant.
    qint64 buttOf(qint64 card) { return placement().value(card).first; }
    int roleOf(qint64 card) { return placement().value(card).second; }

    // Tests recognise a null column by isValid() being false on the result.
    QVariant stored(const QString& sql, const QVariantList& values = {}) {
        return storedValue(data.dbTrivola, sql, values);
    }

    // The order of these members matters: data opens the path of database and is handed user, so
    // both must be built before it and outlive it. trGara comes last and is destroyed first, while
    // its connection still exists.
    TestDatabase database;
    ScriptedPrompter user;
    TData data;
    // The fixed seed makes draws repeat from run to run.
    competition::SeededRandom random{7};
    db::Transaction trGara{data.dbTrivola, db::TxMode::ReadCommitted};
};

// Answers as the command line's `assign --missing` does: only the missing, fewer butts when the
// captains are short, no overflow; keeps every question asked and the run's report.
class MissingOnly : public ui::Prompter {
  public:
    ui::Button ask(const QString& text, const QString&, ui::Icon, ui::Buttons,
                   ui::Button) override {
        // Keeps the text before the first carriage return: "Scambiare la piazzola 2 con la
        // 4?\rL'operazione..." is kept as "Scambiare la piazzola 2 con la 4?".
        asked << text.section(u'\r', 0, 0);
        if (text.startsWith(QStringLiteral("Non ci sono abbastanza caposquadra")))
            return ui::Button::Yes;
        return ui::Button::No;
    }
    void show(const QString&, const QString&, ui::Icon) override {}
    QString openFile(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString openImage(const QString&) override { return {}; }
    // Replaces the previous lines, so report holds those of the latest call.
    void remind(const QStringList& lines) override { report = lines; }
    QStringList asked;
    QStringList report;
};

// GoogleTest builds a new fixture object for each test, so no test sees the rows of another.
class ScoringFixture : public ::testing::Test, public CompetitionDay {};
