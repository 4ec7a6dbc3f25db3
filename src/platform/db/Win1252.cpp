#include "Win1252.h"

#include <QSet>
#include <array>

namespace db {

namespace {

// 0x80..0x9F are the only bytes where Windows-1252 differs from Latin-1. The five unassigned
// ones decode to the C1 control of the same value, as the Windows converter does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

char encodeOne(char16_t c) {
    // ASCII and U+00A0 to U+00FF keep their value as the byte. The rest is searched in the table:
    // U+20AC sits at index 0 and becomes 0x80, while U+0080 is not in it and ends as '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

bool fitsOne(char32_t c) {
    // The range test must come before the cast, which would cut U+10041 down to 0x0041 and pass it
    // off as "A".
    return c == u'?' || (c <= 0xFFFF && encodeOne(static_cast<char16_t>(c)) != '?');
}

// Letters of Latin alphabets that Unicode does not decompose into a base letter and a mark.
struct Near {
    char32_t letter;
    const char* text;
};
constexpr Near kNear[] = {
    {0x0141, "L"},  {0x0142, "l"},  {0x0110, "D"},  {0x0111, "d"}, {0x0126, "H"},
    {0x0127, "h"},  {0x0131, "i"},  {0x0138, "k"},  {0x013F, "L"}, {0x0140, "l"},
    {0x014A, "N"},  {0x014B, "n"},  {0x0166, "T"},  {0x0167, "t"}, {0x0180, "b"},
    {0x0197, "I"},  {0x01B5, "Z"},  {0x01B6, "z"},  {0x0189, "D"}, {0x0256, "d"},
    {0x0132, "IJ"}, {0x0133, "ij"}, {0x1E9E, "SS"}, {0x0237, "j"}, {0x2212, "-"},
};

QString nearLetters(char32_t c) {
    // The table is asked before Unicode: U+013F has a compatibility decomposition into L and a
    // middle dot, and the table makes it a plain "L".
    for (const Near& n : kNear)
        if (n.letter == c) return QString::fromLatin1(n.text);
    // the decomposition's parts that the code page holds, marks dropped
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    QString out;
    for (char32_t part : decomposed.toUcs4()) {
        if (QChar::category(part) == QChar::Mark_NonSpacing ||
            QChar::category(part) == QChar::Mark_Enclosing ||
            QChar::category(part) == QChar::Mark_SpacingCombining)
            continue;
        // A part that does not fit is dropped too, so the result can be empty, as it is for a
        // Chinese character.
        if (fitsOne(part)) out += QString::fromUcs4(&part, 1);
    }
    return out;
}

}  // namespace

QString composed(const QString& text) {
    // below the first combining mark (U+0300) nothing composes: most texts pay one scan
    for (const QChar c : text)
        if (c.unicode() >= 0x0300) return text.normalized(QString::NormalizationForm_C);
    return text;
}

QByteArray toWin1252(const QString& input) {
    const QString text = composed(input);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;  // one character outside the code page, one '?'
            out.append('?');
            continue;
        }
        out.append(encodeOne(c.unicode()));
    }
    return out;
}

QString fromWin1252(const char* data, int size) {
    // The characters start out uninitialized, so the loop has to write all size positions.
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (int i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QString fromWin1252(const QByteArray& bytes) {
    return fromWin1252(bytes.constData(), static_cast<int>(bytes.size()));
}

}  // namespace db

namespace db {

QStringList outsideWin1252(const QString& input) {
    const QString text = composed(input);
    // a set beside the list: a text of thousands of different characters costs its length,
    // not its length squared
    QStringList out;
    QSet<char32_t> seen;
    for (char32_t c : text.toUcs4()) {
        if (fitsOne(c) || seen.contains(c)) continue;
        seen.insert(c);
        out << QString::fromUcs4(&c, 1);
    }
    return out;
}

bool fitsWin1252(const QString& input) {
    const QString text = composed(input);
    for (const QChar c : text)
        if (c != u'?' && encodeOne(c.unicode()) == '?') return false;
    return true;
}

QString describeCharacters(const QStringList& characters) {
    QStringList named;
    for (const QString& c : characters.mid(0, kNamedCharacters))
        named
            << QStringLiteral("%1 (U+%2)")
                   .arg(c,
                        QString::number(c.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
    QString out = named.join(QStringLiteral(", "));
    if (characters.size() > kNamedCharacters)
        out += QStringLiteral(" e altri %1").arg(characters.size() - kNamedCharacters);
    return out;
}

QString quotedText(const QString& text) {
    if (text.size() <= kQuotedText) return text;
    return text.left(kQuotedText) + QString::fromUtf8("… (%1 caratteri)").arg(text.size());
}

QString unstorableText(const QString& text) {
    return QString::fromUtf8(
               "Il testo \"%1\" contiene caratteri che il database non può conservare: %2.\r"
               "Sostituirli con lettere dell'alfabeto italiano o europeo occidentale.")
        .arg(quotedText(text), describeCharacters(outsideWin1252(text)));
}

QString closestWin1252(const QString& input) {
    const QString text = composed(input);
    if (fitsWin1252(text)) return text;
    QString out;
    for (char32_t c : text.toUcs4()) out += fitsOne(c) ? QString::fromUcs4(&c, 1) : nearLetters(c);
    return out;
}

}  // namespace db
