#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

// Names in the order an Italian reader looks them up, as in a phone book: accented letters with
// their base letter (È with E, Ç with C), Œ and Æ as OE and AE, ß as SS, and blanks, apostrophes
// and hyphens left out, so that D'ANGELO comes between DANESI and DANTE and DE SANTIS beside
// DESANTIS. The text the database holds is Windows-1252, so a table of our own over that
// repertoire orders every list the same way on every machine, with no collation library.
namespace db {

// The letters and digits that decide the order, in capitals without accents ("D'Àngelo" →
// "DANGELO"). Texts with the same key are told apart by italianCompare.
QString italianSortKey(const QString& text);

// <0, 0 or >0. Texts that only differ in blanks, accents or case come in a fixed order: the
// one with blanks first ("DE SANTIS" before "DESANTIS"), then unaccented before accented, then
// capitals before small letters; 0 only for the same text.
int italianCompare(const QString& a, const QString& b);

// The order of one column of a list: nulls first (as the engine sorts), numbers by value and
// texts by italianCompare.
int italianCompare(const QVariant& a, const QVariant& b);

// Sorts rows by the values at columns, each in that order (italianCompare), keeping the order of
// equal rows. Each text's key is worked out once per row, not once per comparison: a list of
// 20,000 archers costs 20,000 keys, not a million.
void italianSort(QList<QVector<QVariant>>& rows, const std::vector<int>& columns);

}  // namespace db
