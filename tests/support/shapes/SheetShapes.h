#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Spreadsheets of at most 1 MB made by code in the shapes that once cost a reader far more than
// their size (a string table split over thousands of records, one cell a million rows down, XML
// that nests or declares without end) or that a reader refused although their sheet is intact.
// The benchmark runs every one through the program's own commands; the tests read a few. Nothing
// of them is stored: each is made when asked for.
namespace shapes {

struct Shape {
    QString name;      // readable, unique: "xls_strings_over_150000_continues"
    QString fileName;  // with the extension the file would have: "arcieri.xls"
    // the trivola-cli command that reads it and its options, the file last: the same work a user
    // starts ("update-archers", "--keep-manual", "--keep-missing")
    QStringList command;
    std::function<QByteArray()> make;
    // true: the sheet is intact and must be read (a damage outside it); false: refusing is fine
    bool mustRead = false;
};

// The .xls files and their compound document (XlsShapes.cpp).
std::vector<Shape> xlsShapes();
// The .xlsx and .ods files: zip and XML (ZipShapes.cpp).
std::vector<Shape> zipShapes();
// Cells whose values cost the register passes: long, repeated, many, of many characters
// (RegisterShapes.cpp).
std::vector<Shape> registerShapes();

// Every shape, in that order.
std::vector<Shape> all();

}  // namespace shapes
