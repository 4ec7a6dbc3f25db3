#pragma once

#include <QString>
#include <QVector>

#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace competition {

// What the page "Prenotazioni/Riepiloghi posti" shows of a competition's places, read in one
// go and kept as plain values for its controls and grids.
struct PlacesFigures {
    qint64 available = 0;  // "Posti disponibili": GA_POSTI (none given counts as 0)
    qint64 reserved = 0;   // "Posti prenotati": places of the reservations not waiting
    qint64 entrants = 0;   // "Numero Iscritti": entrants neither waiting nor absent
    qint64 remaining = 0;  // "Posti Rimanenti": available - reserved - entrants; may be negative

    // "In Attesa": "Iscritti" (entrants waiting), "Assenti" (absent entrants) and
    // "Prenotazioni" (places of waiting reservations), in that order; 0 when there are none.
    struct Waiting {
        QString type;
        qint64 number = 0;
    };
    QVector<Waiting> waiting;

    // "Iscritti per classe/categoria", in class and category order.
    struct ClassCount {
        QString classCode;
        QString category;
        qint64 count = 0;
    };
    QVector<ClassCount> perClass;
};

// RefreshPlacesSummary's reading: the counting statements of the page, on the competition
// window's transaction so that its own saved work counts.
class PlacesSummary {
  public:
    explicit PlacesSummary(db::Transaction& transaction);

    // includeWaiting: "Includi arcieri in lista d'attesa"; absent entrants are counted per class
    // and category either way.
    PlacesFigures Refresh(qint64 competition, bool includeWaiting);

  private:
    db::Query qPlaces;  // TData::PlacesCountSql
    db::Query qNumInAttesa;
    db::Query QClassiCateg;
};

}  // namespace competition
