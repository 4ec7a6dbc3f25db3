/*
 * Edits either the classes or the categories through one dialog, the kind given at construction
 * choosing the dataset, its two field names and the titles. Grid and edits share that dataset,
 * which belongs to the data module and not to the window. Adding and removing act on it directly,
 * and the outcome is settled on closing, when done() passes the result through FormCloseQuery to
 * EndReferenceEdit.
 */
#include "ClassiCategForm.h"

#include <QHeaderView>

#include "core/Data.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"
#include "registers/ReferenceTableLayout.h"

TClassiCategForm::TClassiCategForm(TData& data, Kind kind, QWidget* parent)
    : QDialog(parent),
      m_data(data),
      m_kind(kind),
      EditedSource(kind == Kind::Classi ? data.tbClassi : data.tbCateg) {
    const bool classes = kind == Kind::Classi;
    const QString codeField = classes ? QStringLiteral("CL_COD") : QStringLiteral("CA_COD");
    const QString nameField = classes ? QStringLiteral("CL_CLASSE") : QStringLiteral("CA_CLASS");
    setWindowTitle(classes ? QStringLiteral("Elenco classi") : QStringLiteral("Elenco categorie"));

    // bound while closed, so that grid and edits start from the list as it is read now
    EditedSource.close();
    // A column title is the field's label, or the field's name when the label is empty.
    auto title = [this](const QString& field) {
        const ds::Field& f = EditedSource.field(field);
        return f.label.isEmpty() ? f.name() : f.label;
    };
    registers::ReferenceTableLayout look(*this, EditedSource,
                                         {ui::GridColumn{title(codeField), codeField, {}, {}, 70},
                                          ui::GridColumn{title(nameField), nameField}},
                                         {title(codeField), codeField},
                                         {title(nameField), nameField});
    DBGrid1 = look.grid;
    edCodice = look.first;
    edNome = look.second;
    btnAggiungi = look.add;
    btnElimina = look.remove;
    btnOk = look.ok;
    btnAnnulla = look.cancel;
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui::addCsvExport(DBGrid1, classes ? QStringLiteral("Classi") : QStringLiteral("Categorie"),
                     data.ProtectedOutputs());
    edCodice->setMaximumWidth(70);

    ui::connectGuarded(btnAggiungi, &QPushButton::clicked, this,
                       &TClassiCategForm::btnAggiungiClick);
    ui::connectGuarded(btnElimina, &QPushButton::clicked, this, &TClassiCategForm::btnEliminaClick);

    EditedSource.open();
    look.placeCentred(420, 420);
}

void TClassiCategForm::btnAggiungiClick() {
    EditedSource.append();
    edCodice->setFocus(Qt::OtherFocusReason);
}

void TClassiCategForm::btnEliminaClick() {
    EditedSource.remove();
}

bool TClassiCategForm::FormCloseQuery(int result) {
    const bool ok = result == QDialog::Accepted;
    // A refused save on OK keeps the window, so that the user can put it right or give up; giving
    // up always closes, and whatever fails on the way is only reported.
    const bool ended = ui::runGuarded([&] {
        // Reaching the return means the call did not throw; an exception leaves ended false.
        m_data.EndReferenceEdit(EditedSource, ok);
        return true;
    });
    // With OK and a failure this is false || false, so the window stays; with a cancel and the
    // same failure it is false || true, so it closes.
    return ended || !ok;
}

// QDialog's accept() and reject() both end here, so skipping QDialog::done keeps the dialog on
// screen and exec() running.
void TClassiCategForm::done(int result) {
    if (FormCloseQuery(result)) QDialog::done(result);
}
