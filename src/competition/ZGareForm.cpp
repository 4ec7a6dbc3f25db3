/*
 * Lets the user pick, delete or copy a competition from a modal grid. The rows belong to m_list,
 * and the buttons act on its current record. The check box decides the filter, which is applied at
 * construction, on a click and after a copy. Every way of closing ends in done, which fixes the
 * selected id for the caller and stores the window's place and the filter for the next time.
 */
#include "ZGareForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>

#include "competition/CopiaGaraForm.h"
#include "core/Data.h"
#include "platform/ui/CsvExport.h"
#include "platform/ui/ErrorReporting.h"

namespace {

// Names under which the settings are stored: after a renaming the values saved under the old name
// are no longer found.
const QString kGroup = QStringLiteral("TZGareForm");
const QString kGrid = QStringLiteral("RxDBGrid1");
const QString kOpenOnly = QStringLiteral("SoloNonConcluse");

}  // namespace

// m_look is handed m_placement, and members are built in the order the class declares them, so
// m_placement has to stay declared before m_look.
TZGareForm::TZGareForm(TData& data, ui::Prompter& prompter, QWidget* parent, const QString& iniFile)
    : QDialog(parent),
      m_data(data),
      m_prompter(prompter),
      m_list(data.dbTrivola, prompter),
      m_placement(iniFile, kGroup),
      m_look(*this, m_placement, kGrid) {
    setWindowTitle(QStringLiteral("Elenco gare"));
    setModal(true);
    // The backup is taken only when the list calls this function. It holds data by reference, so
    // the TData must outlive the window.
    m_list.setSafetyBackup([&data] { return data.TakeSafetyBackup(); });

    BitBtn2 = new QPushButton(QStringLiteral("Elimina Gara"), this);
    btnCopia = new QPushButton(QStringLiteral("Copia gara"), this);
    btnCopia->setToolTip(QStringLiteral(
        "Una nuova gara con i dati di quella selezionata: per la stessa gara l'anno dopo"));
    // Looked up at each click of "Copia gara", so a function assigned after construction replaces
    // the dialog.
    askCopy = [this](const QString& description, const QDate& date) {
        return TCopiaGaraForm::ask(description, date, this);
    };
    CheckBox1 = new QCheckBox(QStringLiteral("Visualizza solo gare non concluse"), this);
    const auto okAndCancel = m_look.addOkAndCancel();
    btnOk = okAndCancel.ok;
    btnAnnulla = okAndCancel.cancel;
    btnOk->setDefault(true);
    auto* top = new QHBoxLayout;
    top->addWidget(BitBtn2);
    top->addWidget(btnCopia);
    top->addWidget(CheckBox1);
    top->addStretch();
    top->addWidget(btnOk);
    top->addWidget(btnAnnulla);

    RxDBGrid1 = m_look.addGrid(top);
    // The position of a column matters: RxDBGrid1GetCellParams recognises "Chiusa" by its index 0,
    // so moving it means changing the test there.
    auto* model = new ui::DatasetModel(
        &m_list.qGare,
        {ui::GridColumn{.title = QStringLiteral("Chiusa"),
                        .field = QStringLiteral("GA_TERMINATA"),
                        .alignment = Qt::AlignCenter,
                        .width = 60},
         ui::GridColumn{
             .title = QStringLiteral("Data"), .field = QStringLiteral("GA_DATA"), .width = 90},
         ui::GridColumn{.title = QStringLiteral("Descrizione"),
                        .field = QStringLiteral("GA_DESCRI"),
                        .width = 320},
         ui::GridColumn{
             .title = QStringLiteral("Luogo"), .field = QStringLiteral("GA_LUOGO"), .width = 180}},
        RxDBGrid1);
    model->cellStyle = [this](int row, int column) { return RxDBGrid1GetCellParams(row, column); };
    RxDBGrid1->setModel(model);
    RxDBGrid1->horizontalHeader()->setStretchLastSection(true);

    ui::connectGuarded(CheckBox1, &QCheckBox::clicked, this, &TZGareForm::CheckBox1Click);
    ui::connectGuarded(BitBtn2, &QPushButton::clicked, this, &TZGareForm::BitBtn2Click);
    ui::connectGuarded(btnCopia, &QPushButton::clicked, this, &TZGareForm::btnCopiaClick);
    ui::addCsvExport(RxDBGrid1, QStringLiteral("Gare"), data.ProtectedOutputs(), &prompter);

    // FormCreate
    m_look.restorePlace(700, 460);
    // setChecked does not emit clicked, so the stored choice must be passed to the list
    // explicitly; otherwise the box could be ticked over an unfiltered list. Without a stored
    // value the box starts unticked.
    CheckBox1->setChecked(m_placement.value(kOpenOnly, false).toBool());
    m_list.SetOpenOnlyFilter(CheckBox1->isChecked());
}

QString TZGareForm::defaultIniFile() {
    return ui::Placement::fileFor(QCoreApplication::applicationDirPath(),
                                  QStringLiteral("ZGareForm"));
}

void TZGareForm::CheckBox1Click() {
    m_list.SetOpenOnlyFilter(CheckBox1->isChecked());
}

void TZGareForm::BitBtn2Click() {
    m_list.DeleteCurrent();
}

void TZGareForm::btnCopiaClick() {
    ds::Dataset& rows = m_list.qGare;
    // The fields read below belong to the current row, so a closed or empty list ends here.
    if (!rows.isActive() || rows.isEmpty()) return;
    const qint64 from = rows.field(QStringLiteral("GA_ID")).asInteger();
    const auto options = askCopy(rows.field(QStringLiteral("GA_DESCRI")).asString(),
                                 rows.field(QStringLiteral("GA_DATA")).value().toDate());
    // Giving up in the dialog ends here, before anything has been written.
    if (!options) return;
    const competition::CompetitionCopyResult copy =
        competition::copyCompetition(m_data.dbTrivola, from, *options);
    // the new competition shows, selected, whatever the filter (it is not concluded): the
    // list's snapshot starts again to see it
    m_list.trZgare.commit();
    m_list.SetOpenOnlyFilter(CheckBox1->isChecked());
    (void)rows.locate(QStringLiteral("GA_ID"), copy.competition);
    // Each part fills its own %1 before it is appended, so a description that itself contains "%1"
    // is left as it is by the counts. A count appears only if that part was asked for, and then
    // even when it is 0.
    QString text = QString::fromUtf8("Creata la gara «%1».").arg(options->description.trimmed());
    if (options->reservations)
        text += QStringLiteral("\rPrenotazioni copiate: %1").arg(copy.reservations);
    if (options->entrants)
        text += QStringLiteral("\rIscritti copiati, da confermare: %1").arg(copy.entrants);
    m_prompter.show(text, QStringLiteral("Copia gara"), ui::Icon::Information);
}

// Asked for single cells, of the current row or not: the value comes from valueAt with the row
// number, since the field alone would stand for the current record. With recNo at 3, the cells of
// row 3 are bold, and column 0 gets its colour in each row from that row's own GA_TERMINATA.
ui::CellStyle TZGareForm::RxDBGrid1GetCellParams(int row, int column) const {
    ui::CellStyle style;
    const ds::Dataset& rows = m_list.qGare;
    if (column == 0)
        style.background = competition::CompetitionList::ClosedColour(
            rows.valueAt(row, rows.field(QStringLiteral("GA_TERMINATA"))));
    style.bold = row == rows.recNo();  // the highlighted row reads in bold
    return style;
}

// OK, Cancel, Escape and the close box all pass through here, so the place and the filter are
// saved even when the choice is cancelled. The selection is taken before QDialog::done, which ends
// exec and lets the caller read SelectedGara.
void TZGareForm::done(int result) {
    // FormClose
    m_selectedGara = m_list.SelectedGara(result == QDialog::Accepted);
    m_look.savePlace();
    m_placement.setValue(kOpenOnly, CheckBox1->isChecked());
    QDialog::done(result);
}
