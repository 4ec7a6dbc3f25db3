/*
 * Checks that a print template can be read before the designer opens on it, and otherwise offers
 * to put the shipped copy back. designButtTemplate takes the template's name and the dataset names
 * from a report job, works out the two file paths and hands them to openOrRestoreTemplate. A false
 * answer ends it without a window, while a TemplateError goes on to the caller.
 */
#include "reports/TemplateDesign.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/report/DesignerWindow.h"
#include "reports/Reports.h"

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

void designButtTemplate(TData& data, int kind, const QString& programDir, ui::Prompter& prompter,
                        QWidget* parent, const std::function<void(report::DesignerWindow&)>& run) {
    Reports printing(data, programDir);
    // the datasets of the printout, empty: only their names are wanted
    ReportJob names = printing.buttReportJob(0, kind);
    const QString file = printing.templateFile(names.templateName);
    const QString original = originalTemplate(programDir, names.templateName);
    if (!openOrRestoreTemplate(file, original, prompter)) return;
    // The window is local to this function, so run must have finished with it by the time it
    // returns.
    report::DesignerWindow designer(file, original, *names.data, prompter, parent);
    run(designer);
}

}  // namespace reports
