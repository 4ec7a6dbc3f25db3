#include "reports/TemplateDesign.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTime>
#include <stdexcept>

#include "core/Data.h"
#include "platform/db/Query.h"
#include "platform/report/DesignerWindow.h"
#include "reports/Reports.h"
#include "scoring/ButtPhones.h"

namespace reports {

QString originalTemplate(const QString& programDir, const QString& templateName) {
    return QDir(programDir).filePath(QStringLiteral("ModelliOriginali/%1.rep").arg(templateName));
}

bool openOrRestoreTemplate(const QString& file, const QString& original, ui::Prompter& prompter) {
    try {
        report::readTemplate(file);
        return true;
    } catch (const report::TemplateError& fault) {
        // With no shipped copy there is nothing to offer, so the read fault goes on to the caller
        // instead of a question.
        if (!QFileInfo::exists(original)) throw;
        if (prompter.ask(QStringLiteral("%1\n\nIl modello non si può aprire. Ripristinare il "
                                        "modello originale? Le modifiche fatte al modello andranno "
                                        "perse.")
                             .arg(QString::fromUtf8(fault.what())),
                         QStringLiteral("Ripristina modello originale"), ui::Icon::Warning,
                         ui::Button::Yes | ui::Button::No, ui::Button::No) != ui::Button::Yes)
            return false;
    }
    // the shipped file as it is, comments and all, once it is known to read
    QFile in(original);
    if (!in.open(QIODevice::ReadOnly))
        throw report::TemplateError(
            QStringLiteral("Impossibile leggere il modello di stampa %1: %2")
                .arg(original, in.errorString())
                .toStdString());
    const QByteArray content = in.readAll();
    // The parsed result is dropped: the call is here to throw on a bad shipped file before
    // anything is written over file.
    report::parseTemplate(content, original);
    // QSaveFile writes aside and replaces the target only in commit(), so a failed or short write
    // leaves the old template in place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(content) != content.size() || !out.commit())
        throw report::TemplateError(
            QStringLiteral("Impossibile salvare il modello di stampa %1: %2")
                .arg(file, out.errorString())
                .toStdString());
    return true;
}

namespace {

// A value of the kind a column of the database holds, from its type in the engine's catalogue:
// what the designer evaluates a template's expressions on, so that one that can never be
// evaluated (a division by zero, a date made of a name) is refused before any print.
QVariant sampleOf(int type, int subType, int scale) {
    switch (type) {
        case 7:
        case 8:
        case 16:  // whole numbers, or fixed-point ones with a scale
            return scale < 0 ? QVariant(1.5) : QVariant(qlonglong(1));
        case 10:
        case 27:
            return 1.5;
        case 12:
            return QDate::currentDate();
        case 13:
            return QTime(12, 0);
        case 35:
            return QDateTime::currentDateTime();
        case 23:
            return true;
        case 261:  // a text blob reads as text; a picture's bytes are empty, as with no logo
            return subType == 1 ? QVariant(QStringLiteral("Testo")) : QVariant(QByteArray());
        default:
            return QStringLiteral("Testo");
    }
}

// A row of typical values for every dataset of the printout that has no row of its own (the
// datasets of a competition that is not chosen): each field as the column of its name is
// typed; a field made by the statement (a count, a renamed column) stays null.
void addSampleRows(TData& data, report::ReportData& names) {
    db::Query catalogue(data.trTrivolaMain,
                        QStringLiteral("select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, "
                                       "f.RDB$FIELD_SUB_TYPE, f.RDB$FIELD_SCALE "
                                       "from RDB$RELATION_FIELDS rf join RDB$FIELDS f "
                                       "on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                       "where coalesce(rf.RDB$SYSTEM_FLAG, 0) = 0"));
    catalogue.open();
    QHash<QString, QVariant> samples;
    for (const db::Row& row : catalogue.fetchAll())
        samples.insert(row[0].toString().trimmed(),
                       sampleOf(row[1].toInt(), row[2].toInt(), row[3].toInt()));
    // the fields the printouts work out themselves: a passcode and its QR code as printed
    const QString passcode = scoring::ButtPhones::NewCode();
    samples.insert(QStringLiteral("PASSCODE"), passcode);
    samples.insert(QStringLiteral("PASSCODE_QR"), qrPicture(passcodeQrText({}, passcode)));
    // the desk's sheets: an entry's amounts, the takings' part and line
    for (const char* amount : {"DOVUTO", "VERSATO", "DA_INCASSARE", "COMP_DOVUTO",
                               "COMP_DA_INCASSARE", "INCASSATO", "DA_RENDERE"})
        samples.insert(QLatin1String(amount), 25.0);
    samples.insert(QStringLiteral("SEZIONE"), qlonglong(1));
    samples.insert(QStringLiteral("ISCRITTI"), qlonglong(1));
    samples.insert(QStringLiteral("CODICE"), QStringLiteral("Testo"));
    samples.insert(QStringLiteral("VOCE"), QStringLiteral("Testo"));
    // the company ranking's line: a position, its sums, complete with its three scores
    for (const char* number : {"CP_POSIZIONE", "CP_PUNTI", "CP_SPOT", "CP_SUPER", "CP_COMPLETA"})
        samples.insert(QLatin1String(number), qlonglong(1));
    samples.insert(QStringLiteral("CP_CONTATI"), qlonglong(3));
    samples.insert(QStringLiteral("ARCIERE"), QStringLiteral("Testo"));
    for (const QString& name : names.datasetNames()) {
        report::Dataset* dataset = names.dataset(name);
        if (!dataset || dataset->rowCount() > 0) continue;
        report::Dataset::Row row;
        for (const QString& field : dataset->fields()) row.push_back(samples.value(field));
        dataset->addRow(std::move(row));
    }
}

// The designer on the job's template beside the program, with a sample row in each dataset.
void designJob(TData& data, const Reports& printing, ReportJob& names, const QString& programDir,
               ui::Prompter& prompter, QWidget* parent,
               const std::function<void(report::DesignerWindow&)>& run) {
    addSampleRows(data, *names.data);
    const QString file = printing.templateFile(names.templateName);
    const QString original = originalTemplate(programDir, names.templateName);
    if (!openOrRestoreTemplate(file, original, prompter)) return;
    report::DesignerWindow designer(file, original, *names.data, prompter, parent);
    run(designer);
}

}  // namespace

void designButtTemplate(TData& data, int kind, const QString& programDir, ui::Prompter& prompter,
                        QWidget* parent, const std::function<void(report::DesignerWindow&)>& run) {
    Reports printing(data, programDir);
    // the datasets of the printout, empty: only their names are wanted
    ReportJob names = printing.buttReportJob(0, kind);
    designJob(data, printing, names, programDir, prompter, parent, run);
}

void designDeskTemplate(TData& data, const QString& templateName, const QString& programDir,
                        ui::Prompter& prompter, QWidget* parent,
                        const std::function<void(report::DesignerWindow&)>& run) {
    Reports printing(data, programDir);
    // competition 0 has no entrant: the datasets come empty, the totals as nothing
    ReportJob names;
    if (templateName == u"Accettazione")
        names = printing.acceptanceJob(0);
    else if (templateName == u"Ricevuta")
        names = printing.receiptsJob(0, 0, -1);
    else if (templateName == u"RiepilogoIncassi")
        names = printing.takingsJob(0);
    else
        throw std::invalid_argument("not a desk template");
    designJob(data, printing, names, programDir, prompter, parent, run);
}

void designPodiumTemplate(TData& data, const QString& templateName, const QString& programDir,
                          ui::Prompter& prompter, QWidget* parent,
                          const std::function<void(report::DesignerWindow&)>& run) {
    Reports printing(data, programDir);
    // competition 0 ranks nobody: the datasets come empty
    ReportJob names;
    if (templateName == u"ClassificaCompagnie")
        names = printing.companyRankingJob(0);
    else if (templateName == u"Attestati")
        names = printing.certificatesJob(0);
    else
        throw std::invalid_argument("not a podium template");
    designJob(data, printing, names, programDir, prompter, parent, run);
}

}  // namespace reports
