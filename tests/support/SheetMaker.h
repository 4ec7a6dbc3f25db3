#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// A small .xlsx made in code for a test: one sheet whose rows hold the given cells (a QString is
// a text cell, a whole number or a double a number cell, a QDate a date cell, an invalid QVariant
// an empty cell). What a spreadsheet program would save, reduced to what matters.
void makeXlsx(const QString& path, const QVector<QVariantList>& rows);
