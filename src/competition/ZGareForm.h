#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <functional>
#include <optional>

#include "competition/CompetitionCopy.h"
#include "competition/CompetitionList.h"
#include "core/SearchListLayout.h"
#include "platform/ui/DatasetGrid.h"
#include "platform/ui/Placement.h"

class TData;

// The competition list: a modal window that shows the competitions, newest first, hands the
// chosen one back through SelectedGara and deletes one after asking twice. Its place, its grid's
// columns and "Visualizza solo gare non concluse" are kept in WinSetup/ZGareForm.ini.
//
//     TZGareForm list(data, prompter, parent);
//     if (list.exec() == QDialog::Accepted) open(list.SelectedGara());
class TZGareForm : public QDialog {
    Q_OBJECT

  public:
    // iniFile: where the placement is kept; by default the file beside the program.
    TZGareForm(TData& data, ui::Prompter& prompter, QWidget* parent = nullptr,
               const QString& iniFile = defaultIniFile());

    static QString defaultIniFile();

    // GA_ID of the row the list closed on with OK; 0 otherwise (or on an empty list).
    qint64 SelectedGara() const { return m_selectedGara; }
    competition::CompetitionList& list() { return m_list; }

    QPushButton* BitBtn2;  // "Elimina Gara"
    QPushButton* btnCopia;  // "Copia gara"
    // What "Copia gara" asks (the dialog, or a test's answers); nothing: the user gave up.
    std::function<std::optional<competition::CompetitionCopyOptions>(const QString&, const QDate&)>
        askCopy;
    QCheckBox* CheckBox1;  // "Visualizza solo gare non concluse"
    QPushButton* btnOk;
    QPushButton* btnAnnulla;
    ui::DatasetGrid* RxDBGrid1;

  public slots:
    void done(int result) override;

  private:
    void CheckBox1Click();
    void BitBtn2Click();
    void btnCopiaClick();
    ui::CellStyle RxDBGrid1GetCellParams(int row, int column) const;

    TData& m_data;
    ui::Prompter& m_prompter;
    competition::CompetitionList m_list;
    ui::Placement m_placement;
    core::SearchListLayout m_look;
    qint64 m_selectedGara = 0;
};
