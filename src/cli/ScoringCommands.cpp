/*
 * Runs three commands on one competition: assigning butts, loading scores from a tab-separated
 * file, and preparing and printing a ranking. Each handler checks its options and the competition,
 * opens a read-committed transaction, hands it to a scoring class and prints rows. assign and rank
 * store answers in the prompter before the class that may ask for them runs. scores checks the
 * file in two passes, first its text in readScores and then its entrants in rowsByButt, and
 * commits once after the last butt. Exit code 1 marks work that was refused or left incomplete.
 */
#include <QFile>
#include <QHash>
#include <QMap>
#include <limits>

#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "competition/EntrantsList.h"
#include "core/ArcherName.h"
#include "core/Data.h"
#include "core/EntryFacts.h"
#include "platform/dataset/Errors.h"
#include "reports/Reports.h"
#include "scoring/ButtAssignment.h"
#include "scoring/CompanyRanking.h"
#include "scoring/Ranking.h"
#include "scoring/ScoreEntry.h"

namespace cli {

namespace {

// The page's spin boxes hold signed 16-bit numbers: the options take no more than they do.
constexpr qint64 kSpinBoxMax = 32767;

// Exit code 0 means that the run found butts and a backup and that no present archer was left
// without a butt; the return statements at the end keep this promise.
int assign(Context& c) {
    const qint64 competition = competitionOf(c.args);
    const bool all = c.args.options.contains(QStringLiteral("all"));
    // True when neither or both of --all and --missing are given, so the user has to pick one:
    // there is no default for how much gets reassigned.
    if (all == c.args.options.contains(QStringLiteral("missing")))
        throw UsageError(QStringLiteral("Indicare --all oppure --missing"));
    checkExists(c.data, competition);

    // The limits serve only to work out the default average. Column 0 is GA_NUMMAX and column 1
    // GA_NUMMIN, the order in which DefaultAverage receives them below.
    db::Query limits(c.data.trTrivolaMain,
                     QStringLiteral("select GA_NUMMAX, GA_NUMMIN from GARE where GA_ID = :G"));
    limits.setParam(QStringLiteral("G"), competition);
    limits.open();
    // The default is passed as text, so it goes through the same parsing and the same 1 to 32767
    // range as a typed value. The range is also what makes the cast to int lossless.
    const int average = static_cast<int>(
        wholeNumber(optional(c.args, QStringLiteral("average"),
                             QString::number(scoring::ButtAssignment::DefaultAverage(
                                 limits.value(0).toLongLong(), limits.value(1).toLongLong()))),
                    QStringLiteral("average"), 1, kSpinBoxMax));
    limits.close();
    // Unlike the average, this limit may be 0.
    const int companyMax = static_cast<int>(
        wholeNumber(optional(c.args, QStringLiteral("company-max"),
                             QString::number(scoring::ButtAssignment::DefaultCompanyMax)),
                    QStringLiteral("company-max"), 0, kSpinBoxMax));
    competition::SystemRandom system;
    // Both generators are declared at this level because random below is only a reference: the one
    // chosen has to live until the assignment has finished.
    std::optional<competition::SeededRandom> seeded;
    // An empty seed counts as no seed. The range stops at 4294967295, the largest quint32, so the
    // cast cannot wrap: 4294967296 is refused instead of turning into seed 0.
    if (const QString seed = optional(c.args, QStringLiteral("seed")); !seed.isEmpty())
        seeded.emplace(static_cast<quint32>(
            wholeNumber(seed, QStringLiteral("seed"), 0, std::numeric_limits<quint32>::max())));
    // The two generators have different types, and the cast to their base lets the conditional
    // yield a reference to either one.
    competition::RandomSource& random =
        seeded ? static_cast<competition::RandomSource&>(*seeded) : system;

    // The assignment has two wordings of the reassignment question, and both get the same reply:
    // Yes for --all, No for --missing. The command need not know which one will be asked.
    const ui::Button mode = all ? ui::Button::Yes : ui::Button::No;
    c.prompter.answer(scoring::ButtAssignment::ReassignSome, mode);
    c.prompter.answer(scoring::ButtAssignment::ReassignAll, mode);
    answerYesNo(c, QStringLiteral("captains-short"), scoring::ButtAssignment::CaptainsShort);
    answerYesNo(c, QStringLiteral("overflow"), scoring::ButtAssignment::Overflow);
    c.prompter.keepReminders();  // the report is the command's output

    // Declared before the list and the assignment that use it, so it is destroyed after them.
    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    // The list has to be filled before the run, since the assignment works on its tbIscritti
    // dataset. The empty second argument adds no filter beyond the competition.
    competition::EntrantsList list(c.data, trGara, c.prompter);
    list.ApplyEntrantsFilter(competition, {});
    scoring::ButtAssignment assignment(c.data, trGara, c.prompter, random);
    const scoring::ButtAssignment::Result result =
        assignment.run(competition, list.tbIscritti, average, companyMax);
    // The heading is printed even when there is nothing to report, so an empty report is this
    // single line and not an empty output.
    writeRow(c.out, {QStringLiteral("report")});
    for (const QString& line : result.report) writeRow(c.out, {line});
    // A run that ended early has no report of its own: whoever is present and has no butt is
    // named all the same, so that an empty report means every present archer has a butt.
    if (result.outcome != scoring::ButtAssignment::Outcome::Done)
        for (const qint64 card : result.unplaced)
            writeRow(c.out, {scoring::ButtAssignment::UnplacedLine(card)});
    // These two outcomes are failures even if nobody is listed as unplaced.
    if (result.outcome == scoring::ButtAssignment::Outcome::NoButts ||
        result.outcome == scoring::ButtAssignment::Outcome::NoBackup)
        return 1;
    // One archer without a butt is enough for exit code 1, also when the run reached its end.
    return result.unplaced.isEmpty() ? 0 : 1;
}

// One accepted line of the score file. The line number counts from 1 and includes blank lines, so
// messages point at the line an editor shows. values holds exactly entry::ScoreCount items, where
// an invalid QVariant stands for a blank cell and is distinct from a score of 0.
struct ScoreRow {
    int line = 0;
    qint64 card = 0;
    QVariantList values;  // in the order of entry::ScoreColumns
};

// Parses the whole file before giving up, so that the user sees every faulty line in one error
// instead of one per attempt. A line adds at most one problem, and rows are returned only if there
// are none. An empty file gives an empty list.
QVector<ScoreRow> readScores(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ds::UserError(QStringLiteral("Impossibile leggere il file %1").arg(path));
    QVector<ScoreRow> rows;
    QStringList problems;
    int number = 0;
    while (!file.atEnd()) {
        // Counted before blank lines are skipped, otherwise the numbers in the messages would
        // drift from the file.
        ++number;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty()) continue;
        const QStringList cells = text.split(u'\t');
        bool isCard = false;
        const qint64 card = cells[0].trimmed().toLongLong(&isCard);
        if (!isCard) {
            if (rows.isEmpty() && problems.isEmpty() && number == 1) continue;  // the heading
            problems << QString::fromUtf8("Riga %1: '%2' non è un numero di tessera")
                            .arg(number)
                            .arg(cells[0]);
            continue;
        }
        ScoreRow row{number, card, {}};
        // Cell 0 is the card, so the scores start at 1. value(i) gives an empty string past the
        // end, so a line with fewer cells reads as if the rest were blank; cells beyond
        // entry::ScoreCount are not looked at.
        for (int i = 1; i <= entry::ScoreCount; ++i) {
            const QString cell = cells.value(i).trimmed();
            if (cell.isEmpty()) {
                row.values << QVariant();
                continue;
            }
            bool ok = false;
            const qint64 value = cell.toLongLong(&ok);
            // ok is false for text that is not a whole number, such as 3.5 or 12a; the range is
            // left to ScoreEntry, so the file obeys the same limits.
            if (!ok || !scoring::ScoreEntry::IsValidScore(value)) {
                // The cell and the range go into a single arg call, so a cell that itself contains
                // %3 is printed as it is and not taken for a placeholder.
                problems << QStringLiteral("Riga %1: '%2' non è un punteggio (%3)")
                                .arg(number)
                                .arg(cell, scoring::ScoreEntry::ScoreRangeText());
                // Leaving the loop here keeps the row short: a bad second score leaves one value,
                // and the size check below then drops the row.
                break;
            }
            row.values << QVariant(value);
        }
        if (row.values.size() == entry::ScoreCount) rows << row;
    }
    if (!problems.isEmpty()) throw ds::UserError(problems.join(u'\n'));
    return rows;
}

// Every line names an entrant the score window would show and score: entered in this
// competition, confirmed, neither waiting nor absent, and named once. Anything else stops the
// whole file, every faulty line named, before a single score is written.
QMap<qint64, QVector<ScoreRow>> rowsByButt(db::Transaction& tr, qint64 competition,
                                           const QVector<ScoreRow>& rows) {
    // One query serves every row with new parameters. The columns are read by index below: 0 butt,
    // 1 confirmed, 2 waiting, 3 absent. The variable does not hide the namespace in entry::NoButt,
    // because a name before :: is looked up only among namespaces and types.
    db::Query entry(tr, QStringLiteral("select IS_PIAZZOLA, IS_CONFERMATO, IS_INATTESA, "
                                       "IS_ASSENTE from ISCRITTI where IS_IDGARA = :G and "
                                       "IS_TESSERA = :T"));
    // A QMap keeps its keys sorted, so butts are later typed and printed in ascending order, while
    // the rows of one butt stay in file order.
    QMap<qint64, QVector<ScoreRow>> byButt;
    QHash<qint64, int> seen;  // card -> line
    QStringList problems;
    for (const ScoreRow& row : rows) {
        const QString head = QStringLiteral("Riga %1: la tessera %2 ").arg(row.line).arg(row.card);
        if (const auto first = seen.constFind(row.card); first != seen.cend()) {
            problems << head + QString::fromUtf8("è già alla riga %1").arg(first.value());
            continue;
        }
        // Recorded before the entrant is checked, so a repeat is noticed even if the first
        // occurrence turns out to be faulty.
        seen.insert(row.card, row.line);
        entry.setParam(QStringLiteral("G"), competition);
        entry.setParam(QStringLiteral("T"), row.card);
        entry.open();
        // The order of the tests decides the one reason that is named: an entrant both waiting and
        // unconfirmed is reported as waiting. A row that passes them all but has no butt value is
        // filed under entry::NoButt.
        if (entry.eof())
            problems << head + QString::fromUtf8("non è iscritta alla gara");
        else if (entry.value(2).toLongLong() == 1)
            problems << head + QString::fromUtf8("è in lista d'attesa");
        else if (entry.value(3).toLongLong() == 1)
            problems << head + QString::fromUtf8("è assente");
        else if (entry.value(1).toLongLong() != 1)
            problems << head + QString::fromUtf8("non è confermata");
        else
            byButt[entry.value(0).isValid() ? entry.value(0).toLongLong() : entry::NoButt] << row;
        // Closed on every pass, good or bad, so that the next row can set its parameters and open
        // the query again.
        entry.close();
    }
    if (!problems.isEmpty())
        throw ds::UserError(problems.join(u'\n') +
                            QString::fromUtf8("\nNessun punteggio è stato salvato."));
    return byButt;
}

// All or nothing: the commit comes after the last butt, and every error path, thrown or returned,
// leaves before reaching it.
int scores(Context& c) {
    const qint64 competition = competitionOf(c.args);
    checkExists(c.data, competition);
    const QVector<ScoreRow> rows = readScores(c.args.positionals.value(0));

    // Opened only after the file has been parsed. The entrants are checked in the same transaction
    // that then writes the scores.
    db::Transaction trPiazzola(c.data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::ScoreEntry entry(trPiazzola, c.prompter);
    entry.open(competition, -1);
    // the rows of each butt are typed in that butt, as in the score window
    const QMap<qint64, QVector<ScoreRow>> byButt = rowsByButt(trPiazzola, competition, rows);
    for (auto it = byButt.cbegin(); it != byButt.cend(); ++it) {
        // Loads one butt into tbPiazzola, so the locate below searches that butt and not the whole
        // competition.
        entry.LoadButt(competition, it.key());
        ds::Dataset& d = entry.tbPiazzola;
        for (const ScoreRow& row : it.value()) {
            // the row checked above must be the one edited: never whatever row is current
            if (!d.locate(QStringLiteral("IS_TESSERA"), row.card))
                throw ds::UserError(
                    QString::fromUtf8("Riga %1: la tessera %2 non è nella piazzola %3; nessun "
                                      "punteggio è stato salvato")
                        .arg(row.line)
                        .arg(row.card)
                        .arg(it.key()));
            // a line that repeats what is stored writes nothing
            entry.TypeScores(row.values);
        }
        // The check covers the butt just typed and must pass before the next one is loaded. On
        // failure the message takes the card from the row that is current in d, which is why it is
        // built before Cancel. Returning here also drops the butts that had already passed, since
        // none has been committed.
        if (!entry.CheckScores()) {
            c.prompter.show(QString::fromUtf8("Piazzola %1, tessera %2: nulla è stato salvato")
                                .arg(it.key())
                                .arg(d.field(QStringLiteral("IS_TESSERA")).asInteger()),
                            QStringLiteral("Inserimento punteggi"), ui::Icon::Warning);
            entry.Cancel();
            return 1;
        }
    }
    trPiazzola.commit();
    // Printed after the commit, so this table appears only when the scores have been stored.
    writeRow(c.out, {QStringLiteral("butt"), QStringLiteral("entrants")});
    // The second column counts the file's lines for that butt, including those that repeat stored
    // scores; it is not the number of archers shooting there.
    for (auto it = byButt.cbegin(); it != byButt.cend(); ++it)
        writeRow(c.out, {QString::number(it.key()), QString::number(it.value().size())});
    return 0;
}

// Prepares the ranking first and prints it afterwards by reading it back through the same
// transaction. The general and the special rankings take different routes to the preparation but
// share the final query, while --companies ends early with its own table.
int rank(Context& c) {
    const qint64 competition = competitionOf(c.args);
    const QString special = optional(c.args, QStringLiteral("special"));
    // Besides catching typing errors, this leaves only 1 and 2 to be pasted into the column names
    // and SQL text below, where a bound parameter cannot be used.
    if (!special.isEmpty() && special != QLatin1String("1") && special != QLatin1String("2"))
        throw UsageError(QStringLiteral("--special: indicare 1 oppure 2"));
    const bool companies = c.args.options.contains(QStringLiteral("companies"));
    // The company table is read from the general ranking, so combining it with a special one is
    // refused.
    if (companies && !special.isEmpty())
        throw UsageError(QStringLiteral("--companies e --special non vanno insieme"));
    checkExists(c.data, competition);
    // The reply is stored only on request; without the option the question about problems has no
    // answer prepared here.
    if (c.args.options.contains(QStringLiteral("ignore-unconfirmed")))
        c.prompter.answer(scoring::Ranking::Problems, ui::Button::Ok);

    db::Transaction trGara(c.data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::Ranking ranking(trGara, c.prompter);
    // The suffix picks the pair of columns: --special 2 gives IS_CLASSIF_2 and IS_SPEC_2, no
    // option gives IS_CLASSIF and IS_PUNTI.
    const QString position =
        special.isEmpty() ? QStringLiteral("IS_CLASSIF") : QStringLiteral("IS_CLASSIF_") + special;
    const QString score =
        special.isEmpty() ? QStringLiteral("IS_PUNTI") : QStringLiteral("IS_SPEC_") + special;
    if (special.isEmpty()) {
        if (!ranking.PrepareRanking(competition)) return 1;
    } else {
        // A special ranking exists only if the competition has it switched on, in GA_USA_SPEC_1 or
        // GA_USA_SPEC_2, so this is tested before anything is computed.
        db::Query used(
            trGara,
            QStringLiteral("select GA_USA_SPEC_%1 from GARE where GA_ID = :G").arg(special));
        used.setParam(QStringLiteral("G"), competition);
        if (!reports::usesSpecialRanking(used.scalar()))
            throw ds::UserError(
                QStringLiteral("La gara non usa la classifica speciale %1").arg(special));
        // The special route has to call the checks itself and stop if they fail;
        // ComputeSpecialRanking comes only after them. toInt cannot fail here, as special is
        // already known to be 1 or 2.
        if (!ranking.CheckBeforeRanking(competition)) return 1;
        ranking.ComputeSpecialRanking(competition, special.toInt());
    }
    if (companies) {
        // the companies of the ranking just prepared, with how many scores each summed
        writeListRow(c, {QStringLiteral("position"), QStringLiteral("company"),
                         QStringLiteral("name"), QStringLiteral("points"), QStringLiteral("spots"),
                         QStringLiteral("super"), QStringLiteral("scores")});
        // Read through trGara, the transaction in which the ranking was prepared, so the table
        // reflects that preparation.
        for (const scoring::CompanyStanding& s : scoring::CompanyRanking::read(trGara, competition))
            writeListRow(c, {QString::number(s.position), s.company, s.name,
                             QString::number(s.points), QString::number(s.spots),
                             QString::number(s.super), QString::number(s.counted.size())});
        return 0;
    }
    // Written before the query runs, so a ranking without entrants still prints its heading.
    writeListRow(c,
                 {QStringLiteral("class"), QStringLiteral("category"), QStringLiteral("position"),
                  QStringLiteral("card"), QStringLiteral("name"), QStringLiteral("points")});
    // %1 is the position column, used to select, filter and sort; %2 is the score and %3 the name
    // expression. Entrants without a position are left out, and the left join keeps those whose
    // card is not in ARCIERI. Sorting goes by category and then class, although class is printed
    // first.
    db::Query ranked(
        trGara, QStringLiteral("select IS_CLASSE, IS_CATEG, %1, IS_TESSERA, %3, %2 from ISCRITTI "
                               "left join ARCIERI on AR_TESSERA = IS_TESSERA where IS_IDGARA "
                               "= :G and %1 is not null order by IS_CATEG, IS_CLASSE, %1, "
                               "IS_TESSERA")
                    .arg(position, score, archer_name::sql()));
    ranked.setParam(QStringLiteral("G"), competition);
    for (ranked.open(); !ranked.eof(); ranked.next()) {
        QStringList row;
        // The 6 is the number of selected columns and of headings above: all three have to change
        // together.
        for (int i = 0; i < 6; ++i) row << cell(ranked.value(i));
        writeListRow(c, row);
    }
    return 0;
}

}  // namespace

// The ranges and defaults quoted in these texts are plain words, not taken from the constants: a
// change to kSpinBoxMax or to the defaults in ButtAssignment has to be repeated here.
Command assignCommand() {
    return {
        QStringLiteral("assign"),
        QStringLiteral("assegna le piazzole agli iscritti presenti"),
        {},
        QString::fromUtf8(
            "L'assegnazione automatica delle piazzole, come il pulsante \"Prepara piazzole\": "
            "un caposquadra per piazzola, i gruppi accoppiati insieme, i limiti per piazzola "
            "e per compagnia, due marcatori per piazzola. Con --all si riassegnano tutte le "
            "piazzole, con --missing solo quelle mancanti. Stampa il resoconto, una riga per "
            "riga, che nomina per tessera ogni iscritto presente rimasto senza piazzola; se ne "
            "resta anche uno solo l'esito è 1 (le piazzole assegnate restano salvate). Resoconto "
            "vuoto ed esito 0: ogni iscritto presente ha la sua piazzola."),
        {competitionOption(),
         Option{QStringLiteral("all"), {}, QStringLiteral("riassegna tutte le piazzole")},
         Option{
             QStringLiteral("missing"), {}, QStringLiteral("assegna solo chi non ha una piazzola")},
         Option{QStringLiteral("average"), QStringLiteral("A"),
                QString::fromUtf8("n° medio di arcieri per piazzola, 1-32767 (predefinito: "
                                  "come la pagina, (max + min) / 2 + 1)")},
         Option{QStringLiteral("company-max"), QStringLiteral("M"),
                QString::fromUtf8("n° massimo di arcieri della stessa compagnia in piazzola, "
                                  "0-32767 (predefinito: 2)")},
         Option{QStringLiteral("seed"), QStringLiteral("N"),
                QString::fromUtf8("sorteggio ripetibile (0-4294967295): lo stesso seme dà le "
                                  "stesse piazzole")},
         Option{QStringLiteral("captains-short"), QStringLiteral("yes|no"),
                QStringLiteral("con pochi caposquadra: yes diminuisce le piazzole, no le "
                               "lascia senza caposquadra")},
         Option{QStringLiteral("overflow"), QStringLiteral("yes|no"),
                QStringLiteral("con le piazzole piene: yes supera il limite, no lascia gli "
                               "iscritti da sistemare a mano")}},
        assign};
}

// No CSV option is offered because scores prints with writeRow, which does not look at it.
Command scoresCommand() {
    return {QStringLiteral("scores"),
            QStringLiteral("registra i punteggi da un file"),
            {QStringLiteral("FILE.tsv")},
            QString::fromUtf8(
                "Registra i punteggi di un file con una riga per tessera, separata da tabulazioni: "
                "tessera, punti, spot, super spot, frecce (e gli speciali 1 e 2 se la gara li "
                "usa); una prima riga di intestazione viene saltata. Ogni piazzola toccata viene "
                "controllata come nella finestra dei punteggi: se a un iscritto confermato manca "
                "un punteggio non viene salvato nulla. Stampa le piazzole con il numero di righe."),
            {competitionOption()},
            scores};
}

// csvOption belongs here because rank sends its tables through writeListRow, which reads that
// option to choose the format.
Command rankCommand() {
    return {QStringLiteral("rank"),
            QStringLiteral("prepara la classifica"),
            {},
            QString::fromUtf8(
                "Prepara la classifica come il pulsante \"Prepara classifica\" (o una classifica "
                "speciale) dopo i suoi controlli, e la stampa: class, category, position, card, "
                "name, points (per una speciale il punteggio speciale). Con --companies stampa "
                "invece la classifica per compagnie: position, company, name, points, spots, "
                "super (le somme dei migliori punteggi di ogni compagnia, quanti ne somma la "
                "gara) e scores (quanti ne ha sommati)."),
            {competitionOption(),
             Option{QStringLiteral("special"), QStringLiteral("1|2"),
                    QStringLiteral("la classifica speciale 1 o 2")},
             Option{QStringLiteral("companies"),
                    {},
                    QStringLiteral("stampa la classifica per compagnie della classifica "
                                   "preparata")},
             Option{QStringLiteral("ignore-unconfirmed"),
                    {},
                    QStringLiteral("continua anche se ci sono iscritti non confermati (non "
                                   "entrano in classifica)")},
             csvOption()},
            rank};
}

}  // namespace cli
