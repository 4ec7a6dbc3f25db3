#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace sheet {

// The largest sheet each format can hold. A file that names a row or column beyond them was not
// made by a spreadsheet program (or was made to hurt), and is refused rather than believed.
constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxColumns = 256;
constexpr int kOpenMaxRows = 1048576;  // .xlsx and .ods
constexpr int kOpenMaxColumns = 16384;
// The longest text a cell holds in every format.
constexpr int kMaxCellText = 32767;

// Checked arithmetic for numbers read from a file: false when the result does not fit.
template <class T>
[[nodiscard]] bool checkedAdd(T a, T b, T& result) {
    return !__builtin_add_overflow(a, b, &result);
}
template <class T>
[[nodiscard]] bool checkedMultiply(T a, T b, T& result) {
    return !__builtin_mul_overflow(a, b, &result);
}

// Number formats: whether a built-in format id or a custom format code shows a date or time.
// The ids and the codes are the same in .xls and .xlsx.
bool isDateFormatId(int id);
bool isDateFormatCode(const QString& code);

// A date serial number (days since the workbook's epoch, a fraction for the time) as a cell
// shows it: dd/MM/yyyy, or hh:mm:ss for a time alone. Empty when the number is no date a
// spreadsheet can show (negative, not finite, or past 31/12/9999): the caller refuses the cell.
std::optional<QString> serialText(double serial, bool base1904);

}  // namespace sheet
