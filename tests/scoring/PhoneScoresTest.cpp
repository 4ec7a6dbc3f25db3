/*
 * Exercises the path by which the archers of a butt send their scores from a phone and the desk
 * checks them. A phone reads its butt, receives a version with it, and submits passcode, version
 * and score lines; the answer says saved, unchanged, stale, refused or closed. A save writes the
 * whole butt, logs a line per archer and, unless the club accepts phones directly, leaves the butt
 * to be verified. The desk then confirms or reopens it, through ButtPhones or the score window.
 * The later tests send several butts in one batch and make the database fail under it.
 */
#include "scoring/ButtPhones.h"
#include "scoring/PhoneScores.h"
#include "scoring/ScoreEntry.h"
#include "scoring/ScoringFixture.h"

namespace {

using scoring::ButtPhones;
using scoring::PhoneAnswer;
using scoring::PhoneLine;
using scoring::PhoneScores;
using scoring::PhoneState;
using Outcome = PhoneAnswer::Outcome;

// Every test starts from the same four butts with no scores stored, and with the passcodes already
// read. Most sends concern butt 2, which has two archers shooting and one absent; butt 4 is there
// to show that a send does not reach beyond its own butt.
class PhoneScoresTest : public ScoringFixture {
  protected:
    // Butt 2: BIANCHI (2), ROSSI (1) and VERDI (3, absent); butt 4: GIALLI (5).
    void SetUp() override {
        addCompetition(1, 4, 6, 3);
        addArchers({{1, "A", 1, "ROSSI"},
                    {2, "B", 0, "BIANCHI"},
                    {3, "C", 0, "VERDI"},
                    {5, "E", 0, "GIALLI"}});
        // Butt 2 comes back as BIANCHI, ROSSI, VERDI, which is not the order of the cards. Tests
        // that index archers rely on it: 0 is card 2 and 1 is card 1.
        addEntries({{1, "SEM", "AS", 0, 0, 1, {}, 2, 2},
                    {2, "SEM", "AS", 0, 0, 1, {}, 2, 1},
                    {3, "SEM", "AS", 0, 1, 1, {}, 2, 0},
                    {5, "CAF", "LB", 0, 0, 1, {}, 4, 1}});
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        // Committed below so that the codes outlast this transaction and can be seen by the ones
        // in which phones works.
        for (const scoring::ButtPasscode& p : ButtPhones::Passcodes(tr, 1)) codes[p.butt] = p.code;
        tr.commit();
    }
    // The stored points, spots and super spots of a card, in that order. A null first value means
    // that nothing was written for the archer.
    QVariantList points(qint64 card) {
        QVariantList out;
        for (const char* c : {"IS_PUNTI", "IS_SPOT", "IS_SUPER"})
            out << stored(QStringLiteral("select %1 from ISCRITTI where IS_TESSERA = :T")
                              .arg(QLatin1String(c)),
                          {card});
        return out;
    }
    // Counts log lines that name a butt, one for each archer whose scores were written: saving
    // both() adds two. Lines without a butt are left out.
    qint64 logged() {
        return stored(QStringLiteral("select count(*) from TELEFONI_REGISTRO where TR_PIAZZOLA "
                                     "is not null"))
            .toLongLong();
    }
    // Sends for butt 2 with the code read at set-up. Without a version it reads the butt first, so
    // the form is up to date; a test that plays an old form must pass the version it read earlier.
    PhoneAnswer send(const QVector<PhoneLine>& lines, QString version = {}) {
        if (version.isEmpty()) version = phones.Read(2).version;
        return phones.Submit(codes[2], version, lines, QStringLiteral("10.0.0.7"));
    }
    // A complete form for butt 2: the absent VERDI has no line, and none is asked for. Changing
    // ROSSI's points gives a form that differs from the one saved before.
    static QVector<PhoneLine> both(qint64 rossi = 90) {
        return {{1, {rossi, 5, 1}}, {2, {80, 3, 0}}};
    }

    // Passcode by butt number, as it was at set-up; issuing a new one does not change it.
    QMap<qint64, QString> codes;
    PhoneScores phones{data.dbTrivola, 1};
};

// Covers the codes themselves and how a typed one is matched to its butt. Zero is the answer for a
// text that is no butt's code.
TEST_F(PhoneScoresTest, PasscodesAreOnePerButtFromTheAlphabetWithoutLookAlikes) {
    ASSERT_EQ(codes.size(), 4);
    QSet<QString> distinct;
    for (const QString& code : codes) {
        EXPECT_EQ(code.size(), ButtPhones::PasscodeLength);
        for (const QChar c : code) EXPECT_TRUE(ButtPhones::Alphabet().contains(c)) << int(c.unicode());
        distinct.insert(code);
    }
    EXPECT_EQ(distinct.size(), 4);
    // Characters easily taken for one another on paper must be missing from the alphabet, both
    // sides of the pair: 0 and O, 5 and S, 8 and B.
    for (const char* lookAlike : {"0", "O", "1", "I", "L", "2", "Z", "5", "S", "8", "B"})
        EXPECT_FALSE(ButtPhones::Alphabet().contains(QLatin1String(lookAlike))) << lookAlike;
    // as typed on a phone: small letters, spaces, a dash
    const QString typed = codes[2].left(5).toLower() + QStringLiteral(" - ") + codes[2].mid(5);
    EXPECT_EQ(phones.ButtOf(typed), 2);
    EXPECT_EQ(phones.ButtOf(codes[3]), 3);
    EXPECT_EQ(phones.ButtOf(QStringLiteral("AAAAAAAAAA")), 0);
    EXPECT_EQ(phones.ButtOf(QStringLiteral("' or 1=1 --")), 0);
    // asked again: the same codes
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    for (const scoring::ButtPasscode& p : ButtPhones::Passcodes(tr, 1))
        EXPECT_EQ(p.code, codes[p.butt]);
}

TEST_F(PhoneScoresTest, ANewPasscodeStopsTheOldAtOnce) {
    // Read before the code changes and passed to send() below, so the refusal comes from the
    // passcode and not from an old form.
    const QString version = phones.Read(2).version;
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    const QString fresh = ButtPhones::IssueNew(tr, 1, 2);
    tr.commit();
    EXPECT_NE(fresh, codes[2]);
    EXPECT_EQ(phones.ButtOf(codes[2]), 0);
    EXPECT_EQ(phones.ButtOf(fresh), 2);
    // The send uses codes[2], which still holds the replaced code.
    const PhoneAnswer a = send(both(), version);
    EXPECT_EQ(a.outcome, Outcome::Refused);
    EXPECT_TRUE(points(1)[0].isNull());
}

// Follows one good send through everything it leaves behind: the scores, the state of the butt and
// the log.
TEST_F(PhoneScoresTest, AButtIsSavedWholeMarkedForTheDeskAndLogged) {
    const scoring::PhoneButt butt = phones.Read(2);
    ASSERT_EQ(butt.archers.size(), 3);
    EXPECT_EQ(butt.archers[0].name, QStringLiteral("BIANCHI Nome"));
    EXPECT_FALSE(butt.archers[2].shooting);  // VERDI is absent
    const PhoneAnswer a = send(both());
    EXPECT_EQ(a.outcome, Outcome::Saved) << a.message.toStdString();
    EXPECT_EQ(points(1), (QVariantList{90, 5, 1}));
    EXPECT_EQ(points(2), (QVariantList{80, 3, 0}));
    EXPECT_EQ(a.butt.state, PhoneState::ToVerify);
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    EXPECT_EQ(ButtPhones::State(tr, 1, 2), PhoneState::ToVerify);
    const QVector<scoring::PhoneLogLine> log = ButtPhones::LogLines(tr, 1);
    // One line for each archer written; VERDI, who has no scores in the form, gets none. BIANCHI's
    // line comes first although ROSSI is first in the form.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].device, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(log[0].butt, 2);
    // Six values joined by slashes, a dash for an empty one. The first three are points, spots and
    // super spots, as the line after the save shows with 80/3/0.
    EXPECT_EQ(log[0].before, QStringLiteral("-/-/-/-/-/-"));
    EXPECT_TRUE(log[0].after.startsWith(QStringLiteral("80/3/0/"))) << log[0].after.toStdString();
    EXPECT_TRUE(log[0].at.isValid());
}

// The cases share one database: each must leave it untouched, or the next would start from a butt
// with scores. The expected text is a fragment of the message, enough to tell which check refused.
TEST_F(PhoneScoresTest, TheScoreWindowsChecksRefuseAndNothingIsWritten) {
    struct Case {
        const char* name;
        QVector<PhoneLine> lines;
        const char* says;
    } cases[] = {
        {"a row without its super-spots", {{1, {90, 5, {}}}, {2, {80, 3, 0}}}, "inserire tutti"},
        {"an archer left out", {{1, {90, 5, 1}}}, "Mancano i punteggi di BIANCHI"},
        {"a score out of range", {{1, {100000, 5, 1}}, {2, {80, 3, 0}}}, "da 0 a 99999"},
        {"a negative score", {{1, {-1, 5, 1}}, {2, {80, 3, 0}}}, "da 0 a 99999"},
        {"another butt's card", {{1, {90, 5, 1}}, {2, {80, 3, 0}}, {5, {70, 1, 0}}},
         "non è in questa piazzola"},
        {"a card twice", {{1, {90, 5, 1}}, {2, {80, 3, 0}}, {1, {90, 5, 1}}}, "due volte"},
        {"scores of the absent archer", {{1, {90, 5, 1}}, {2, {80, 3, 0}}, {3, {10, 0, 0}}},
         "assente"},
    };
    for (const Case& c : cases) {
        const PhoneAnswer a = send(c.lines);
        EXPECT_EQ(a.outcome, Outcome::Refused) << c.name;
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.says))) << c.name << ": "
                                                                    << a.message.toStdString();
        EXPECT_TRUE(points(1)[0].isNull()) << c.name;
        // Card 5 belongs to butt 4, so the case that slips it into butt 2's form must not reach
        // it.
        EXPECT_TRUE(points(5)[0].isNull()) << c.name;
    }
    EXPECT_EQ(logged(), 0);
}

TEST_F(PhoneScoresTest, AResendIsHarmlessAndAStaleFormIsRefusedWithTheCurrentValues) {
    const QString read = phones.Read(2).version;
    ASSERT_EQ(send(both(), read).outcome, Outcome::Saved);
    // the same form again (the answer was lost on the way): nothing written, no conflict
    const PhoneAnswer again = send(both(), read);
    EXPECT_EQ(again.outcome, Outcome::Unchanged);
    // Still the two lines of the first save.
    EXPECT_EQ(logged(), 2);
    // the same old form with other values: another change came first
    const PhoneAnswer stale = send(both(70), read);
    EXPECT_EQ(stale.outcome, Outcome::Stale);
    EXPECT_EQ(points(1), (QVariantList{90, 5, 1}));
    ASSERT_EQ(stale.butt.archers.size(), 3);
    EXPECT_EQ(stale.butt.archers[1].scores.value(0).toLongLong(), 90);  // what is stored now
    // read again, the correction goes through
    EXPECT_EQ(send(both(70)).outcome, Outcome::Saved);
    EXPECT_EQ(points(1), (QVariantList{70, 5, 1}));
}

TEST_F(PhoneScoresTest, TheDesksChangeAfterThePhoneReadIsNeverWrittenOver) {
    const QString read = phones.Read(2).version;
    setScores(1, {50, 1, 0});  // the desk saved ROSSI from the paper card meanwhile
    // The version dates from before the desk's 50 and the form says 90, so it is neither current
    // nor a repeat of what is stored.
    EXPECT_EQ(send(both(), read).outcome, Outcome::Stale);
    EXPECT_EQ(points(1), (QVariantList{50, 1, 0}));
}

// The desk's transaction stays open with a changed row while the phone sends. The phone must get
// its answer straight away instead of waiting for the desk to finish.
TEST_F(PhoneScoresTest, ARowTheDeskHoldsIsRefusedAtOnceAndNothingIsWritten) {
    db::Transaction desk(data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::ScoreEntry window(desk, user);
    window.open(1, 2);
    ASSERT_TRUE(window.tbPiazzola.locate(QStringLiteral("IS_TESSERA"), 2));
    window.TypeScores({60, 2, 0});  // typed, not yet committed
    // The form holds ROSSI's line as well as that of BIANCHI, whose row is the one in use. One
    // held row refuses the whole butt.
    const PhoneAnswer a = send(both());
    EXPECT_EQ(a.outcome, Outcome::Refused);
    EXPECT_TRUE(a.message.contains(QString::fromUtf8("in uso al banco"))) << a.message.toStdString();
    window.Cancel();
    // Nobody held ROSSI's row, so a 90 here would mean that half of the form had been kept.
    EXPECT_TRUE(points(1)[0].isNull());
    EXPECT_EQ(logged(), 0);
}

TEST_F(PhoneScoresTest, AConfirmedButtRefusesPhonesUntilTheDeskReopensIt) {
    ASSERT_EQ(send(both()).outcome, Outcome::Saved);
    {
        // No commit is called in this block, unlike after IssueNew, yet the next send must already
        // find the butt closed. The same goes for Reopen below.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        ButtPhones::Confirm(tr, 1, 2);
    }
    const PhoneAnswer closed = send(both(70));
    EXPECT_EQ(closed.outcome, Outcome::Closed);
    // The refused 70 has not replaced the 90 saved before the confirmation.
    EXPECT_EQ(points(1)[0].toLongLong(), 90);
    {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        ButtPhones::Reopen(tr, 1, 2);
    }
    EXPECT_EQ(send(both(70)).outcome, Outcome::Saved);
}

// Here the desk works through the score window: ConfirmButt() saves what was typed and closes the
// butt in one step, and ReopenButt() lets phones in again.
TEST_F(PhoneScoresTest, TheScoreWindowConfirmsTheButtWithItsScoresAndReopensIt) {
    ASSERT_EQ(send(both()).outcome, Outcome::Saved);
    db::Transaction desk(data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::ScoreEntry window(desk, user);
    // Opened after the phone's save, so the window has read the scores it is going to confirm.
    window.open(1, 2);
    EXPECT_EQ(window.phoneState(), PhoneState::ToVerify);
    // the paper card says otherwise for ROSSI: corrected, then confirmed (VERDI, absent, gets 0)
    ASSERT_TRUE(window.tbPiazzola.locate(QStringLiteral("IS_TESSERA"), 1));
    window.TypeScores({88, 5, 1});
    ASSERT_TRUE(window.tbPiazzola.locate(QStringLiteral("IS_TESSERA"), 3));
    window.TypeScores({0, 0, 0});
    ASSERT_TRUE(window.ConfirmButt());
    EXPECT_EQ(points(1), (QVariantList{88, 5, 1}));
    EXPECT_EQ(window.phoneState(), PhoneState::Confirmed);
    // The form is read afresh and differs from the stored 88, so the closed state alone turns it
    // away.
    EXPECT_EQ(send(both(70)).outcome, Outcome::Closed);
    ASSERT_TRUE(window.ReopenButt());
    EXPECT_EQ(send(both(70)).outcome, Outcome::Saved);
}

// The phone sends again after the desk read the butt: F8 would confirm scores nobody compared
// with the card. It is refused, the window shows what is saved, and the next F8 confirms that.
TEST_F(PhoneScoresTest, TheDeskNeverConfirmsScoresAPhoneSentAfterTheWindowReadThem) {
    ASSERT_EQ(send(both()).outcome, Outcome::Saved);
    db::Transaction desk(data.dbTrivola, db::TxMode::ReadCommitted);
    scoring::ScoreEntry window(desk, user);
    window.open(1, 2);
    ASSERT_TRUE(window.tbPiazzola.locate(QStringLiteral("IS_TESSERA"), 3));
    window.TypeScores({0, 0, 0});  // the absent archer, as the card says
    // This succeeds with the desk's typing still pending because the form has no line for VERDI,
    // whose row the window holds. Had the desk typed on ROSSI or BIANCHI, the send would be
    // refused as in use.
    ASSERT_EQ(send(both(70)).outcome, Outcome::Saved);  // ROSSI sent again: 70
    // The message must be announced before ConfirmButt() is called, since that call shows it.
    user.expectShow(QString::fromUtf8("I punteggi della piazzola 2 sono stati cambiati da un "
                                      "telefono dopo che la finestra li ha letti: la piazzola non "
                                      "è stata confermata.\rLa finestra mostra ora i punteggi "
                                      "salvati: confrontarli di nuovo con il cartellino."),
                    QStringLiteral("Conferma piazzola"));
    // The window had read 90 for ROSSI and 70 is stored now. The butt stays to be verified.
    EXPECT_FALSE(window.ConfirmButt());
    EXPECT_EQ(window.phoneState(), PhoneState::ToVerify);
    ASSERT_TRUE(window.tbPiazzola.locate(QStringLiteral("IS_TESSERA"), 1));
    // The refused confirmation has reloaded the row, so a second one rests on values the desk can
    // see.
    EXPECT_EQ(window.tbPiazzola.field(QStringLiteral("IS_PUNTI")).value().toLongLong(), 70);
    ASSERT_TRUE(window.ConfirmButt());  // now on what it shows
    EXPECT_EQ(window.phoneState(), PhoneState::Confirmed);
    EXPECT_EQ(points(1), (QVariantList{70, 5, 1}));
    EXPECT_EQ(points(3), (QVariantList{0, 0, 0}));  // the desk's own typing was kept
}

// The setting is off unless switched on. With it a save leaves the state at None, so no
// confirmation is awaited.
TEST_F(PhoneScoresTest, AClubThatAcceptsPhonesDirectlyHasNothingToVerify) {
    {
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        EXPECT_FALSE(ButtPhones::AcceptsDirectly(tr, 1));
        ButtPhones::SetAcceptsDirectly(tr, 1, true);
    }
    const PhoneAnswer a = send(both());
    EXPECT_EQ(a.outcome, Outcome::Saved);
    EXPECT_EQ(a.butt.state, PhoneState::None);
    EXPECT_EQ(logged(), 2);  // logged all the same
}

TEST_F(PhoneScoresTest, TextInEveryFieldIsOnlyText) {
    // what a hostile page could put in the strings the rules take: stays a refused passcode,
    // a stale version, a device address in the log, never SQL
    const QString sql = QStringLiteral("'; delete from ISCRITTI; --");
    // Passcode and version are both wrong here and the answer is about the passcode: it is checked
    // first. With a good code in the next call the odd version is simply one that does not match.
    EXPECT_EQ(phones.Submit(sql, sql, both(), sql).outcome, Outcome::Refused);
    EXPECT_EQ(phones.Submit(codes[2], sql, both(), sql).outcome, Outcome::Stale);
    phones.LogRefusedPasscode(QStringLiteral("<script>alert(1)</script>"));
    // The four entries of the set-up are still there.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from ISCRITTI")).toLongLong(), 4);
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    const auto log = ButtPhones::LogLines(tr, 1);
    // The line comes from LogRefusedPasscode(); the two submits above, refused and stale, have
    // left none.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].device, QStringLiteral("<script>alert(1)</script>"));
    EXPECT_EQ(log[0].outcome, QStringLiteral("codice errato"));
}

}  // namespace

// SubmitAll() handles the sends in the order given, and later ones see what earlier ones stored. A
// refused send undoes its own writes without touching the others, so the order of the cases is
// part of the test.
TEST_F(PhoneScoresTest, ABatchStoresExactlyItsGoodButtsAndAnswersEachOnItsOwn) {
    // Both versions are read once, before the batch, so the sends that follow a save of the same
    // butt carry an old form. For butt 2 new values then make it stale, and for butt 4 the same
    // values make it unchanged.
    const QString read2 = phones.Read(2).version;
    const QString read4 = phones.Read(4).version;
    const QString phone = QStringLiteral("10.0.0.9");
    struct Case {
        const char* name;
        scoring::PhoneSend send;
        Outcome outcome;
    } cases[] = {
        // ROSSI's row is written before BIANCHI's is found incomplete: undone with the refusal
        {"butt 2 with a row incomplete",
         {codes[2], read2, {{1, {95, 5, 1}}, {2, {80, 3, {}}}}, phone},
         Outcome::Refused},
        {"butt 4 whole", {codes[4], read4, {{5, {70, 1, 0}}}, phone}, Outcome::Saved},
        {"a passcode no butt has", {QStringLiteral("AAAAAAAAAA"), read2, both(), phone},
         Outcome::Refused},
        // the refusal above left the butt as it was read: the form still fits
        {"butt 2 whole", {codes[2], read2, both(), phone}, Outcome::Saved},
        {"butt 2 again on the form read before", {codes[2], read2, both(70), phone},
         Outcome::Stale},
        {"butt 4 sent again", {codes[4], read4, {{5, {70, 1, 0}}}, phone}, Outcome::Unchanged},
        {"another butt's card in butt 4", {codes[4], read4, {{5, {70, 1, 0}}, {1, {1, 1, 1}}}, phone},
         Outcome::Refused},
    };
    QVector<scoring::PhoneSend> sends;
    for (const Case& c : cases) sends << c.send;
    const QVector<PhoneAnswer> answers = phones.SubmitAll(sends);
    ASSERT_EQ(answers.size(), sends.size());
    // Answers come back in the order of the sends, so the index pairs each with its case.
    for (qsizetype i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].outcome, cases[i].outcome)
            << cases[i].name << ": " << answers[i].message.toStdString();
    EXPECT_TRUE(answers[0].message.contains(QStringLiteral("inserire tutti")))
        << answers[0].message.toStdString();
    // Answer 4 is the stale one, and archer 1 of that butt is ROSSI: he shows the 90 saved by the
    // send before it, not the 70 of the form.
    EXPECT_EQ(answers[4].butt.archers.value(1).scores.value(0).toLongLong(), 90);  // stored now
    EXPECT_EQ(points(1), (QVariantList{90, 5, 1}));
    EXPECT_EQ(points(2), (QVariantList{80, 3, 0}));
    EXPECT_EQ(points(5), (QVariantList{70, 1, 0}));
    EXPECT_EQ(logged(), 3);  // ROSSI and BIANCHI once, GIALLI once
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    EXPECT_EQ(ButtPhones::State(tr, 1, 2), PhoneState::ToVerify);
    EXPECT_EQ(ButtPhones::State(tr, 1, 4), PhoneState::ToVerify);
}

// A refusal concerns one butt, but a database error takes the whole batch with it. Butt 2 is good
// and goes first, so its scores show whether the batch is undone as one.
TEST_F(PhoneScoresTest, ABatchTheDatabaseFailsUnderStoresNothingOfAny) {
    // the log refuses GIALLI's line as a failing disk or a lost server would refuse a write
    for (const char* ddl :
         {"create exception TEST_BROKEN 'broken'",
          "create trigger TEST_BROKEN_LOG for TELEFONI_REGISTRO before insert as begin if "
          "(new.TR_PIAZZOLA = 4) then exception TEST_BROKEN; end"}) {
        // Each statement has its own committed transaction because the trigger names the
        // exception, which must exist by then. The trigger fires for butt 4 alone and lets butt
        // 2's log lines through.
        db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
        db::Query(tr, QLatin1String(ddl)).exec();
        tr.commit();
    }
    const QVector<scoring::PhoneSend> sends{
        {codes[2], phones.Read(2).version, both(), QStringLiteral("10.0.0.9")},
        {codes[4], phones.Read(4).version, {{5, {70, 1, 0}}}, QStringLiteral("10.0.0.9")}};
    // The failure reaches the caller as an exception and is not turned into an answer, so no butt
    // is reported as saved.
    EXPECT_ANY_THROW(phones.SubmitAll(sends));
    EXPECT_TRUE(points(1)[0].isNull());  // butt 2 was written first, and is gone with the batch
    EXPECT_TRUE(points(5)[0].isNull());
    EXPECT_EQ(logged(), 0);
    db::Transaction tr(data.dbTrivola, db::TxMode::ReadCommitted);
    // The mark for the desk is gone too: scores, log lines and state are undone together.
    EXPECT_EQ(ButtPhones::State(tr, 1, 2), PhoneState::None);
}
