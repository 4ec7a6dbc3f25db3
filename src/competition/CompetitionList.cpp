/*
 * Lists the competitions and deletes the current one after two questions. The select is kept as
 * separate lines, so that the filter can swap its middle one and reopen the set. A deletion runs
 * through the questions, the optional backup, the removal and a commit that keeps the transaction
 * going for the list still on show.
 */
#include "CompetitionList.h"

#include <QDate>

#include "platform/dataset/Errors.h"
#include "platform/ui/Colors.h"

namespace competition {

CompetitionList::CompetitionList(db::Connection& connection, ui::Prompter& prompter)
    : trZgare(connection, db::TxMode::Default), qGare(trZgare), m_prompter(prompter) {
    qGare.setSelectSql(QStringList{
        QStringLiteral("select GA_TERMINATA,GA_ID,GA_DATA, GA_DESCRI, GA_LUOGO from GARE"),
        QStringLiteral("/*Condizione Where Runtime*/"), QStringLiteral("order by GA_DATA DESC")});
    qGare.setDeleteSql(QStringLiteral("delete from GARE where GA_ID = :OLD_GA_ID"));
    qGare.setUpdateTable(QStringLiteral("GARE"), {QStringLiteral("GA_ID")});
    qGare.field(QStringLiteral("GA_TERMINATA")).getText = [](const ds::Field& f) {
        return ClosedText(f.value());
    };
}

void CompetitionList::SetOpenOnlyFilter(bool openOnly) {
    qGare.close();
    qGare.setSelectLine(1, openOnly ? QStringLiteral("WHERE GA_TERMINATA=0") : QString());
    qGare.open();
}

// A null flag converts to 0 and reads "No".
QString CompetitionList::ClosedText(const QVariant& concluded) {
    return concluded.toLongLong() != 0 ? QString::fromUtf8("Sì") : QStringLiteral("No");
}

QColor CompetitionList::ClosedColour(const QVariant& concluded) {
    return concluded.toLongLong() == 1 ? Colors::Yes : Colors::No;
}

bool CompetitionList::DeleteCurrent() {
    if (!qGare.isActive() || qGare.recNo() < 0) return false;
    const QString caption = QStringLiteral("Eliminazione Gara");
    if (m_prompter.ask(QStringLiteral("Eliminare la gara selezianata?"), caption,
                       ui::Icon::Question, ui::Button::Yes | ui::Button::No,
                       ui::Button::No) != ui::Button::Yes)
        return false;
    // Read before the removal, while the row is still the current one; the closing message needs
    // it too.
    const QString date = qGare.field(QStringLiteral("GA_DATA")).asString();
    // The question is turned round: Yes gives up, and it is the default button. Anything but an
    // explicit No, a closed dialog included, keeps the competition.
    if (m_prompter.ask(QStringLiteral("Cliccando NO La gara del ") + date +
                           QString::fromUtf8(" verrà eliminata!\rAttenzione questa operazione non "
                                             "potrà essere annullata!\rVuoi rinunciare "
                                             "all'eliminazione?"),
                       caption, ui::Icon::Warning, ui::Button::Yes | ui::Button::No,
                       ui::Button::Yes) != ui::Button::No)
        return false;
    QString backupLine;
    if (m_safetyBackup) {
        // A ds::UserError is shown and ends the deletion; any other exception passes to the
        // caller. Either way the row is still there, as the removal comes later.
        try {
            backupLine = m_safetyBackup();
        } catch (const ds::UserError& e) {
            m_prompter.show(e.message(), caption, ui::Icon::Error);
            return false;
        }
    }
    qGare.remove();
    trZgare.commitRetaining();
    // Without a backup the line is empty and the deletion ends with no message.
    if (!backupLine.isEmpty())
        m_prompter.show(
            QStringLiteral("La gara del %1 è stata eliminata.\r").arg(date) + backupLine, caption,
            ui::Icon::Information);
    return true;
}

// A cancelled list, a closed set and a set without a current row all answer 0.
qint64 CompetitionList::SelectedGara(bool accepted) const {
    if (!accepted || !qGare.isActive() || qGare.recNo() < 0) return 0;
    return qGare.field(QStringLiteral("GA_ID")).asInteger();
}

}  // namespace competition
