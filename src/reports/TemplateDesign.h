#pragma once

#include <QString>
#include <functional>

class QWidget;
class TData;
namespace ui {
class Prompter;
}
namespace report {
class DesignerWindow;
}

namespace reports {

// Where every build keeps the shipped templates, untouched by the club's changes: what
// "Ripristina modello originale" puts back.
QString originalTemplate(const QString& programDir, const QString& templateName);

// A template beside the program that cannot be read keeps the designer shut, and with it the
// designer's own "Ripristina modello originale": the fault is shown with the offer to put the
// shipped template (original) in place of file. True when file reads now; false when the user
// kept the broken one. A shipped template that is missing or unreadable is a TemplateError and
// file stays as it was.
bool openOrRestoreTemplate(const QString& file, const QString& original, ui::Prompter& prompter);

// The designer on a butt printout's template beside the program (kind 3: the envelopes, 4: the
// labels), knowing the names that printout registers, with a row of typical values in each of
// its datasets for the designer's check to evaluate the expressions on. run shows it (modally
// in the program).
void designButtTemplate(TData& data, int kind, const QString& programDir, ui::Prompter& prompter,
                        QWidget* parent, const std::function<void(report::DesignerWindow&)>& run);

// The same on one of the desk's sheets' templates: "Accettazione", "Ricevuta" or
// "RiepilogoIncassi"; each amount of the sample rows as the sheet prints it.
void designDeskTemplate(TData& data, const QString& templateName, const QString& programDir,
                        ui::Prompter& prompter, QWidget* parent,
                        const std::function<void(report::DesignerWindow&)>& run);

// The same on the podium's templates: "ClassificaCompagnie" or "Attestati".
void designPodiumTemplate(TData& data, const QString& templateName, const QString& programDir,
                          ui::Prompter& prompter, QWidget* parent,
                          const std::function<void(report::DesignerWindow&)>& run);

}  // namespace reports
