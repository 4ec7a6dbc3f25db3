#pragma once

#include <QTabWidget>
#include <QWidget>
#include <memory>

#include "core/ButtonFrame.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Prompter.h"
#include "registers/CompanyRules.h"

class TData;

// The company window: one company of the register, edited through the edit frame, on two tab
// pages. It lives as a child window of the main window (TMainForm::addChild) and is destroyed
// when it closes; a window with changes pending asks whether to save them first.
//
// newRecord: a new company (with `code` in its code when one is given); otherwise the company
// with that code, or an empty record when there is none. ShownCode() is the company's code as
// saved (empty for a new company not saved yet), by which the main window finds it again.
class TCompagniaForm : public QWidget {
    Q_OBJECT

  public:
    // prompter: where messages go; by default message boxes over this window.
    TCompagniaForm(TData& data, bool newRecord, const QString& code, QWidget* parent = nullptr,
                   ui::Prompter* prompter = nullptr);
    ~TCompagniaForm() override;

    QString ShownCode() const { return m_rules.ShownCode(); }
    CompanyRules& rules() { return m_rules; }
    ds::Dataset& tbComp() { return m_rules.tbComp; }

    QTabWidget* PageControl1;
    ui::DbEdit* edSigla;
    ui::DbCheckBox* cbCorsi;
    ui::DbEdit* edDescri;
    ui::DbEdit* edCognome;
    ui::DbEdit* edNome;
    ui::DbEdit* edCitta;
    ui::DbEdit* edTel;
    ui::DbEdit* edFax;
    ui::DbEdit* edEmail;
    ui::DbEdit* edTipo;
    ui::DbEdit* edCampo;
    ui::DbEdit* edPalestra;
    ui::DbEdit* edUrl;
    ui::DbDateEdit* edAffil;  // kept but hidden, as the federation fills it
    ui::DbEdit* edIndiri;     // kept but hidden
    ui::DbEdit* edCap;        // kept but hidden
    TButtonFrame* ButtonFrame1;

  protected:
    // FormCloseQuery
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildPages();
    void focusField(const QString& field);
    void BitBtn1Click();
    void BitBtn2Click();
    void btnSaveClick();

    std::unique_ptr<ui::Prompter> m_ownPrompter;
    CompanyRules m_rules;
};
