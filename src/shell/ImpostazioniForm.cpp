/*
 * Builds the settings dialog in code and binds its fields to the one dataset tbImpostazioni, so
 * typed values need no copying by hand. The logo preview follows that dataset: its signals lead to
 * showLogo, and the load and delete handlers do not touch the picture themselves. Every way out
 * passes through done, which posts the record on acceptance before the dialog may close. The
 * template buttons go another way, handing the data module, the templates' folder, the prompter
 * and runDesigner to the functions in reports.
 */
#include "shell/ImpostazioniForm.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Data.h"
#include "platform/ui/ErrorReporting.h"
#include "registers/LogoRules.h"
#include "reports/TemplateDesign.h"

namespace {

// The company code under its mask: two digits, then four letters or digits, in upper case. A
// click past what is typed puts the cursor right after it, so that typing never starts in the
// middle of the blanks.
class CodeEdit : public ui::DbEdit {
  public:
    explicit CodeEdit(QWidget* parent) : ui::DbEdit(parent) {
        // In Qt's mask language 9 is a required digit, n an optional letter or digit, > turns what
        // follows into upper case, and the character after the semicolon stands for a blank. So
        // 12ab is taken as 12AB and is acceptable, while a lone 1 is not.
        setInputMask(QStringLiteral(">99nnnn;_"));
    }

  protected:
    // The base class goes first, so that the selection is settled when it is looked at. text()
    // leaves out the mask's blanks: with 12AB typed its size is 4, and a click at position 6
    // brings the cursor back to 4. Text selected by dragging is left alone, since
    // setCursorPosition would drop the selection.
    void mouseReleaseEvent(QMouseEvent* event) override {
        ui::DbEdit::mouseReleaseEvent(event);
        if (!hasSelectedText() && cursorPosition() > text().size())
            setCursorPosition(static_cast<int>(text().size()));
    }
};

}  // namespace

// The templates' folder starts as the program's own and can be changed through setProgramDir until
// a template button is pressed. The controls have to exist before the end of the constructor,
// where showLogo already writes into imgLogo.
TImpostazioniForm::TImpostazioniForm(TData& data, QWidget* parent)
    : QDialog(parent), m_data(data), m_programDir(QCoreApplication::applicationDirPath()) {
    setWindowTitle(QStringLiteral("Impostazioni"));
    ds::Dataset* settings = &data.tbImpostazioni;

    edCodComp = new CodeEdit(this);
    edCodComp->bind(settings, QStringLiteral("IM_CODCOMP"));
    // Wide enough for the six positions of the mask, even if each held a W.
    edCodComp->setFixedWidth(edCodComp->fontMetrics().horizontalAdvance(u'W') * 6 + 16);
    edCompagnia = new ui::DbEdit(this);
    edCompagnia->bind(settings, QStringLiteral("IM_COMPAGNIA"));
    edCompagnia->setMinimumWidth(320);

    auto* company = new QFormLayout;
    company->addRow(QStringLiteral("Codice Compagnia"), edCodComp);
    company->addRow(QStringLiteral("Nome Compagnia"), edCompagnia);

    edMinimo = new ui::DbEdit(this);
    edMinimo->bind(settings, QStringLiteral("IM_MINNUM"));
    edMassimo = new ui::DbEdit(this);
    edMassimo->bind(settings, QStringLiteral("IM_MAXNUM"));
    for (ui::DbEdit* e : {edMinimo, edMassimo}) {
        e->setFixedWidth(60);
        e->setAlignment(Qt::AlignRight);
    }
    auto* perButt = new QGroupBox(QStringLiteral("Numero arcieri per piazzola"), this);
    auto* perButtLayout = new QHBoxLayout(perButt);
    perButtLayout->addWidget(new QLabel(QStringLiteral("Minimo"), perButt));
    perButtLayout->addWidget(edMinimo);
    perButtLayout->addSpacing(24);
    perButtLayout->addWidget(new QLabel(QStringLiteral("Massimo"), perButt));
    perButtLayout->addWidget(edMassimo);
    perButtLayout->addStretch();

    imgLogo = new QLabel(this);
    imgLogo->setFixedSize(200, 140);
    imgLogo->setFrameShape(QFrame::StyledPanel);
    imgLogo->setFrameShadow(QFrame::Sunken);
    imgLogo->setScaledContents(true);  // the logo stretched to the control, as printed
    // A label does not fill its own background by default. With the Base colour the frame looks
    // like an empty field when there is no logo, instead of melting into the dialog.
    imgLogo->setAutoFillBackground(true);
    imgLogo->setBackgroundRole(QPalette::Base);
    BitBtn1 = new QPushButton(QStringLiteral("Carica"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Elimina"), this);
    auto* logo = new QGroupBox(QStringLiteral("Simbolo compagnia"), this);
    auto* logoButtons = new QVBoxLayout;
    logoButtons->addWidget(BitBtn1);
    logoButtons->addWidget(BitBtn2);
    logoButtons->addStretch();
    auto* logoLayout = new QHBoxLayout(logo);
    logoLayout->addWidget(imgLogo);
    logoLayout->addLayout(logoButtons);
    logoLayout->addStretch();

    BitBtn6 = new QPushButton(QStringLiteral("Modifica stampa buste per Score"), this);
    BitBtn7 = new QPushButton(QStringLiteral("Modifica stampa etichette per Score"), this);
    ui::connectGuarded(BitBtn6, &QPushButton::clicked, this, &TImpostazioniForm::BitBtn6Click);
    ui::connectGuarded(BitBtn7, &QPushButton::clicked, this, &TImpostazioniForm::BitBtn7Click);
    auto* templates = new QHBoxLayout;
    templates->addWidget(BitBtn6);
    templates->addWidget(BitBtn7);
    templates->addStretch();
    btnAccettazione = new QPushButton(QStringLiteral("Modifica foglio di accettazione"), this);
    btnRicevuta = new QPushButton(QStringLiteral("Modifica ricevuta"), this);
    btnIncassi = new QPushButton(QStringLiteral("Modifica riepilogo incassi"), this);
    auto* deskTemplates = new QHBoxLayout;
    for (QPushButton* b : {btnAccettazione, btnRicevuta, btnIncassi}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and would then take
        // the Enter key from OK when they have the focus.
        b->setAutoDefault(false);
        deskTemplates->addWidget(b);
    }
    deskTemplates->addStretch();
    // The three desk sheets share designDesk and differ only in the template name given here,
    // which has to be the one designDeskTemplate knows.
    ui::connectGuarded(btnAccettazione, &QPushButton::clicked, this,
                       [this] { designDesk(QStringLiteral("Accettazione")); });
    ui::connectGuarded(btnRicevuta, &QPushButton::clicked, this,
                       [this] { designDesk(QStringLiteral("Ricevuta")); });
    ui::connectGuarded(btnIncassi, &QPushButton::clicked, this,
                       [this] { designDesk(QStringLiteral("RiepilogoIncassi")); });
    btnCompagnie = new QPushButton(QStringLiteral("Modifica classifica per compagnie"), this);
    btnAttestati = new QPushButton(QStringLiteral("Modifica attestati"), this);
    auto* podiumTemplates = new QHBoxLayout;
    for (QPushButton* b : {btnCompagnie, btnAttestati}) {
        b->setAutoDefault(false);
        podiumTemplates->addWidget(b);
    }
    podiumTemplates->addStretch();
    ui::connectGuarded(btnCompagnie, &QPushButton::clicked, this,
                       [this] { designPodium(QStringLiteral("ClassificaCompagnie")); });
    ui::connectGuarded(btnAttestati, &QPushButton::clicked, this,
                       [this] { designPodium(QStringLiteral("Attestati")); });

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn6, BitBtn7, btnAnnulla})
        b->setAutoDefault(false);
    // Enter in a field therefore counts as OK, and goes through done like a click.
    btnOk->setDefault(true);
    auto* closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(btnOk);
    closing->addWidget(btnAnnulla);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(company);
    layout->addWidget(perButt);
    layout->addWidget(logo);
    layout->addLayout(templates);
    layout->addLayout(deskTemplates);
    layout->addLayout(podiumTemplates);
    layout->addSpacing(6);
    layout->addLayout(closing);

    ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, &TImpostazioniForm::BitBtn1Click);
    ui::connectGuarded(BitBtn2, &QPushButton::clicked, this, &TImpostazioniForm::BitBtn2Click);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // One change may raise more than one of these signals. That does no harm, because showLogo
    // draws from the dataset's present value each time and keeps nothing from the call before.
    ui::connectGuarded(settings, &ds::Dataset::rowsChanged, this, &TImpostazioniForm::showLogo);
    ui::connectGuarded(settings, &ds::Dataset::stateChanged, this, &TImpostazioniForm::showLogo);
    ui::connectGuarded(settings, &ds::Dataset::dataChanged, this, &TImpostazioniForm::showLogo);
    // The signals tell only of later changes, so a logo already in the record has to be drawn once
    // here.
    showLogo();

    adjustSize();
    // Comes after adjustSize, since the centring works from the final size. The available geometry
    // leaves out the taskbar and the like.
    if (const QScreen* where = screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        where->availableGeometry()));
}

// Redraws the preview from the logo field. A closed dataset, a missing field, an empty value or
// bytes that are not a BMP all end in a null image, and its null pixmap empties the label, so a
// deleted logo does not stay on show.
void TImpostazioniForm::showLogo() {
    const ds::Dataset& settings = m_data.tbImpostazioni;
    const ds::Field* field =
        settings.isActive() ? settings.findField(registers::LogoRules::fieldName()) : nullptr;
    const QImage image = field ? QImage::fromData(field->value().toByteArray(), "BMP") : QImage();
    imgLogo->setPixmap(QPixmap::fromImage(image));
}

// Falls back to 32 bits when the window has no screen, so that load still gets a usable depth.
int TImpostazioniForm::screenDepth() const {
    const QScreen* where = screen();
    return where ? where->depth() : 32;
}

// The rules object lives only for this call and works straight on the dataset. The picture is not
// refreshed here: that is left to the dataset's signals.
void TImpostazioniForm::BitBtn1Click() {
    registers::LogoRules(m_data.tbImpostazioni, m_data.prompter()).load(screenDepth());
}

void TImpostazioniForm::BitBtn2Click() {
    registers::LogoRules(m_data.tbImpostazioni, m_data.prompter()).clear();
}

// OK arrives here through accept; Annulla, Esc and the window's close button through reject. Only
// acceptance posts. If that fails, the return comes before QDialog::done, so the dialog stays open
// with what was typed and exec() does not end. A rejection posts nothing and leaves the undoing to
// the caller.
void TImpostazioniForm::done(int result) {
    if (result == QDialog::Accepted && !ui::runGuarded([this] {
            m_data.tbImpostazioni.post();
            // Reached only when post() has not thrown, which is what lets the dialog close.
            return true;
        }))
        return;
    QDialog::done(result);
}

// The number picks the template: 3 for the envelopes, 4 for the labels. The designer is shown by
// runDesigner, so whoever replaces that function decides how it opens.
void TImpostazioniForm::BitBtn6Click() {
    reports::designButtTemplate(m_data, 3, m_programDir, m_data.prompter(), this, runDesigner);
}

void TImpostazioniForm::BitBtn7Click() {
    reports::designButtTemplate(m_data, 4, m_programDir, m_data.prompter(), this, runDesigner);
}

void TImpostazioniForm::designDesk(const QString& templateName) {
    reports::designDeskTemplate(m_data, templateName, m_programDir, m_data.prompter(), this,
                                runDesigner);
}

// The same path as designDesk, but through the podium's own function, so a name from one group
// cannot simply be passed to the other.
void TImpostazioniForm::designPodium(const QString& templateName) {
    reports::designPodiumTemplate(m_data, templateName, m_programDir, m_data.prompter(), this,
                                  runDesigner);
}
