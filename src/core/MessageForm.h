#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

class QMdiArea;

// A list of text lines, either as a question before a long operation goes on ("Continua" /
// "Annulla l'elaborazione", or only the latter as a refusal), shown modally by the caller, or
// as a reminder that stays open among the main window's child windows. Closing it, by any
// means, destroys it.
class TMessageForm : public QDialog {
    Q_OBJECT

  public:
    // reminder: a child window of mdiArea, visible at once; otherwise an ordinary dialog that the
    // caller shows with exec() (Accepted means go on).
    TMessageForm(QWidget* owner, const QStringList& lines, bool reminder, bool continueSwitch,
                 QMdiArea* mdiArea = nullptr);

    QPlainTextEdit* Memo;
    QWidget* Chiudi;
    QWidget* Continua;
    QWidget* Ferma;
};
