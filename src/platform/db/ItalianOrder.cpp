/*
 * Orders texts by comparing keys of plain capitals first and finer differences when the keys
 * agree. baseLetters turns one character into the letters it counts as, looking in baseOf before
 * anything else beyond ASCII; italianSortKey and withBlanks build their strings from it. The
 * comparison of two texts goes down four levels until one decides, and the comparison of two
 * QVariants adds nulls and numbers. italianSort works out the keys beforehand and falls back on
 * that comparison where the keys cannot decide.
 */
#include "ItalianOrder.h"

#include <QMetaType>
#include <algorithm>
#include <numeric>

namespace db {

namespace {

// What each letter of Windows-1252 beyond ASCII sorts as: its base letters in capitals.
// Letters of other alphabets never reach the database; they fall back to their decomposition.
const char* baseOf(char16_t c) {
    // A null result means that the table has no entry, not that the character is dropped:
    // baseLetters decides that. × (0x00D7) and ÷ (0x00F7) lie among the letters but have no case
    // here, so they end up as signs.
    switch (c) {
        case 0x00C0:
        case 0x00C1:
        case 0x00C2:
        case 0x00C3:
        case 0x00C4:
        case 0x00C5:
        case 0x00E0:
        case 0x00E1:
        case 0x00E2:
        case 0x00E3:
        case 0x00E4:
        case 0x00E5:
        case 0x00AA:
            return "A";
        case 0x00C6:
        case 0x00E6:
            return "AE";
        case 0x00C7:
        case 0x00E7:
            return "C";
        case 0x00C8:
        case 0x00C9:
        case 0x00CA:
        case 0x00CB:
        case 0x00E8:
        case 0x00E9:
        case 0x00EA:
        case 0x00EB:
            return "E";
        case 0x00CC:
        case 0x00CD:
        case 0x00CE:
        case 0x00CF:
        case 0x00EC:
        case 0x00ED:
        case 0x00EE:
        case 0x00EF:
            return "I";
        case 0x00D0:
        case 0x00F0:
            return "D";
        case 0x00D1:
        case 0x00F1:
            return "N";
        case 0x00D2:
        case 0x00D3:
        case 0x00D4:
        case 0x00D5:
        case 0x00D6:
        case 0x00D8:
        case 0x00F2:
        case 0x00F3:
        case 0x00F4:
        case 0x00F5:
        case 0x00F6:
        case 0x00F8:
        case 0x00BA:
            return "O";
        case 0x0152:
        case 0x0153:
            return "OE";
        case 0x00D9:
        case 0x00DA:
        case 0x00DB:
        case 0x00DC:
        case 0x00F9:
        case 0x00FA:
        case 0x00FB:
        case 0x00FC:
            return "U";
        case 0x00DD:
        case 0x00FD:
        case 0x00FF:
        case 0x0178:
            return "Y";
        case 0x00DE:
        case 0x00FE:
            return "TH";
        case 0x00DF:
            return "SS";
        case 0x0160:
        case 0x0161:
            return "S";
        case 0x017D:
        case 0x017E:
            return "Z";
        case 0x0192:
            return "F";
        default:
            return nullptr;
    }
}

// The base letters of one character, or empty when it does not count (blanks, apostrophes,
// hyphens and every other sign).
QString baseLetters(QChar c) {
    if (c.unicode() < 0x80) {
        if (c.isLetterOrNumber()) return QString(c.toUpper());
        return {};
    }
    // The table comes before the decomposition because letters such as Ø and Æ have none: they
    // would keep their own code point and sort after Z.
    if (const char* base = baseOf(c.unicode())) return QString::fromLatin1(base);
    if (!c.isLetterOrNumber()) return {};
    const QString decomposed = c.decomposition();
    if (!decomposed.isEmpty() && decomposed.at(0).isLetter())
        return QString(decomposed.at(0).toUpper());
    return QString(c.toUpper());
}

// Second level: the letters and the blanks between words, still without accents or case.
QString withBlanks(const QString& text) {
    // A run of signs becomes one blank and a leading run none, so "D' ANGELO" gives "D ANGELO";
    // trimmed() takes off the blank that a trailing sign leaves.
    QString out;
    for (const QChar c : text) {
        const QString base = baseLetters(c);
        if (!base.isEmpty())
            out += base;
        else if (!out.isEmpty() && out.back() != u' ')
            out += u' ';
    }
    return out.trimmed();
}

int sign(int n) {
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

}  // namespace

QString italianSortKey(const QString& text) {
    QString key;
    key.reserve(text.size());
    for (const QChar c : text) key += baseLetters(c);
    return key;
}

int italianCompare(const QString& a, const QString& b) {
    // Each level is reached only when the ones before it are equal. "Nicolò" and "NICOLO" share
    // the key NICOLO and have no blanks; the third level then finds Ò (0xD2) after O (0x4F) and
    // the result is 1.
    if (const int primary = italianSortKey(a).compare(italianSortKey(b))) return sign(primary);
    // a blank sorts before a letter: "DE SANTIS" comes before "DESANTIS"
    if (const int blanks = withBlanks(a).compare(withBlanks(b))) return sign(blanks);
    // unaccented first: capitals and plain letters have the lower code points
    if (const int accents = a.toUpper().compare(b.toUpper())) return sign(accents);
    // Case decides last, by code point: "Rossi" comes before "rossi" because R is 0x52 and r is
    // 0x72.
    return sign(a.compare(b));
}

int italianCompare(const QVariant& a, const QVariant& b) {
    const bool nullA = a.isNull() || !a.isValid(), nullB = b.isNull() || !b.isValid();
    if (nullA || nullB) return nullA == nullB ? 0 : (nullA ? -1 : 1);
    const auto isText = [](const QVariant& v) {
        return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
    };
    // One text is enough for both values to be compared as texts.
    if (isText(a) || isText(b)) return italianCompare(a.toString(), b.toString());
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

void italianSort(QList<QVector<QVariant>>& rows, const std::vector<int>& columns) {
    if (columns.empty() || rows.size() < 2) return;
    const auto isText = [](const QVariant& v) {
        return v.isValid() && !v.isNull() &&
               (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray);
    };
    const qsizetype n = rows.size();
    const size_t width = columns.size();
    // Laid out row after row: with two columns, the key of row 3, column 1 is at 3 * 2 + 1 = 7.
    std::vector<QString> keys(size_t(n) * width);  // a text's key; empty for any other value
    for (qsizetype r = 0; r < n; ++r)
        for (size_t c = 0; c < width; ++c)
            if (const QVariant& v = rows[r].value(columns[c]); isText(v))
                keys[size_t(r) * width + c] = italianSortKey(v.toString());
    // Row numbers are sorted instead of the rows, because the keys are found by a row's original
    // position.
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype i, qsizetype j) {
        for (size_t c = 0; c < width; ++c) {
            const QVariant& a = rows[i].value(columns[c]);
            const QVariant& b = rows[j].value(columns[c]);
            if (isText(a) && isText(b)) {
                const int primary =
                    keys[size_t(i) * width + c].compare(keys[size_t(j) * width + c]);
                if (primary != 0) return primary < 0;
                if (a.toString() == b.toString()) continue;  // the same text: the next column
            }
            // Reached by different texts with equal keys and by pairs that are not both texts.
            if (const int d = italianCompare(a, b)) return d < 0;
        }
        return false;
    });
    QList<QVector<QVariant>> sorted;
    sorted.reserve(n);
    // Each row number occurs once in order, so no row is moved from twice.
    for (const qsizetype r : order) sorted.push_back(std::move(rows[r]));
    rows = std::move(sorted);
}

}  // namespace db
