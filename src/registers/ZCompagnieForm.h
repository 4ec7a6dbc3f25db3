#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/SearchListLayout.h"
#include "platform/ui/DatasetGrid.h"
#include "platform/ui/Placement.h"
#include "registers/CompanySearch.h"

class TData;

// The company list: a modal window that searches the register by code or by name and hands the
// chosen company's code back through SelectedCode. It never writes; its transaction is rolled
// back when it closes. Its place and its grid's columns are kept in WinSetup/ZArcieriForm.ini,
// under a group of its own beside the archer list's.
//
//     TZCompagnieForm list(data, parent);
//     if (list.exec() == QDialog::Accepted && !list.SelectedCode().isEmpty()) ...
//
// or, to pick a code in one call, TZCompagnieForm::choose(data, parent).
class TZCompagnieForm : public QDialog {
    Q_OBJECT

  public:
    // iniFile: where the placement is kept; by default the file beside the program.
    explicit TZCompagnieForm(TData& data, QWidget* parent = nullptr,
                             const QString& iniFile = defaultIniFile());
    ~TZCompagnieForm() override;

    // Shows the list modally; the chosen code, or empty when the user gave up or chose no row.
    static QString choose(TData& data, QWidget* parent = nullptr);

    static QString defaultIniFile();

    // CO_SIGLA of the row the list closed on with OK; empty until then, or when it had no row.
    const QString& SelectedCode() const { return m_selectedCode; }

    CompanySearchMode mode() const;
    CompanySearch& search() { return m_search; }

    QButtonGroup* RadioGroup1;
    QLineEdit* Edit1;
    QTimer* Timer1;
    ui::DatasetGrid* DBGrid1;
    QPushButton* btnOk;
    QPushButton* btnAnnulla;

  public slots:
    void done(int result) override;

  private slots:
    void ApplySearch();
    void Timer1Timer();
    void RadioGroup1Click();
    void Edit1Change();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Edit1KeyPress(int key);
    void setCaseRule();

    CompanySearch m_search;
    ui::Placement m_placement;
    core::SearchListLayout m_look;
    QString m_selectedCode;
};
