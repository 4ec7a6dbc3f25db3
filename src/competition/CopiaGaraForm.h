#pragma once

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <optional>

#include "competition/CompetitionCopy.h"

// What "Copia gara" asks: the new competition's description and date, and whether its
// reservations and entrants come along. Offered with the old description and the date a year on.
class TCopiaGaraForm : public QDialog {
    Q_OBJECT

  public:
    TCopiaGaraForm(const QString& description, const QDate& date, QWidget* parent = nullptr);

    competition::CompetitionCopyOptions options() const;
    // The dialog shown modally; nothing when the user cancels.
    static std::optional<competition::CompetitionCopyOptions> ask(const QString& description,
                                                                  const QDate& date,
                                                                  QWidget* parent);

    QLineEdit* edDescrizione;
    QDateEdit* edData;
    QCheckBox* cbPrenotazioni;
    QCheckBox* cbIscritti;
};
