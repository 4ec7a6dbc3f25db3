/*
 * Runs one dialog over either of two shared lists, the kind picking the dataset, field names and
 * captions. The constructor closes the dataset, binds grid and edits to it, then reopens it.
 * Adding and removing act on that dataset directly, and every way of closing passes through
 * done(), where the data module ends the edit by saving or undoing it.
 */
#include "ClassiCategForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Data.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"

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
    // Grid headings and form captions both come from here; a field without a label falls back to
    // its name.
    auto title = [this](const QString& field) {
        const ds::Field& f = EditedSource.field(field);
        return f.label.isEmpty() ? f.name() : f.label;
    };
    DBGrid1 = new ui::DatasetGrid(this);
    // setModel() does not take ownership, so the grid is also given as the model's parent.
    DBGrid1->setModel(new ui::DatasetModel(&EditedSource,
                                           {ui::GridColumn{title(codeField), codeField, {}, {}, 70},
                                            ui::GridColumn{title(nameField), nameField}},
                                           DBGrid1));
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ui::addCsvExport(DBGrid1, classes ? QStringLiteral("Classi") : QStringLiteral("Categorie"),
                     data.ProtectedOutputs());

    edCodice = new ui::DbEdit(this);
    edCodice->bind(&EditedSource, codeField);
    edCodice->setMaximumWidth(70);
    edNome = new ui::DbEdit(this);
    edNome->bind(&EditedSource, nameField);

    btnAggiungi = new QPushButton(QStringLiteral("Aggiungi"), this);
    btnElimina = new QPushButton(QStringLiteral("Elimina"), this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    // Enter in an edit means OK, as in every dialog of the program
    btnAggiungi->setAutoDefault(false);
    btnElimina->setAutoDefault(false);
    btnAnnulla->setAutoDefault(false);
    btnOk->setDefault(true);

    auto* fields = new QFormLayout;
    fields->addRow(title(codeField), edCodice);
    fields->addRow(title(nameField), edNome);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAggiungi);
    buttons->addWidget(btnElimina);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnAnnulla);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(buttons);

    ui::connectGuarded(btnAggiungi, &QPushButton::clicked, this,
                       &TClassiCategForm::btnAggiungiClick);
    ui::connectGuarded(btnElimina, &QPushButton::clicked, this, &TClassiCategForm::btnEliminaClick);
    // Plain connections are enough here: accept() and reject() both lead to done(), whose database
    // work already runs under runGuarded().
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    EditedSource.open();
    resize(420, 420);
    // Centres on the screen's available area: with 1920 x 1040 free from the origin, the 420 x 420
    // window lands at 750, 310. Without a screen the position is left alone.
    if (const QScreen* where = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        where->availableGeometry()));
}

void TClassiCategForm::btnAggiungiClick() {
    EditedSource.append();
    edCodice->setFocus(Qt::OtherFocusReason);
}

// Asks no question first; the row comes back if the dialog is then closed by anything but OK.
void TClassiCategForm::btnEliminaClick() {
    EditedSource.remove();
}

bool TClassiCategForm::FormCloseQuery(int result) {
    const bool ok = result == QDialog::Accepted;
    // A refused save on OK keeps the window, so that the user can put it right or give up; giving
    // up always closes, and whatever fails on the way is only reported.
    const bool ended = ui::runGuarded([&] {
        m_data.EndReferenceEdit(EditedSource, ok);
        return true;
    });
    // After a failure ended is false, so the result depends on ok alone: OK gives false and the
    // window stays, any other close gives true.
    return ended || !ok;
}

// Escape and the title bar's close button also arrive here, through reject(), so overriding this
// one method covers them. When the base call is skipped, the dialog simply stays visible.
void TClassiCategForm::done(int result) {
    if (FormCloseQuery(result)) QDialog::done(result);
}
