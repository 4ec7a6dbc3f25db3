#pragma once

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "core/SearchListLayout.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DatasetGrid.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Prompter.h"
#include "registers/ArcherSearch.h"

class TData;

// The archer list: a modal window to find an archer by card, surname or company and choose him.
// After exec() == Accepted, SelectedCard() is the chosen card (0 when the list showed none).
//
//     TZArcieriForm list(data, parent);
//     if (list.exec() == QDialog::Accepted) open(list.SelectedCard());
//
// It reads through its own transaction, trArcieri, which it rolls back when it closes; only a
// deletion writes, and that is committed at once. Its place and column layout are kept in
// WinSetup/ZArcieriForm.ini beside the program, under a group of its own (the company list keeps
// its own group in the same file).
class TZArcieriForm : public QDialog {
    Q_OBJECT

  public:
    // iniFile: where the placement is kept; prompter: the message boxes (the window's own when
    // none is given).
    explicit TZArcieriForm(TData& data, QWidget* parent = nullptr,
                           const QString& iniFile = defaultIniFile(),
                           ui::Prompter* prompter = nullptr);
    ~TZArcieriForm() override;

    static QString defaultIniFile();

    // AR_TESSERA of the row the list closed on with OK; 0 until then, or when it had no row.
    qint64 SelectedCard() const { return m_selectedCard; }
    registers::ArcherSearchMode mode() const;
    registers::ArcherSearch& search() { return *m_search; }

    // Closing, with any result: the choice is taken, the transaction rolled back, the place saved.
    void done(int result) override;

    QGroupBox* RadioGroup1;  // "Cerca/Ordina per..."
    QButtonGroup* RadioButtons;
    QLineEdit* Edit1;      // "Cerca"
    QPushButton* BitBtn2;  // "Elimina arciere"
    QPushButton* BitBtn4;  // "Conta visibili"
    QPushButton* BitBtnOk;
    QPushButton* BitBtnAnnulla;
    ui::DatasetGrid* DBGrid1;
    QTimer* Timer1;  // 1500 ms after the last key, the search runs

  public slots:
    void ApplySearch();
    void Timer1Timer();
    void RadioGroup1Click();
    void BitBtn2Click();
    void BitBtn4Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Edit1KeyPress: true when the key was handled here and goes no further.
    bool Edit1KeyPress(QKeyEvent* event);
    void buildWindow();

    db::Transaction trArcieri;
    std::unique_ptr<ui::Prompter> m_ownPrompter;
    std::unique_ptr<registers::ArcherSearch> m_search;
    ui::Placement m_placement;
    core::SearchListLayout m_look;
    qint64 m_selectedCard = 0;
};
