/*
 * Derives new test inputs for file readers by changing existing ones at random. The entry points
 * work at different depths: raw bytes, XML text, members of a zip archive, records of an XLS
 * workbook stream, and the tree or tables of a compound file. The deeper ones unpack the input,
 * change one or more parts and pack it again, so the change lands behind the outer format's own
 * checks; mutateZip hands members down to mutateXml or mutateBytes. Choices come from the Random
 * passed in. An empty result from the container mutators means that no usable input came out.
 */
#include "Mutate.h"

#include <zip.h>

#include <QByteArrayList>
#include <QString>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/sheet/CompoundFile.h"
#include "platform/sheet/SheetError.h"
#include "platform/sheet/XlsWorkbook.h"

namespace fuzz {

namespace {

// The values that break readers most often: the edges of the integer types.
constexpr quint64 kInteresting[] = {
    0,      1,      0x7F,    0x80,       0xFF,       0x100,      0x7FFF,
    0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF,
    0x3FFF, 0x4000, 16384,   65536,      1048576,    1048577,    2000000000,
};

// Overwrites up to width bytes at `at` with the low bytes of value, never growing data: whatever
// would fall past the end is dropped. For 0x0100 and width 2, little-endian writes 00 01 and
// big-endian 01 00. A value wider than the field loses its high bytes, so 0x10000 in two bytes
// becomes 0.
void putInteger(QByteArray& data, qsizetype at, quint64 value, int width, bool bigEndian) {
    for (int i = 0; i < width && at + i < data.size(); ++i) {
        const int shift = 8 * (bigEndian ? width - 1 - i : i);
        data[at + i] = char((value >> shift) & 0xFF);
    }
}

// The limit is 16 in 90% of calls, 256 in 9% and 4096 in 1%.
qsizetype runLength(Random& random, qsizetype size) {
    // mostly short runs, now and then a long one
    const qsizetype limit = random.percent(90) ? 16 : random.percent(90) ? 256 : 4096;
    // For a size of at least 1 the result lies between 1 and size. Callers rely on this: they draw
    // a start from size - length + 1 places, which must not drop to zero.
    return 1 + random.below(std::max<qsizetype>(1, std::min(limit, size)));
}

// Makes one change in place, picked from ten cases of which two pairs share a body. The pool
// serves the splice alone, so with an empty pool that case leaves the data as it is.
void mutateOnce(Random& random, QByteArray& data, const QList<QByteArray>& pool,
                qsizetype maxSize) {
    // The cases below draw a position below size, so empty data gets a single byte instead. An
    // earlier round can get here by deleting the whole content.
    if (data.isEmpty()) {
        data.append(char(random.below(256)));
        return;
    }
    const qsizetype size = data.size();
    switch (random.below(10)) {
        case 0: {  // one bit
            const qsizetype at = random.below(size);
            // XOR with a one-bit mask flips exactly that bit: 0x41 with bit 5 chosen becomes 0x61.
            data[at] = char(quint8(data[at]) ^ (1u << random.below(8)));
            break;
        }
        case 1:  // one byte
            data[random.below(size)] = char(random.below(256));
            break;
        case 2:
        case 3: {  // an interesting integer, 1, 2, 4 or 8 bytes wide
            // The width 4 is listed twice to make it twice as likely as the others.
            const int widths[] = {1, 2, 4, 4, 8};
            putInteger(data, random.below(size), random.pick(kInteresting), random.pick(widths),
                       random.percent(20));
            break;
        }
        case 4: {  // a small sum on a field
            const qsizetype at = random.below(size);
            // Adds between -17 and 17 and wraps within the byte, with no carry into its neighbour:
            // 250 plus 10 gives 4. This moves counts and lengths slightly off instead of replacing
            // them.
            data[at] = char(quint8(data[at]) + char(random.below(35) - 17));
            break;
        }
        case 5: {  // delete a run
            const qsizetype length = runLength(random, size);
            // The start is drawn so that the run fits entirely; when length equals size the only
            // start is 0 and the data becomes empty.
            data.remove(random.below(size - length + 1), length);
            break;
        }
        case 6: {  // insert a run of one byte or of random bytes
            const qsizetype length = runLength(random, size);
            QByteArray run = random.percent(50) ? QByteArray(length, char(random.below(256)))
                                                : QByteArray(length, Qt::Uninitialized);
            if (run.at(0) != run.at(run.size() - 1) || length == 1)
                for (char& c : run) c = char(random.below(256));
            data.insert(random.below(size + 1), run);
            break;
        }
        case 7:
        case 8: {  // duplicate a run of the input, once or many times
            const qsizetype length = runLength(random, size);
            // Taken as a copy before the insertion, since the insertion shifts the data it was
            // read from.
            const QByteArray run = data.mid(random.below(size - length + 1), length);
            const int times = random.percent(80) ? 1 : int(1 + random.below(64));
            // The extra 1 allows insertion after the last byte. The longest run, 4096 bytes
            // repeated 64 times, adds 262144 bytes before the cut at the end of the function.
            data.insert(random.below(size + 1), run.repeated(times));
            break;
        }
        case 9: {  // splice: the head of this input and the tail of another
            if (pool.isEmpty()) break;
            const QByteArray& other = pool.at(random.below(pool.size()));
            if (other.isEmpty()) break;
            // The head may be empty or the whole input, while the tail has at least one byte, so a
            // splice never yields empty data.
            data = data.left(random.below(size + 1)) + other.mid(random.below(other.size()));
            break;
        }
    }
    // Several cases grow the data without looking at maxSize; this cut is what bounds them, at the
    // cost of the tail.
    if (data.size() > maxSize) data.truncate(maxSize);
}

// ---- XML ----------------------------------------------------------------------------------

// Values put into attributes: numbers at and past every limit, addresses past the grid,
// value types and dates a reader must refuse or survive.
const char* const kAttributeValues[] = {"0",
                                        "-1",
                                        "1",
                                        "2",
                                        "255",
                                        "256",
                                        "257",
                                        "65535",
                                        "65536",
                                        "65537",
                                        "16384",
                                        "16385",
                                        "1048576",
                                        "1048577",
                                        "2000000000",
                                        "2147483647",
                                        "2147483648",
                                        "-2147483648",
                                        "4294967295",
                                        "4294967296",
                                        "99999999999",
                                        "99999999999999999999999",
                                        "1e308",
                                        "-1e308",
                                        "1e-320",
                                        "NaN",
                                        "inf",
                                        "0.5",
                                        "",
                                        " ",
                                        "x",
                                        "A0",
                                        "A1",
                                        "XFD1",
                                        "XFE1",
                                        "XFD1048576",
                                        "A1048577",
                                        "ZZZ99999999",
                                        "AAAAAAAAAAAAAAA1",
                                        "A1:XFD1048576",
                                        "B2:A1",
                                        "$A$1",
                                        "s",
                                        "str",
                                        "inlineStr",
                                        "e",
                                        "b",
                                        "n",
                                        "d",
                                        "float",
                                        "string",
                                        "date",
                                        "boolean",
                                        "percentage",
                                        "currency",
                                        "time",
                                        "1899-12-30",
                                        "9999-12-31T23:59:59",
                                        "10000-01-01",
                                        "-0001-01-01",
                                        "P99999999H",
                                        "true",
                                        "false",
                                        "#FF00FF",
                                        "#zz",
                                        "master-data",
                                        "group-footer"};

// The attributes that carry sizes and positions: chosen more often.
const char* const kKeyAttributes[] = {"r=",
                                      "s=",
                                      "t=",
                                      "ref=",
                                      "spans=",
                                      "count=",
                                      "uniqueCount=",
                                      "number-rows-repeated=",
                                      "number-columns-repeated=",
                                      "text:c=",
                                      "value-type=",
                                      "office:value=",
                                      "date-value=",
                                      "number-columns-spanned=",
                                      "height=",
                                      "left=",
                                      "top=",
                                      "width=",
                                      "columns=",
                                      "rows=",
                                      "numFmtId=",
                                      "xfId=",
                                      "sheetId=",
                                      "r:id=",
                                      "Target="};

// Start positions of the attribute values of xml (the character after the opening quote).
QList<qsizetype> attributeValues(const QByteArray& xml, bool keyOnly) {
    // A plain byte search for an equals sign followed by a double quote, not a parse:
    // single-quoted values are missed, and the same two characters in text count as a match. The
    // list stops at 100000 entries to bound memory and time.
    QList<qsizetype> starts;
    for (qsizetype at = xml.indexOf("=\""); at >= 0 && starts.size() < 100000;
         at = xml.indexOf("=\"", at + 2)) {
        if (keyOnly) {
            bool key = false;
            for (const char* name : kKeyAttributes) {
                const qsizetype length = qsizetype(std::strlen(name));
                // `at` is the position of the equals sign and the names end with it, so the bytes
                // ending there are compared. In <c r="B2"> the sign is at 4, the two bytes from 3
                // are r= and the value starts at 6. It is a suffix match: xmlns= also passes,
                // through s=.
                if (at + 1 >= length && xml.mid(at + 1 - length, length) == name) key = true;
            }
            if (!key) continue;
        }
        starts.append(at + 2);
    }
    return starts;
}

// Where the element that starts at `start` (a '<' followed by a name) ends, one past its '>';
// -1 when it does not end.
qsizetype elementEnd(const QByteArray& xml, qsizetype start) {
    // Counts open elements and stops when the count is back at zero. For <a><b/></a> the depth
    // goes 1, 1, 0 and the result is 11. Names are not compared, so in damaged XML the end is
    // simply where the tags balance. A '>' inside an attribute value is taken for the end of the
    // tag.
    int depth = 0;
    for (qsizetype at = start; at < xml.size();) {
        const qsizetype open = xml.indexOf('<', at);
        if (open < 0) return -1;
        const qsizetype close = xml.indexOf('>', open);
        if (close < 0) return -1;
        const bool closing = open + 1 < xml.size() && xml.at(open + 1) == '/';
        // Processing instructions, comments and declarations neither open nor close an element, so
        // they must leave the depth alone.
        const bool special =
            open + 1 < xml.size() && (xml.at(open + 1) == '?' || xml.at(open + 1) == '!');
        const bool empty = xml.at(close - 1) == '/';
        if (!special) {
            if (closing)
                --depth;
            else if (!empty)
                ++depth;
        }
        at = close + 1;
        // A self-closing first tag never raises the depth, so it returns here at once, just past
        // its own '>'.
        if (depth <= 0) return at;
    }
    return -1;
}

// Lists each '<' that opens an element, in document order, leaving out closing tags, comments,
// declarations and processing instructions. In a well-formed document the first entry is normally
// the root, which is why some callers start choosing at index 1.
QList<qsizetype> elementStarts(const QByteArray& xml) {
    QList<qsizetype> starts;
    for (qsizetype at = xml.indexOf('<'); at >= 0 && starts.size() < 100000;
         at = xml.indexOf('<', at + 1)) {
        // The cast to quint8 is needed because std::isalpha is undefined for negative values,
        // which bytes above 0x7F give where char is signed.
        if (at + 1 < xml.size() && (std::isalpha(quint8(xml.at(at + 1))) || xml.at(at + 1) == '_'))
            starts.append(at);
    }
    return starts;
}

// Fragments that mutateXmlOnce inserts whole behind any tag, also where the format does not allow
// them. Some stand for far more than their length: a row repeated 1000000 times with a cell
// repeated 16384 times claims about 16 billion cells.
const char* const kOdsSnippets[] = {
    "<office:annotation><text:p>NOTA</text:p></office:annotation>",
    "<text:s text:c=\"2000000000\"/>",
    "<text:s text:c=\"-5\"/>",
    "<text:s/>",
    "<text:tab/>",
    "<text:line-break/>",
    "<text:span>y</text:span>",
    "<text:p>SI</text:p>",
    "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
    "table:number-columns-repeated=\"16384\"><text:p>x</text:p></table:table-cell>"
    "</table:table-row>",
    "<table:table-cell table:number-columns-repeated=\"2147483647\"><text:p>x</text:p>"
    "</table:table-cell>",
    "<table:table-cell office:value-type=\"date\" office:date-value=\"99999-01-01\"/>",
    "<table:table-cell office:value-type=\"float\" office:value=\"1e308\"><text:p>1</text:p>"
    "</table:table-cell>",
    "<table:covered-table-cell/>",
    "<table:table table:name=\"Due\"><table:table-row><table:table-cell><text:p>z</text:p>"
    "</table:table-cell></table:table-row></table:table>",
};

// Several of these lie just outside the grid, whose last cell is XFD1048576: row 1048577, column
// XFE. Others leave out the address, point at a string index of -1 or 99999, or contradict their
// declared type. The one with the x: prefix binds its namespace itself, so it stays well-formed
// wherever it lands.
const char* const kXlsxSnippets[] = {
    "<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>",
    "<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>",
    "<row><c><v>7</v></c></row>",
    "<c r=\"AAAAAAAAAAAAAAA1\" t=\"s\"><v>99999</v></c>",
    "<c r=\"XFE1\"><v>1</v></c>",
    "<c r=\"B2\" t=\"s\"><v>-1</v></c>",
    "<c r=\"C3\" t=\"inlineStr\"><is><t>in</t></is></c>",
    "<c r=\"D4\" s=\"9999\"><v>1e308</v></c>",
    "<c r=\"E5\" t=\"d\"><v>99999-01-01</v></c>",
    "<c r=\"F6\" t=\"b\"><v>2</v></c>",
    "<c r=\"G7\" t=\"e\"><v>#REF!</v></c>",
    "<c r=\"H8\"><f>1/0</f><v>x</v></c>",
    "<si><t>x</t></si>",
    "<si><r><t>a</t></r><r><t>b</t></r><rPh><t>ignored</t></rPh></si>",
    "<x:c r=\"B2\" xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<x:v>3</x:v></x:c>",
    "<mergeCell ref=\"A1:XFD1048576\"/>",
    "<sheet name=\"Due\" sheetId=\"9\" r:id=\"rId99\"/>",
    "<numFmt numFmtId=\"200\" formatCode=\"dd/mm/yyyy\"/>",
    "<xf numFmtId=\"14\"/>",
};

// Each fragment is balanced XML by itself; the trouble sits in the values and the bracketed
// expressions, such as infinite-looking sizes, unclosed brackets and wrong argument counts. A
// parser gets through the markup and hands them on.
const char* const kRepSnippets[] = {
    "<band kind=\"master-data\" height=\"5\" dataset=\"X\"><text left=\"0\" top=\"0\" "
    "width=\"10\" height=\"5\">[X.\"A\"]</text></band>",
    "<band kind=\"group-header\" condition=\"IIF(1,2,3)\" height=\"1e308\"/>",
    "<band kind=\"group-footer\" group=\"nessuno\" height=\"-1\"/>",
    "<shading key=\"Page#\" even=\"#zz\" odd=\"#FFFFFF\"/>",
    "<text left=\"-1e6\" top=\"1e308\" width=\"0\" height=\"NaN\">[Copy('abc', -1, "
    "2147483647)]</text>",
    "<text>[FormatDateTime('dd/MM/yyyy', 'x')] [FormatFloat('0.00', 1e308)] [SUM(COUNT())]"
    "</text>",
    "<text>[</text>",
    "<text>]]][[['</text>",
    "<picture left=\"1\" top=\"1\" width=\"1\" height=\"1\">IIF(</picture>",
    "<line left=\"0\" top=\"0\" width=\"1e308\" height=\"-1e308\" line-width=\"1e308\"/>",
    "<rect left=\"0\" top=\"0\" width=\"1\" height=\"1\" frame=\"all\" fill=\"#000\"/>",
    "<page width=\"0\" height=\"0\" columns=\"2147483647\" rows=\"-1\"/>",
    "<font name=\"\" size=\"1e308\" bold=\"maybe\"/>",
};

// Builds a document type declaration with entities e0 up to e1 .. e4. e0 is 10 characters and each
// level multiplies by ten, so e1 expands to 100 and e4 to 100000 characters, from a few hundred
// bytes of declaration.
QByteArray doctype(Random& random) {
    // an entity grown by nesting: each level names the one below it ten times
    const int levels = int(1 + random.below(4));
    QByteArray dtd = "<!DOCTYPE r [<!ENTITY e0 \"XXXXXXXXXX\">";
    for (int i = 1; i <= levels; ++i) {
        dtd += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&e" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    // Only declares the external entity; the references inserted by mutateXmlOnce name e0 to e4,
    // so nothing here asks for its content.
    if (random.percent(30)) dtd += "<!ENTITY ext SYSTEM \"file:///etc/passwd\">";
    dtd += "]>";
    return dtd;
}

// Makes one change by searching the text, without parsing it, so it also works on XML that earlier
// rounds have broken. A case that does not find what it needs breaks off. The result may exceed
// maxSize, which here only limits the copies of a duplicated element; mutateXml does the final
// cut.
void mutateXmlOnce(Random& random, QByteArray& xml, XmlDialect dialect, qsizetype maxSize) {
    switch (random.below(9)) {
        case 0:
        case 1:
        case 2: {  // an attribute's value swapped
            QList<qsizetype> starts = attributeValues(xml, random.percent(60));
            // When no key attribute is present, falls back to all attributes so that the round is
            // not wasted.
            if (starts.isEmpty()) starts = attributeValues(xml, false);
            if (starts.isEmpty()) break;
            const qsizetype start = starts.at(random.below(starts.size()));
            const qsizetype end = xml.indexOf('"', start);
            if (end < 0) break;
            // The quotes stay and only the text between them is replaced, possibly by nothing:
            // r="B2" may become r="XFE1" or r="".
            xml.replace(start, end - start, random.pick(kAttributeValues));
            break;
        }
        case 3: {  // a number in the text swapped for a hostile one
            QList<qsizetype> digits;
            // Collects the first digit of each run, so that a number is replaced whole and long
            // numbers do not weigh more than short ones. In a12b3 these are positions 1 and 4. The
            // scan covers all bytes, so digits in tags and attributes are found too.
            for (qsizetype at = 0; at < xml.size() && digits.size() < 100000; ++at)
                if (std::isdigit(quint8(xml.at(at))) &&
                    (at == 0 || !std::isdigit(quint8(xml.at(at - 1)))))
                    digits.append(at);
            if (digits.isEmpty()) break;
            const qsizetype start = digits.at(random.below(digits.size()));
            qsizetype end = start;
            while (end < xml.size() && std::isdigit(quint8(xml.at(end)))) ++end;
            xml.replace(start, end - start, random.pick(kAttributeValues));
            break;
        }
        case 4: {  // a DTD, its entity referenced from the text
            const QByteArray dtd = doctype(random);
            // An XML declaration has to be the very first thing in a document, so the DTD goes
            // right behind its closing ?>, or at 0 when there is none.
            const qsizetype declaration = xml.startsWith("<?xml") ? xml.indexOf("?>") : -1;
            const qsizetype at = declaration >= 0 ? declaration + 2 : 0;
            xml.insert(at, dtd);
            // The level is drawn apart from the DTD's own, so the reference may name an entity
            // that was never declared. At the other extreme, 2000 references to e4 are 8000 bytes
            // that expand to 200 million characters.
            const QByteArray reference = "&e" + QByteArray::number(random.below(5)) + ";";
            const int count = int(1 + random.below(random.percent(50) ? 4 : 2000));
            // Searched after the DTD went in, so the offsets already include it. The DTD adds no
            // entries itself, because its tags begin with <!. With fewer than two elements the DTD
            // stays without a reference.
            const QList<qsizetype> starts = elementStarts(xml);
            if (starts.size() < 2) break;
            // after the start tag of some element past the root
            const qsizetype element = starts.at(1 + random.below(starts.size() - 1));
            const qsizetype close = xml.indexOf('>', element);
            // A self-closing tag has no content for the references to go into.
            if (close < 0 || xml.at(close - 1) == '/') break;
            xml.insert(close + 1, reference.repeated(count));
            break;
        }
        case 5:
        case 6: {  // an element duplicated, once or many times
            const QList<qsizetype> starts = elementStarts(xml);
            if (starts.isEmpty()) break;
            const qsizetype start = starts.at(random.below(starts.size()));
            const qsizetype end = elementEnd(xml, start);
            if (end < 0) break;
            const QByteArray element = xml.mid(start, end - start);
            const int counts[] = {1, 1, 2, 10, 100, 1000, 100000};
            // The copies are limited to the room left, yet at least one is made. With maxSize
            // 1000, 400 bytes of XML and an element of 59 bytes, (1000 - 400) / 60 gives 10, so a
            // draw of 1000 becomes 10. This keeps a draw of 100000 from building a huge string
            // only to cut it.
            qsizetype times = random.pick(counts);
            times = std::max<qsizetype>(
                1, std::min(times, (maxSize - xml.size()) / (element.size() + 1)));
            // Inserted behind the original, so the copies become its siblings and the nesting
            // stays intact.
            xml.insert(end, element.repeated(times));
            break;
        }
        case 7: {  // an element dropped
            const QList<qsizetype> starts = elementStarts(xml);
            // Needs a second element because the root is never dropped: without it hardly anything
            // would be left to read.
            if (starts.size() < 2) break;
            const qsizetype start = starts.at(1 + random.below(starts.size() - 1));
            const qsizetype end = elementEnd(xml, start);
            // Also covers the -1 that elementEnd returns for an element without an end.
            if (end > start) xml.remove(start, end - start);
            break;
        }
        case 8: {  // a snippet of the format, after some tag
            const char* snippet = dialect == XmlDialect::Ods    ? random.pick(kOdsSnippets)
                                  : dialect == XmlDialect::Xlsx ? random.pick(kXlsxSnippets)
                                                                : random.pick(kRepSnippets);
            // Every '>' counts, whether it ends a start tag, an end tag or a declaration, so the
            // snippet can become a child, a sibling or content outside the root. Without a single
            // '>' it goes to the front.
            QList<qsizetype> closes;
            for (qsizetype at = xml.indexOf('>'); at >= 0 && closes.size() < 100000;
                 at = xml.indexOf('>', at + 1))
                closes.append(at + 1);
            const qsizetype at = closes.isEmpty() ? 0 : closes.at(random.below(closes.size()));
            xml.insert(at, snippet);
            break;
        }
    }
}

// ---- Zip ----------------------------------------------------------------------------------

struct Member {
    // Path inside the archive; isXml and chooseMember decide by it how and how often the member is
    // changed.
    QByteArray name;
    // The uncompressed content.
    QByteArray data;
    // Remembers that the member was not compressed, so that rezip writes it the same way.
    // OpenDocument expects this of its mimetype member.
    bool stored = false;
};

// The members of an archive, each read at most `limit` bytes; false when libzip cannot open
// it or a member claims more than the limit (the archive is left to the byte mutations).
bool unzip(const QByteArray& archive, qsizetype limit, QList<Member>& members) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means that libzip neither copies nor frees the buffer, so archive must stay alive and
    // unchanged until the zip is discarded below.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), archive.size(), 0, &error);
    zip_error_fini(&error);
    if (!source) return false;
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, nullptr);
    if (!zip) {
        // A failed open leaves the source with the caller; after a successful one the zip owns it
        // and frees it together with itself.
        zip_source_free(source);
        return false;
    }
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    // Reads at most the first 1000 members; those after them are missing from the repacked
    // archive.
    for (zip_int64_t i = 0; ok && i < count && i < 1000; ++i) {
        zip_stat_t st;
        // The claimed size is checked before the buffer below is allocated from it, so a false
        // header cannot demand more than limit bytes for a member.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
            st.size > zip_uint64_t(limit) || !st.name) {
            ok = false;
            break;
        }
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file) {
            ok = false;
            break;
        }
        Member m;
        m.name = st.name;
        m.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        m.data.resize(qsizetype(st.size));
        const zip_int64_t got = zip_fread(file, m.data.data(), st.size);
        zip_fclose(file);
        // Catches both a short read and the -1 of a failed one. The incomplete member is still
        // appended, but the loop ends and the false result tells the caller not to use the list.
        if (got != zip_int64_t(st.size)) ok = false;
        members.append(std::move(m));
    }
    // Closes without writing anything back and releases the source too.
    zip_discard(zip);
    return ok && !members.isEmpty();
}

// Writes the members in list order into a new archive in memory and returns its bytes, or an empty
// array when the archive cannot be built.
QByteArray rezip(const QList<Member>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!target) return {};
    // Takes a second reference: zip_close gives up the one held by the archive, and the finished
    // bytes are read from target after that.
    zip_source_keep(target);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
    if (!zip) {
        zip_source_free(target);
        return {};
    }
    for (const Member& m : members) {
        // The contents are not copied, and libzip reads them only in zip_close, so members must
        // not change before then.
        zip_source_t* data = zip_source_buffer(zip, m.data.constData(), m.data.size(), 0);
        // With the overwrite flag, a name that occurs twice replaces the earlier entry instead of
        // failing the add.
        const zip_int64_t index =
            data ? zip_file_add(zip, m.name.constData(), data, ZIP_FL_OVERWRITE) : -1;
        // An added source belongs to the archive; a rejected one is still ours to free. The member
        // is left out and the others go on.
        if (index < 0) {
            if (data) zip_source_free(data);
            continue;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), m.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0);
    }
    QByteArray result;
    // A failed close leaves the archive open, so it has to be discarded explicitly; result then
    // stays empty.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
    } else if (zip_source_open(target) == 0) {
        char buffer[65536];
        for (zip_int64_t got; (got = zip_source_read(target, buffer, sizeof buffer)) > 0;)
            result.append(buffer, qsizetype(got));
        zip_source_close(target);
    }
    // Gives back the reference taken by zip_source_keep.
    zip_source_free(target);
    return result;
}

// Decides by the ending alone, case-sensitively; .rels members are the relationship lists of
// Office packages and are XML as well.
bool isXml(const QByteArray& name) {
    return name.endsWith(".xml") || name.endsWith(".rels");
}

// Which member to change: the ones holding cells more often than the others.
qsizetype chooseMember(Random& random, const QList<Member>& members) {
    // Each index enters the list as often as its weight, 8, 3 or 1, and one entry is then drawn.
    // With content.xml, styles.xml and meta.xml the list has 12 entries, and content.xml holds 8
    // of them. Members that are not XML get no entry.
    QList<qsizetype> weighted;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QByteArray& name = members.at(i).name;
        if (!isXml(name)) continue;
        const bool cells = name == "content.xml" || name.startsWith("xl/worksheets/") ||
                           name == "xl/sharedStrings.xml";
        const bool structure = name == "xl/workbook.xml" || name == "xl/styles.xml" ||
                               name.endsWith(".rels") || name == "styles.xml";
        for (int w = cells ? 8 : structure ? 3 : 1; w > 0; --w) weighted.append(i);
    }
    // An archive without XML still gets a choice among all its members. The list must not be
    // empty, which unzip ensures by failing on an empty archive.
    if (weighted.isEmpty()) return random.below(members.size());
    return weighted.at(random.below(weighted.size()));
}

// Sizes, methods and name lengths in the local and central headers of the archive.
QByteArray mutateZipHeaders(Random& random, QByteArray archive) {
    // A field is given by its distance from the header's signature. The last local one, at 28, is
    // the length of the extra field.
    struct Field {
        qsizetype offset;
        int width;
    };
    // local header: method, crc, compressed, uncompressed, name length
    const Field local[] = {{8, 2}, {14, 4}, {18, 4}, {22, 4}, {26, 2}, {28, 2}};
    // central header: method, crc, compressed, uncompressed, name length, local offset
    const Field central[] = {{10, 2}, {16, 4}, {20, 4}, {24, 4}, {28, 2}, {42, 4}};
    // Headers are found by their signature bytes rather than through the directory, so this also
    // works on a damaged archive; a chance match inside compressed data is treated as a header
    // too.
    QList<qsizetype> locals, centrals;
    for (qsizetype at = archive.indexOf("PK\x03\x04"); at >= 0;
         at = archive.indexOf("PK\x03\x04", at + 4))
        locals.append(at);
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0;
         at = archive.indexOf("PK\x01\x02", at + 4))
        centrals.append(at);
    const int changes = int(1 + random.below(3));
    for (int i = 0; i < changes; ++i) {
        // With both kinds present, 60% of the changes go to the central directory; with one kind,
        // all go there; with none, the archive is returned unchanged. Changing one side alone
        // makes the two descriptions of a member disagree.
        const bool inCentral = !centrals.isEmpty() && (locals.isEmpty() || random.percent(60));
        const QList<qsizetype>& heads = inCentral ? centrals : locals;
        if (heads.isEmpty()) break;
        const qsizetype head = heads.at(random.below(heads.size()));
        const Field f = inCentral ? random.pick(central) : random.pick(local);
        // Zip fields are little-endian. A header cut off by the end of the archive is written only
        // as far as it reaches, so the size stays the same.
        putInteger(archive, head + f.offset, random.pick(kInteresting), f.width, false);
    }
    return archive;
}

}  // namespace

// Stacks the changes, each working on the result of the one before, so that a single call can
// reach states several steps away from the input.
QByteArray mutateBytes(Random& random, QByteArray data, const QList<QByteArray>& pool,
                       qsizetype maxSize) {
    const int changes = 1 << random.below(5);  // 1 .. 16, as a havoc stage does
    for (int i = 0; i < changes; ++i) mutateOnce(random, data, pool, maxSize);
    return data;
}

// Combines one to three changes. Some 15% of them are plain byte changes, which break the markup
// itself; the rest aim at the structure. The byte changes get an empty pool and so never splice.
QByteArray mutateXml(Random& random, QByteArray xml, XmlDialect dialect, qsizetype maxSize) {
    const int changes = int(1 + random.below(3));
    for (int i = 0; i < changes; ++i) {
        if (random.percent(15))
            mutateOnce(random, xml, {}, maxSize);
        else
            mutateXmlOnce(random, xml, dialect, maxSize);
        // mutateXmlOnce can overshoot, for instance with 2000 entity references. The cut comes
        // before the next round and usually leaves elements unclosed.
        if (xml.size() > maxSize) xml.truncate(maxSize);
    }
    return xml;
}

// Either damages the archive's headers or unpacks it, changes one or two members and packs it
// again. Repacking writes fresh sizes and checksums, so a reader gets past the container to the
// changed content.
QByteArray mutateZip(Random& random, const QByteArray& archive, XmlDialect dialect,
                     qsizetype maxSize) {
    if (random.percent(15)) return mutateZipHeaders(random, archive);
    // the members' XML may grow well past the archive's size limit: that is the point of a
    // compressed archive, and what the readers must bound
    constexpr qsizetype kMemberLimit = 8 << 20;
    QList<Member> members;
    // Without readable members there is nothing to change at this level; the empty result says so
    // to the caller.
    if (!unzip(archive, kMemberLimit, members)) return {};
    const int changes = int(1 + random.below(2));
    for (int i = 0; i < changes; ++i) {
        // Both rounds may pick the same member, whose changes then add up. The reference stays
        // good because the list itself does not change inside the loop.
        Member& m = members[chooseMember(random, members)];
        m.data = isXml(m.name) && random.percent(85)
                     ? mutateXml(random, m.data, dialect, kMemberLimit)
                     : mutateBytes(random, m.data, {}, kMemberLimit);
    }
    // Now and then a part that others refer to goes missing; the last remaining member is never
    // taken away.
    if (random.percent(5) && members.size() > 1) members.removeAt(random.below(members.size()));
    const QByteArray result = rezip(members);
    // maxSize applies to the packed archive, whereas its members were held to kMemberLimit,
    // 8388608 bytes each. A packed archive cannot be cut without losing the directory at its end,
    // so an oversized one is given up.
    return result.size() <= maxSize ? result : QByteArray();
}

// Takes the workbook stream out of the document, parses it into records, makes one to four changes
// to the list and puts the serialized list back. Working on records keeps the framing readable, so
// the changes reach the code that interprets them.
QByteArray mutateXlsRecords(Random& random, const QByteArray& document, qsizetype maxSize) {
    // The record types the readers know, for retyping.
    constexpr quint16 kTypes[] = {0x0809, 0x000A, 0x0200, 0x0208, 0x0204, 0x00FD, 0x027E, 0x00BD,
                                  0x0203, 0x0006, 0x0207, 0x00FC, 0x003C, 0x0085, 0x00E0, 0x041E,
                                  0x0205, 0x0201, 0x00BE, 0x0042, 0x0022, 0x002F, 0x00FF, 0x020B,
                                  0x023E, 0x0031, 0x001C, 0x00D6, 0x0021, 0x0000};
    constexpr qsizetype kMaxRecordData = 8224;
    QList<sheet::xls::Record> records;
    QByteArray stream;
    try {
        stream = sheet::xls::workbookStream(document);
        records = sheet::xls::parseRecords(stream);
    } catch (const sheet::SheetError&) {
        return {};
    }
    // Guards the draw below, which needs at least one record to choose from.
    if (records.isEmpty()) return {};
    const int changes = int(1 + random.below(4));
    for (int i = 0; i < changes; ++i) {
        const qsizetype at = random.below(records.size());
        // This reference does not survive an insertion into or removal from the list, so the cases
        // that do either no longer use it afterwards, and the size check at the end indexes again.
        sheet::xls::Record& r = records[at];
        switch (random.below(8)) {
            case 0:  // retyped
                // The data stays as it was, so a reader meets it under a type with another layout.
                r.type = random.pick(kTypes);
                break;
            case 1:
            case 2: {  // a field inside the data set to an interesting integer
                if (r.data.isEmpty()) break;
                r.data.detach();
                const int widths[] = {1, 2, 2, 4};
                const int width = random.pick(widths);
                // fields mostly sit at even offsets near the start (row, column, xf, counts)
                const qsizetype offset =
                    random.percent(70)
                        ? 2 * random.below(std::min<qsizetype>(8, (r.data.size() + 1) / 2))
                        : random.below(r.data.size());
                // The even offset never leaves the data: with 6 bytes it is 0, 2 or 4, with one
                // byte 0, and with long data at most 14. A field that starts near the end is
                // written only in part, so the record keeps its length.
                putInteger(r.data, offset, random.pick(kInteresting), width, false);
                break;
            }
            // Cutting leaves between 0 bytes and one less than before; growing adds 1 to 64 equal
            // bytes. An empty record can only grow.
            case 3:  // cut short or grown
                if (random.percent(50) && !r.data.isEmpty())
                    r.data.truncate(random.below(r.data.size()));
                else
                    r.data.append(QByteArray(random.below(64) + 1, char(random.below(256))));
                break;
            case 4: {  // duplicated, next to itself or elsewhere
                // Built from pointer and length, which copies the bytes, so that the duplicate has
                // storage of its own and later changes to one do not touch the other.
                const sheet::xls::Record copy{r.type,
                                              QByteArray(r.data.constData(), r.data.size())};
                records.insert(random.percent(50) ? at : random.below(records.size() + 1), copy);
                break;
            }
            case 5:  // dropped
                // The last record is kept, so that the next round still has one to draw.
                if (records.size() > 1) records.removeAt(at);
                break;
            case 6: {  // swapped with another
                const qsizetype other = random.below(records.size());
                std::swap(records[at], records[other]);
                break;
            }
            case 7:  // its bytes mutated
                // Starts from a copy of the bytes with an empty pool, so no splice takes place;
                // the limit keeps the result within what a record may hold here.
                r.data = mutateBytes(random, QByteArray(r.data.constData(), r.data.size()), {},
                                     kMaxRecordData);
                break;
        }
        // Once the last record has been dropped, `at` equals the list's size, hence the bounds
        // check. The cut matters after growth: 8224 bytes plus up to 64 would pass the limit.
        if (at < records.size() && records[at].data.size() > kMaxRecordData)
            records[at].data.truncate(kMaxRecordData);
    }
    try {
        // Everything outside the workbook stream comes from the original document. An oversized
        // result is given up rather than cut, since a cut would damage the container around the
        // records.
        const QByteArray result =
            sheet::xls::replaceWorkbookStream(document, sheet::xls::serializeRecords(records));
        return result.size() <= maxSize ? result : QByteArray();
    } catch (const sheet::SheetError&) {
        return {};
    }
}

// Works in one of two ways: it overwrites a few words of the raw file, leaving the container
// inconsistent, or it reads the file into a tree, changes one storage and writes a consistent
// container of unusual shape.
QByteArray mutateCompoundFile(Random& random, const QByteArray& document, qsizetype maxSize) {
    // The minimum of 512 bytes makes sectors at least 1, so that sectors - 1 in the list below
    // does not wrap around.
    if (random.percent(40) && document.size() >= 512) {
        // a word of the tables: the values a chain or a link ends, points nowhere or loops with
        QByteArray child = document;
        // The count puts values at the file's own edge into the list: 5120 bytes give 10, so 10
        // and 9 can be written as sector numbers.
        const quint32 sectors = quint32(document.size() / 512);
        const quint32 values[] = {0u,          1u,          0xFFFFFFFAu, 0xFFFFFFFCu,
                                  0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu, sectors,
                                  sectors - 1, 0x7FFFFFFFu, 4095u,       4096u};
        for (qint64 n = 1 + random.below(3); n > 0; --n) {
            // Picks a word aligned to four bytes that lies fully inside the file: with 1027 bytes
            // the last possible start is 1020. The size does not change, so maxSize needs no check
            // on this path.
            const qsizetype at = qsizetype(random.below(document.size() / 4)) * 4;
            // The remaining 30% are numbers from 0 to sectors + 1, largely plausible sector
            // numbers, with which a chain can run into another one or back into itself.
            const quint32 v = random.percent(70) ? random.pick(values)
                                                 : quint32(random.below(qint64(sectors) + 2));
            // Compound files store their words little-endian, lowest byte first.
            for (int i = 0; i < 4; ++i) child[at + i] = char((v >> (8 * i)) & 0xFF);
        }
        return child;
    }
    sheet::cfb::Entry root;
    try {
        root = sheet::cfb::read(document);
    } catch (const sheet::cfb::Error&) {
        return {};
    }
    // the storages of the tree, to pick one to change
    std::vector<sheet::cfb::Entry*> storages{&root};
    // A breadth-first walk over a list that grows while it is read, hence the index: push_back may
    // move the vector's elements. The collected pointers lead into the tree and hold because no
    // children are added or removed before the walk is over. The root is the first entry, so the
    // draw below always has one.
    for (std::size_t i = 0; i < storages.size(); ++i)
        for (sheet::cfb::Entry& c : storages[i]->children)
            if (c.storage) storages.push_back(&c);
    sheet::cfb::Entry& where = *storages[std::size_t(random.below(qint64(storages.size())))];
    // The fixed sizes lie on and around 64 and 4096, in compound files the size of a mini sector
    // and the size from which a stream moves to ordinary sectors.
    const qsizetype sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 65536, 200000};
    const qsizetype size = random.percent(70) ? random.pick(sizes) : random.below(300000);
    switch (random.below(4)) {
        case 0: {
            sheet::cfb::Entry stream;
            stream.name = QStringLiteral("F%1").arg(random.below(100000));
            stream.data = QByteArray(size, char(random.below(256)));
            // Names within a storage have to be distinct, so when the drawn name is already taken
            // nothing is added.
            if (!where.child(stream.name)) where.children.push_back(std::move(stream));
            break;
        }
        case 1:
            // Removes a stream, or a storage together with all it contains; an empty storage is
            // left alone.
            if (!where.children.empty())
                where.children.erase(where.children.begin() +
                                     qsizetype(random.below(qint64(where.children.size()))));
            break;
        case 2:
            // Brings about half of the streams in this storage to the same new size, cutting
            // longer ones and filling shorter ones with 'x'. Child storages are passed over.
            for (sheet::cfb::Entry& c : where.children)
                if (!c.storage && random.percent(50)) c.data.resize(size, 'x');
            break;
        default: {
            sheet::cfb::Entry storage;
            storage.name = QStringLiteral("D%1").arg(random.below(100000));
            storage.storage = true;
            // The new storage has no children, and its class id is 16 equal bytes.
            storage.classId = QByteArray(16, char(random.below(256)));
            if (!where.child(storage.name)) where.children.push_back(std::move(storage));
            break;
        }
    }
    try {
        // Lays the changed tree out as a new file. A tree that cannot be written, or a file above
        // maxSize, ends in an empty result as in the other container mutators.
        QByteArray child = sheet::cfb::write(root, random.percent(30));
        if (child.size() > maxSize) return {};
        return child;
    } catch (const sheet::cfb::Error&) {
        return {};
    }
}

}  // namespace fuzz
