/*
 * Moves one entrant to another butt, or exchanges two butts, through scoring::ButtBoard. Both
 * commands read their numbers first, then call checkExists, register answers for questions the
 * board may ask, open the board and make the change. Only a change that succeeds prints the rows
 * it moved, taken from lastMove(). A refusal by the board gives status 1, and an entrant who is
 * not where the caller said is reported as ds::UserError.
 */
#include "AnswerPrompter.h"
#include "Arguments.h"
#include "Command.h"
#include "Tsv.h"
#include "competition/EntryRules.h"
#include "competition/RandomSource.h"
#include "core/Data.h"
#include "platform/dataset/Errors.h"
#include "scoring/ButtBoard.h"
#include "scoring/ButtSwap.h"

namespace cli {

namespace {

// The range runs from -1, no butt, to MaxButt. The same name finds the option and appears in the
// error.
qint64 butt(const Context& c, const QString& name) {
    return wholeNumber(required(c.args, name), name, -1, competition::EntryRules::MaxButt);
}

// The rows a move changed, as data: card, butt before, butt after.
void writeMoved(Context& c, const scoring::ButtBoard& board) {
    writeRow(c.out, {QStringLiteral("card"), QStringLiteral("from"), QStringLiteral("to")});
    // A from equal to NullButt is printed as an empty field, so that it cannot be taken for a butt
    // number.
    for (const scoring::ButtBoard::Moved& m : board.lastMove())
        writeRow(c.out,
                 {QString::number(m.card), m.from == scoring::ButtBoard::NullButt ? QString() : QString::number(m.from),
                  QString::number(m.to)});
}

int move(Context& c) {
    // The numbers are read before checkExists, so a missing or malformed one ends with the usage
    // message whatever the competition.
    const qint64 gara = competitionOf(c.args);
    const qint64 card = cardOf(required(c.args, QStringLiteral("card")));
    const qint64 from = butt(c, QStringLiteral("from"));
    const qint64 to = butt(c, QStringLiteral("to"));
    checkExists(c.data, gara);
    // These must come before moveEntrant, where the board may ask. An option left out registers
    // nothing, so its question, if asked, stops the command instead of being guessed.
    answerYesNo(c, QStringLiteral("group"), competition::EntryRules::MoveFollowers);
    answerYesNo(c, QStringLiteral("leave-group"), competition::EntryRules::LeaveGroup);
    answerYesNo(c, QStringLiteral("roles"), scoring::ButtBoard::RoleLeaves);
    answerYesNo(c, QStringLiteral("beyond"), scoring::ButtBoard::BeyondButts);

    // Declared before board, which receives it, and so destroyed after it.
    competition::SystemRandom random;
    scoring::ButtBoard board(c.data, c.prompter, random);
    board.open(gara);
    const qint64 now = board.buttOf(card);
    // Checked ahead of the comparison below, so that NoButt does not show up as a butt number in
    // its message.
    if (now == scoring::ButtBoard::NoButt)
        throw ds::UserError(QString::fromUtf8("La tessera %1 non è tra gli iscritti della gara "
                                              "con una piazzola (non iscritta o in lista "
                                              "d'attesa): nulla è stato spostato.")
                                .arg(card));
    // The caller states where the entrant is believed to be. With --from 3 --to 7 and the card now
    // on 5, the move is refused, since the choice was made on an outdated board.
    if (now != from)
        throw ds::UserError(QString::fromUtf8("La tessera %1 non è più sulla piazzola %2 (ora è "
                                              "sulla %3): nulla è stato spostato.")
                                .arg(card)
                                .arg(from)
                                .arg(now));
    // Placed after the checks, so a move to the same butt still fails for a wrong --from;
    // otherwise it prints nothing, not even the header.
    if (from == to) return 0;
    // A refusal is an ordinary return, so runCommand closes the module as after a success and
    // passes the 1 on.
    if (!board.moveEntrant(card, to)) return 1;
    writeMoved(c, board);
    return 0;
}

int swap(Context& c) {
    const qint64 gara = competitionOf(c.args);
    const qint64 a = butt(c, QStringLiteral("butt"));
    const qint64 b = butt(c, QStringLiteral("with"));
    checkExists(c.data, gara);
    c.prompter.answer(scoring::SwapQuestion, ui::Button::Yes);  // asked for
    competition::SystemRandom random;
    scoring::ButtBoard board(c.data, c.prompter, random);
    board.open(gara);
    // Equal butts end here with status 0 and no output, before the board is asked to swap.
    if (a == b) return 0;
    if (!board.swapButts(a, b)) return 1;
    writeMoved(c, board);
    return 0;
}

}  // namespace

// The parser only checks that the yes|no options have a value; answerYesNo refuses other words
// when the command runs.
Command moveCommand() {
    return {QStringLiteral("move"),
            QStringLiteral("sposta un iscritto in un'altra piazzola"),
            {},
            QString::fromUtf8(
                "Sposta l'iscritto con la tessera indicata dalla piazzola --from alla --to, con "
                "le regole del tabellone piazzole: il capogruppo porta con sé il suo gruppo "
                "(--group), un accoppiato lascia il gruppo solo con --leave-group yes, un "
                "caposquadra o segnapunti lascia la sua piazzola solo con --roles yes, una "
                "piazzola oltre quelle della gara si usa solo con --beyond yes (-1: nessuna "
                "piazzola). Se l'iscritto non è più sulla --from, o una piazzola toccata è "
                "cambiata nel frattempo su un altro PC, non viene scritto nulla e l'esito è 1. "
                "Stampa le righe spostate: tessera, piazzola di prima, piazzola nuova."),
            {competitionOption(),
             Option{QStringLiteral("card"), QStringLiteral("TESSERA"),
                    QStringLiteral("l'iscritto da spostare (obbligatoria)")},
             Option{QStringLiteral("from"), QStringLiteral("P"),
                    QString::fromUtf8("la piazzola dove è ora (obbligatoria)")},
             Option{QStringLiteral("to"), QStringLiteral("P"),
                    QStringLiteral("la piazzola dove va, -1-9999 (obbligatoria)")},
             Option{QStringLiteral("group"), QStringLiteral("yes|no"),
                    QStringLiteral("un capogruppo: yes sposta anche gli accoppiati, no solo lui")},
             Option{QStringLiteral("leave-group"), QStringLiteral("yes|no"),
                    QStringLiteral("un accoppiato: yes lo sposta senza il suo gruppo")},
             Option{QStringLiteral("roles"), QStringLiteral("yes|no"),
                    QStringLiteral("un caposquadra o segnapunti: yes lo sposta con il suo ruolo")},
             Option{QStringLiteral("beyond"), QStringLiteral("yes|no"),
                    QString::fromUtf8("yes accetta una piazzola oltre il numero della gara")}},
            move};
}

// Neither option says who is expected on the butts, so unlike move this command compares nothing
// with the board beforehand.
Command swapCommand() {
    return {QStringLiteral("swap"),
            QStringLiteral("scambia due piazzole"),
            {},
            QString::fromUtf8(
                "Scambia tutti gli iscritti della piazzola --butt con quelli della --with (anche "
                "quelli in lista d'attesa), come il tabellone piazzole. Se una delle due è in uso "
                "o cambia su un altro PC nel frattempo non viene scritto nulla e l'esito è 1. "
                "Stampa le righe spostate: tessera, piazzola di prima, piazzola nuova."),
            {competitionOption(),
             Option{QStringLiteral("butt"), QStringLiteral("P"),
                    QStringLiteral("la prima piazzola (obbligatoria)")},
             Option{QStringLiteral("with"), QStringLiteral("P"),
                    QStringLiteral("la seconda piazzola (obbligatoria)")}},
            swap};
}

}  // namespace cli
