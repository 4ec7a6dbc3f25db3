/*
 * Shows one company on two tab pages whose controls are bound straight to the record set held by
 * m_rules. The button frame works on that same record set and hands its OK, cancel and save back
 * to this window, which runs saves through the rules' guard. A refusal comes back through
 * focusField, which brings the control concerned into view. Closing goes through closeEvent, which
 * asks what to do with a pending record and destroys the window only if the event is accepted.
 */
#include "CompagniaForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/ChildWindows.h"
#include "core/Data.h"
#include "platform/ui/ErrorReporting.h"
#include "platform/ui/QtPrompter.h"

namespace {

// A label and its control in one row of a page's grid, the control over `span` columns.
QLabel* addRow(QGridLayout* grid, int row, int column, const QString& caption, QWidget* control,
               int span = 1) {
    // The control must already have its page as parent, since the label is created on that same
    // page. The label takes the given column and the control the next one: a second pair in a row
    // therefore starts at column 2, and a span of 3 from column 0 covers columns 1 to 3.
    auto* label = new QLabel(caption, control->parentWidget());
    label->setBuddy(control);
    grid->addWidget(label, row, column, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(control, row, column + 1, 1, span);
    return label;
}

}  // namespace

// m_ownPrompter is declared before m_rules and so is built first, which matters because m_rules is
// given a reference to it when the caller passes no prompter.
TCompagniaForm::TCompagniaForm(TData& data, bool newRecord, const QString& code, QWidget* parent,
                               ui::Prompter* prompter)
    : QWidget(parent),
      m_ownPrompter(prompter ? nullptr : std::make_unique<ui::QtPrompter>(this)),
      m_rules(data, prompter ? *prompter : *m_ownPrompter) {
    setAttribute(Qt::WA_DeleteOnClose);  // FormClose: a closed company window is done with

    PageControl1 = new QTabWidget(this);
    ButtonFrame1 = new TButtonFrame(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(ButtonFrame1);
    buildPages();

    ButtonFrame1->setDataset(&m_rules.tbComp);
    ButtonFrame1->onOk = [this] { BitBtn1Click(); };
    ButtonFrame1->onAnnulla = [this] { BitBtn2Click(); };
    ButtonFrame1->onSave = [this] { btnSaveClick(); };
    // Set before the record is opened, so the rules have somewhere to send the focus from the
    // first save on.
    m_rules.focusField = [this](const QString& field) { focusField(field); };

    // The caption is read after the open, because it depends on whether the company is new and on
    // its code.
    m_rules.open(newRecord, code);
    setWindowTitle(m_rules.caption());
    ButtonFrame1->SetButtons();
    resize(600, 340);
    edSigla->setFocus();
}

TCompagniaForm::~TCompagniaForm() = default;

void TCompagniaForm::buildPages() {
    ds::Dataset* record = &m_rules.tbComp;
    // The pointer is captured by value and leads to a member of m_rules, so it stays valid after
    // this method returns.
    auto edit = [record](QWidget* page, const char* field) {
        auto* e = new ui::DbEdit(page);
        e->bind(record, QLatin1String(field));
        return e;
    };

    // Created without a parent: addTab puts the page under PageControl1, which then owns it with
    // its controls.
    auto* main = new QWidget;
    auto* mainGrid = new QGridLayout(main);
    edSigla = edit(main, "CO_SIGLA");
    edSigla->setMaximumWidth(90);
    cbCorsi = new ui::DbCheckBox(QStringLiteral("Effettua corsi"), main);
    cbCorsi->bind(record, QStringLiteral("CO_CORSI"));
    edDescri = edit(main, "CO_DESCRI");
    edCognome = edit(main, "CO_COGNOME");
    edNome = edit(main, "CO_NOME");
    edCitta = edit(main, "CO_CITTA");
    edTel = edit(main, "CO_TEL");
    edFax = edit(main, "CO_FAX");
    edEmail = edit(main, "CO_EMAIL");
    addRow(mainGrid, 0, 0, QStringLiteral("Sigla"), edSigla);
    mainGrid->addWidget(cbCorsi, 0, 3);
    addRow(mainGrid, 1, 0, QStringLiteral("Denominazione"), edDescri, 3);
    addRow(mainGrid, 2, 0, QStringLiteral("Cognome"), edCognome);
    addRow(mainGrid, 2, 2, QStringLiteral("Nome"), edNome);
    addRow(mainGrid, 3, 0, QStringLiteral("Città"), edCitta, 3);
    addRow(mainGrid, 4, 0, QStringLiteral("Telefono"), edTel);
    addRow(mainGrid, 4, 2, QStringLiteral("FAX"), edFax);
    addRow(mainGrid, 5, 0, QStringLiteral("e-mail"), edEmail, 3);
    mainGrid->setColumnStretch(1, 1);
    mainGrid->setColumnStretch(3, 1);
    // Row 6 is empty and takes the spare height, keeping rows 0 to 5 together at the top.
    mainGrid->setRowStretch(6, 1);
    PageControl1->addTab(main, QStringLiteral("Informazioni principali"));

    auto* second = new QWidget;
    auto* secondGrid = new QGridLayout(second);
    edTipo = edit(second, "CO_TIPO");
    edTipo->setMaximumWidth(140);
    edCampo = edit(second, "CO_CAMPO");
    edPalestra = edit(second, "CO_PALESTRA");
    edUrl = edit(second, "CO_URL");
    addRow(secondGrid, 0, 0, QStringLiteral("Tipo"), edTipo);
    addRow(secondGrid, 1, 0, QStringLiteral("Campo"), edCampo);
    addRow(secondGrid, 2, 0, QStringLiteral("Palestra"), edPalestra);
    addRow(secondGrid, 3, 0, QStringLiteral("URL"), edUrl);
    // The federation's affiliation date, street address and postal code stay out of sight.
    edAffil = new ui::DbDateEdit(second);
    edAffil->bind(record, QStringLiteral("CO_AFFIL"));
    edIndiri = edit(second, "CO_INDIRI");
    edCap = edit(second, "CO_CAP");
    // Each label reaches its control through the buddy set in addRow, so hiding both empties the
    // whole row while the control stays bound to its field.
    for (QLabel* label : {addRow(secondGrid, 4, 0, QStringLiteral("Affiliazione"), edAffil),
                          addRow(secondGrid, 5, 0, QStringLiteral("Indirizzo"), edIndiri),
                          addRow(secondGrid, 6, 0, QStringLiteral("CAP"), edCap)}) {
        label->hide();
        label->buddy()->hide();
    }
    secondGrid->setColumnStretch(1, 1);
    secondGrid->setRowStretch(7, 1);
    PageControl1->addTab(second, QStringLiteral("Informazioni secondarie"));
}

// Any field other than CO_DESCRI leads to edSigla. Both controls are on the first page, which is
// brought forward so that the focus lands on something visible.
void TCompagniaForm::focusField(const QString& field) {
    QWidget* control = field == QLatin1String("CO_DESCRI") ? edDescri : edSigla;
    PageControl1->setCurrentIndex(0);
    control->setFocus(Qt::OtherFocusReason);
}

// The frame does the saving; the guard around it turns a code already taken by another company
// into a message.
void TCompagniaForm::btnSaveClick() {
    m_rules.saveGuarded([this] { ButtonFrame1->btnSaveClick(); });
}

// An exception leaving the save skips the close, so the window and its record remain.
void TCompagniaForm::BitBtn1Click() {
    m_rules.saveGuarded([this] { ButtonFrame1->BitBtn1Click(); });
    core::closeFrameOrSelf(*this);
}

// The frame's cancel comes before the close, since closeEvent asks about a record still being
// edited or inserted.
void TCompagniaForm::BitBtn2Click() {
    ButtonFrame1->BitBtn2Click();
    core::closeFrameOrSelf(*this);
}

void TCompagniaForm::closeEvent(QCloseEvent* event) {
    ButtonFrame1->SetButtons();
    if (!ButtonFrame1->Editing() && !ButtonFrame1->Inserting()) {
        event->accept();
        return;
    }
    // A save that fails keeps the window open with the record still in editing.
    const bool done = ui::runGuarded([this] {
        // Save and Discard return true only when their action does not throw. Stay breaks out to
        // the false below, so it ends like a failed action: the event is ignored.
        switch (m_rules.FormCloseQuery()) {
            case CompanyRules::CloseChoice::Save:
                btnSaveClick();
                return true;
            case CompanyRules::CloseChoice::Discard:
                ButtonFrame1->btnCancelClick();
                return true;
            case CompanyRules::CloseChoice::Stay:
                break;
        }
        return false;
    });
    // Accepting lets WA_DeleteOnClose destroy the window, so nothing may use it once the close has
    // gone through.
    if (done)
        event->accept();
    else
        event->ignore();
}
