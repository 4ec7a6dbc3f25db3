#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/report/FitCheck.h"
#include "reports/Receipts.h"
#include "reports/Reports.h"
#include "scoring/ScoringFixture.h"

namespace {

const QString Templates = QStringLiteral(TRIVOLA_SOURCE_DIR "/templates/reports");
const QChar kEllipsis(0x2026);

// What a club writes into the fields the printouts show.
struct ClubValues {
    QString club;         // IM_COMPAGNIA
    QString description;  // GA_DESCRI
    QString special;      // GA_NOME_SPEC_1
    QString company;      // CO_DESCRI
    QString className;    // CL_CLASSE of a class coded "ZZZ"
    QString category;     // CA_CLASS of a category coded "ZZZ"
    QStringList surnames, names;
    QString note;  // IS_NOTE
};

QByteArray logo() {
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A competition with 24 entrants, 18 of them on butt 1 (more than an envelope holds), with
// captains and markers, scores and all three rankings, and the club's logo.
class ClubPrintouts : public ScoringFixture {
  protected:
    void fill(const ClubValues& v) {
        addCompetition(1, 4, 20, 3, /*arrows*/ 1, /*special1*/ 1, /*special2*/ 1);
        execSql(data.dbTrivola,
                QStringLiteral("update GARE set GA_DESCRI = :D, GA_LUOGO = :D, GA_DATA = "
                               "'2026-05-17', GA_NOME_SPEC_1 = :S where GA_ID = 1"),
                {v.description, v.special});
        execSql(data.dbTrivola,
                QStringLiteral("update IMPOSTAZIONI set IM_COMPAGNIA = :C, IM_LOGO = :L"),
                {v.club, logo()});
        execSql(data.dbTrivola,
                QStringLiteral("insert into COMPAGNIE (CO_SIGLA, CO_DESCRI) values ('ZZZZZZ', :D)"),
                {v.company});
        execSql(data.dbTrivola,
                QStringLiteral("insert into CLASSI (CL_COD, CL_CLASSE) values ('ZZZ', :N)"),
                {v.className});
        execSql(data.dbTrivola,
                QStringLiteral(
                    "insert into CATEGORIE (CA_COD, CA_CLASS, CA_ORDINE) values ('ZZZ', :N, 99)"),
                {v.category});
        std::vector<Archer> archers;
        std::vector<Entry> entries;
        for (qint64 card = 1; card <= 24; ++card) {
            const qsizetype i = card % v.surnames.size();
            archers.push_back({card, QStringLiteral("ZZZZZZ"), 0, v.surnames[i]});
            Entry entry{card, card % 3 ? "SEM" : "ZZZ", card % 2 ? "AS" : "ZZZ"};
            entry.butt = card <= 18 ? 1 : 2;
            entry.role = card == 1 || card == 19 ? 2 : (card == 2 || card == 3 ? 1 : 0);
            entries.push_back(entry);
        }
        addArchers(archers);
        for (qint64 card = 1; card <= 24; ++card)
            execSql(data.dbTrivola,
                    QStringLiteral("update ARCIERI set AR_NOME = :N where AR_TESSERA = :T"),
                    {v.names[card % v.names.size()], card});
        addEntries(entries);
        execSql(data.dbTrivola,
                QStringLiteral("update ISCRITTI set IS_CLASSIF = IS_TESSERA, IS_CLASSIF_1 = "
                               "IS_TESSERA, IS_CLASSIF_2 = IS_TESSERA, IS_PUNTI = 99999 - "
                               "IS_TESSERA, IS_SPOT = 999, IS_SUPER = 999, IS_BERSAGLI = 999, "
                               "IS_SPEC_1 = 99999, IS_SPEC_2 = 99999, IS_NOTE = :N"),
                {v.note});
        // each butt's passcode, as the envelopes' button issues them; the widest one of the
        // alphabet on butt 1
        const char* const codes[] = {"WWWWWWWWWW", "HKMQRTXNDA", "CDEFGHJKMN", "PQRTUVXY34"};
        for (qint64 butt = 1; butt <= 4; ++butt)
            execSql(data.dbTrivola,
                    QStringLiteral("insert into PIAZZOLE_CODICI (PC_GARA, PC_PIAZZOLA, PC_CODICE) "
                                   "values (1, :P, :C)"),
                    {butt, QString::fromLatin1(codes[butt - 1])});
    }

    std::vector<std::pair<const char*, report::PreparedReport>> printAll() {
        reports::Reports reports{data, Templates};
        return {
            {"complete ranking", reports.PrintRanking(1, -1)},
            {"special ranking", reports.PrintSpecialRanking(1, 1)},
            {"butt list", reports.PrintButtReport(1, 1)},
            {"entrants with butts", reports.PrintButtReport(1, 2)},
            {"envelopes", reports.PrintButtReport(1, 3)},
            {"labels", reports.PrintButtReport(1, 4)},
            {"entrants by company", reports.PrintEntrantsByCompany(1)},
            {"class summary", reports.PrintClassSummary(1, true)},
            {"company ranking", reports.PrintCompanyRanking(1)},
            {"certificates", reports.PrintCertificates(1)},
        };
    }

    static QString problemsOf(const report::PreparedReport& printout) {
        QStringList lines;
        for (const report::FitProblem& p : report::checkFit(printout)) lines << p.description;
        return lines.join(u'\n');
    }

    static QStringList texts(const report::PreparedReport& printout) {
        QStringList all;
        for (const auto& page : printout.pages)
            for (const auto& item : page.items)
                if (item.kind == report::PreparedItem::Kind::Text) all << item.text;
        return all;
    }
};

// Every field as long as its column holds, in the widest capital: nothing fits, and every
// printout shows each text whole or ending with "…", none past its box or over another.
TEST_F(ClubPrintouts, TheLongestValuesTheColumnsHoldAreShownWholeOrVisiblyShortened) {
    const QString w = QStringLiteral("W");
    fill({w.repeated(200),
          w.repeated(100),
          w.repeated(100),
          w.repeated(100),
          w.repeated(30),
          w.repeated(30),
          {w.repeated(100)},
          {w.repeated(100)},
          w.repeated(2000)});
    for (const auto& [name, printout] : printAll()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(problemsOf(printout).toStdString(), "");
        // the club's name cannot print whole at any size the header allows
        const QStringList all = texts(printout);
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const QString& t) {
            return t.startsWith(QStringLiteral("WWWW")) && t.endsWith(kEllipsis);
        }));
        // the widest passcode prints whole where it prints: the captain types it from there
        if (QString(name) == QStringLiteral("envelopes") || QString(name) == QStringLiteral("labels"))
            EXPECT_TRUE(all.contains(QStringLiteral("WWWWWWWWWW")));
        // the names grow in the lists instead: every W of them is there
        if (QString(name) == QStringLiteral("complete ranking")) {
            const QString full = w.repeated(100) + u' ' + w.repeated(100);
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const QString& t) {
                return QString(t).remove(u'\n') == QString(full).remove(u' ') ||
                       QString(t).replace(u'\n', u' ') == full;
            }));
        }
    }
}

// A real club's longest: a 49-character club name, a 95-character description, double surnames
// with apostrophes and accents. Everything prints whole.
TEST_F(ClubPrintouts, ARealClubsLongestValuesPrintWhole) {
    fill({QStringLiteral("Compagnia Arcieri del Tiro di Campagna Garfagnana"),
          QString::fromUtf8("Campionato regionale di tiro di campagna 3D – prova unica, "
                            "classifica a squadre, Pieve Fosciana"),
          QStringLiteral("Roving"),
          QStringLiteral("Compagnia Arcieri Tiro di Campagna Valle"),
          QStringLiteral("Arco nudo storico"),
          QStringLiteral("Seniores femminile"),
          {QString::fromUtf8("SCHÖNBERGER-D'ALESSANDRO"),
           QStringLiteral("DELL'ACQUA BIANCHI DE SANTIS"), QStringLiteral("D'ANGELO")},
          {QStringLiteral("PIETRO MARIA"), QStringLiteral("ANNA"), QStringLiteral("GIAN LUCA")},
          QStringLiteral("Arriva il sabato sera, dorme in tenda")});
    for (const auto& [name, printout] : printAll()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(problemsOf(printout).toStdString(), "");
        for (const QString& text : texts(printout))
            EXPECT_FALSE(text.endsWith(kEllipsis)) << text.toStdString();
    }
}

}  // namespace

namespace {

// The longest a real club writes: a 200-character club name, a 100-character special ranking,
// cards of ten digits. Every text prints whole, the club's name on two lines rather than in
// letters smaller than the description below it, and no two columns run into each other.
TEST_F(ClubPrintouts, TenDigitCardsAndTheLongestRealNamesPrintWholeAndApart) {
    const QString club = QString::fromUtf8(
        "Associazione Sportiva Dilettantistica Compagnia Arcieri del Tiro di Campagna della "
        "Garfagnana e della Media Valle del Serchio «Lodovico Ariosto», sezione giovanile e "
        "seniores di Castelnuovo Garfagnana");
    const QString special = QStringLiteral(
        "Trofeo delle Apuane della Federazione Italiana Arcieri Tiro di Campagna - memorial "
        "Giovanni Pascoli.");
    ASSERT_EQ(club.size(), 200);
    ASSERT_EQ(special.size(), 100);
    fill({club,
          QString::fromUtf8("Campionato regionale di tiro di campagna 3D – prova unica, "
                            "classifica a squadre, Pieve Fosciana"),
          special,
          QStringLiteral("Compagnia Arcieri Tiro di Campagna Valle"),
          QStringLiteral("Arco nudo storico"),
          QStringLiteral("Seniores femminile"),
          {QString::fromUtf8("SCHÖNBERGER-D'ALESSANDRO"),
           QStringLiteral("DELL'ACQUA BIANCHI DE SANTIS"), QStringLiteral("D'ANGELO")},
          {QStringLiteral("PIETRO MARIA"), QStringLiteral("IVO"), QStringLiteral("GIAN LUCA")},
          QStringLiteral("Arriva il sabato sera, dorme in tenda")});
    // the highest cards the database holds
    const qint64 shift = 2147483647LL - 24;
    execSql(data.dbTrivola, QStringLiteral("update ARCIERI set AR_TESSERA = AR_TESSERA + :S"),
            {shift});
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_TESSERA = IS_TESSERA + :S"),
            {shift});
    for (const auto& [name, printout] : printAll()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(problemsOf(printout).toStdString(), "");
        const QStringList all = texts(printout);
        for (const QString& text : all) EXPECT_FALSE(text.endsWith(kEllipsis)) << text.toStdString();
        // a label is a cell of its own: no column for the card, no second line for the club
        if (QString(name) == QStringLiteral("labels")) continue;
        // the certificates print no card, the company ranking only its best three scores
        if (QString(name) != QStringLiteral("class summary") &&
            QString(name) != QStringLiteral("company ranking") &&
            QString(name) != QStringLiteral("certificates")) {
            EXPECT_TRUE(all.contains(QStringLiteral("2147483647"))) << name;
        }
        // the club's name whole, on two lines
        bool whole = false;
        for (const auto& page : printout.pages)
            for (const auto& item : page.items)
                if (QString(item.text).replace(u'\n', u' ') == club) {
                    whole = true;
                    EXPECT_EQ(item.text.count(u'\n'), 1);
                }
        EXPECT_TRUE(whole);
    }
    reports::Reports reports{data, Templates};
    const QStringList ranking = texts(reports.PrintSpecialRanking(1, 1));
    EXPECT_TRUE(std::any_of(ranking.begin(), ranking.end(), [&](const QString& t) {
        return QString(t).replace(u'\n', u' ') == QStringLiteral("Classifica ") + special;
    }));
}

// A club's name longer than a line at the header's size takes a second line before its letters
// go below the description's.
TEST_F(ClubPrintouts, AClubsNameTakesASecondLineBeforeShrinkingBelowTheDescription) {
    const QString club = QStringLiteral(
        "Compagnia Arcieri del Tiro di Campagna della Garfagnana e della Media Valle del Serchio");
    fill({club, QStringLiteral("Trofeo"), QStringLiteral("Roving"), QStringLiteral("Valle"),
          QStringLiteral("Arco nudo"), QStringLiteral("Seniores"), {QStringLiteral("ROSSI")},
          {QStringLiteral("MARIO")}, QString()});
    for (const auto& [name, printout] : printAll()) {
        SCOPED_TRACE(name);
        double clubSize = 0, descriptionSize = 0;
        for (const auto& item : printout.pages.front().items) {
            if (QString(item.text).replace(u'\n', u' ') == club) clubSize = item.font.size;
            if (item.text == QStringLiteral("Trofeo")) descriptionSize = item.font.size;
        }
        // a label has no room for a second line: there the name shrinks
        if (QString(name) == QStringLiteral("labels")) continue;
        EXPECT_GE(clubSize, descriptionSize);
        EXPECT_GT(descriptionSize, 0);
    }
}

}  // namespace

namespace {

// The desk's sheets on the same club: the dearest fee a club asks on every class, half the
// entrants paid and on the company's receipt, the other half still to collect.
class ClubDeskPrintouts : public ClubPrintouts {
  protected:
    void fillDesk(const ClubValues& v) {
        fill(v);
        for (const char* klass : {"SEM", "ZZZ"})
            execSql(data.dbTrivola,
                    QStringLiteral("insert into QUOTEGARA (QG_ID, QG_GARA, QG_CLASSE, QG_QUOTA) "
                                   "values (gen_id(GEN_QUOTEGARA_ID, 1), 1, :C, 9999.99)"),
                    {QString::fromLatin1(klass)});
        execSql(data.dbTrivola,
                QStringLiteral("update ISCRITTI set IS_PAGATO = 1 where mod(IS_TESSERA, 2) = 0"));
        user.expectAsk(QString::fromUtf8("12 iscritti non risultano pagati. Segnarli come pagati "
                                         "ora e metterli nella ricevuta?\r(No: la ricevuta elenca "
                                         "solo chi ha già pagato.)"),
                       QStringLiteral("Ricevute"), ui::Button::No);
        ASSERT_EQ(reports::Receipts(data, user).issue(1).count(), 1);
    }

    std::vector<std::pair<const char*, report::PreparedReport>> printDesk() {
        reports::Reports reports{data, Templates};
        return {
            {"acceptance", reports.PrintAcceptance(1)},
            {"receipt", reports.PrintReceipts(1, 1, 1)},
            {"receipt again", reports.PrintReceiptAgain(1, 1)},
            {"takings", reports.PrintTakings(1)},
        };
    }

    static ClubValues realClub(const QString& club) {
        return {club,
                QString::fromUtf8("Campionato regionale di tiro di campagna 3D – prova unica, "
                                  "classifica a squadre, Pieve Fosciana"),
                QStringLiteral("Roving"),
                QStringLiteral("Compagnia Arcieri Tiro di Campagna Valle"),
                QStringLiteral("Arco nudo storico"),
                QStringLiteral("Seniores femminile"),
                {QString::fromUtf8("SCHÖNBERGER-D'ALESSANDRO"),
                 QStringLiteral("DELL'ACQUA BIANCHI DE SANTIS"), QStringLiteral("D'ANGELO")},
                {QStringLiteral("PIETRO MARIA"), QStringLiteral("IVO"),
                 QStringLiteral("GIAN LUCA")},
                QStringLiteral("Arriva il sabato sera, dorme in tenda")};
    }
};

// Every field as long as its column holds: each text whole or ending with "…", none past its box
// or over another, and the largest amounts whole.
TEST_F(ClubDeskPrintouts, TheLongestValuesTheColumnsHoldAreShownWholeOrVisiblyShortened) {
    const QString w = QStringLiteral("W");
    fillDesk({w.repeated(200), w.repeated(100), w.repeated(100), w.repeated(100), w.repeated(30),
              w.repeated(30), {w.repeated(100)}, {w.repeated(100)}, w.repeated(2000)});
    for (const auto& [name, printout] : printDesk()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(problemsOf(printout).toStdString(), "");
        const QStringList all = texts(printout);
        const bool receipt = QString(name).startsWith(QStringLiteral("receipt"));
        const QString total =
            QString::fromUtf8(receipt ? "Totale € 119.999,88" : "€ 239.999,76");
        EXPECT_TRUE(std::any_of(all.begin(), all.end(),
                                [&](const QString& t) { return t.contains(total); }));
    }
}

// A real club's longest, with ten-digit cards: everything prints whole and apart, the club's
// name on two lines.
TEST_F(ClubDeskPrintouts, TenDigitCardsAndTheLongestRealNamesPrintWholeAndApart) {
    const QString club = QString::fromUtf8(
        "Associazione Sportiva Dilettantistica Compagnia Arcieri del Tiro di Campagna della "
        "Garfagnana e della Media Valle del Serchio «Lodovico Ariosto», sezione giovanile e "
        "seniores di Castelnuovo Garfagnana");
    fillDesk(realClub(club));
    const qint64 shift = 2147483647LL - 24;
    execSql(data.dbTrivola, QStringLiteral("update ARCIERI set AR_TESSERA = AR_TESSERA + :S"),
            {shift});
    execSql(data.dbTrivola, QStringLiteral("update ISCRITTI set IS_TESSERA = IS_TESSERA + :S"),
            {shift});
    for (const auto& [name, printout] : printDesk()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(problemsOf(printout).toStdString(), "");
        const QStringList all = texts(printout);
        for (const QString& text : all)
            EXPECT_FALSE(text.endsWith(kEllipsis)) << text.toStdString();
        // the takings are by class and company: no card there
        if (QString(name) != QStringLiteral("takings"))
            EXPECT_TRUE(all.contains(QStringLiteral("2147483647")));
        bool whole = false;
        for (const auto& page : printout.pages)
            for (const auto& item : page.items)
                if (QString(item.text).replace(u'\n', u' ') == club) {
                    whole = true;
                    EXPECT_EQ(item.text.count(u'\n'), 1);
                }
        EXPECT_TRUE(whole);
    }
}

}  // namespace
