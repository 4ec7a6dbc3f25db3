/*
 * Turns the XML of a print template into a Template and back, and judges in Italian text whether
 * its page and bands fit the sheet. Reading goes through one Reader, which walks the elements in
 * order and throws a TemplateError at the first thing it doesn't know or accept. Writing leaves
 * out most values equal to their default, so reader and writer must agree on element names,
 * attribute names and defaults. Saving serialises in memory, parses the result again and only then
 * touches the disk. Of the three layout checks, parsing applies just pageFault; bandsFault and
 * marginWarning are for callers to ask.
 */
#include "platform/report/Template.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace report {

// Finds the first band of this kind by a linear search; later ones of the same kind are not seen
// through here. The pointer leads into the template's own bands, so adding or removing bands can
// leave it dangling. Callers must expect null for a kind the template lacks.
const Band* Template::band(Band::Kind kind) const {
    for (const Band& b : bands)
        if (b.kind == kind) return &b;
    return nullptr;
}

namespace {

// Ties a band kind to the word that stands for it in the kind attribute.
struct Names {
    Band::Kind kind;
    const char* name;
};
// Searched both ways: readBand looks up the kind by name, writeTemplate the name by kind. A new
// Band::Kind needs a row here, or its bands would be written with no kind attribute and then
// refused on reading. Changing a name makes existing files unreadable.
constexpr Names BandNames[] = {
    {Band::Kind::ReportTitle, "report-title"}, {Band::Kind::PageHeader, "page-header"},
    {Band::Kind::GroupHeader, "group-header"}, {Band::Kind::MasterData, "master-data"},
    {Band::Kind::GroupFooter, "group-footer"}, {Band::Kind::PageFooter, "page-footer"},
    {Band::Kind::Summary, "summary"},
};

// The inverse of the chain of tag comparisons in readObject; the two must change together. The
// return after the switch is reached only by a value that is none of the enumerators.
const char* objectTag(ReportObject::Kind kind) {
    switch (kind) {
        case ReportObject::Kind::Text:
            return "text";
        case ReportObject::Kind::Picture:
            return "picture";
        case ReportObject::Kind::Line:
            return "line";
        case ReportObject::Kind::Rectangle:
            return "rect";
    }
    return "text";
}

// Reads one file; every fault names where it lies.
class Reader {
  public:
    // The file is not opened here: its name serves the fault messages and gives the template its
    // name.
    Reader(const QByteArray& xml, const QString& fileName) : m_xml(xml), m_file(fileName) {}

    // Each handler called here must leave the reader on the closing tag of its own element, since
    // the loop relies on that to find the next sibling. Bands keep the order of the file. With no
    // page element the PageSetup defaults stand.
    Template read() {
        Template result;
        // The template is named after its file, not after the name attribute, which is accepted
        // below but not read. Only the last suffix goes: "gara.etichette.xml" gives
        // "gara.etichette".
        result.name = QFileInfo(m_file).completeBaseName();
        // False both for an empty input and for one that is broken before its first element, so
        // the two share this message.
        if (!m_xml.readNextStartElement()) fail(QStringLiteral("il file non contiene un modello"));
        if (m_xml.name() != u"report")
            fail(QStringLiteral("atteso l'elemento 'report', trovato '%1'").arg(m_xml.name()));
        checkAttributes({u"name"});
        bool pageSeen = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"page") {
                // A second page is refused instead of quietly replacing the first.
                if (pageSeen) fail(QStringLiteral("l'elemento 'page' è ripetuto"));
                pageSeen = true;
                result.page = readPage();
            } else if (m_xml.name() == u"band") {
                result.bands.push_back(readBand());
            } else {
                unknownElement();
            }
        }
        // The loop ends in the same way at the closing tag and at a syntax error, also one met
        // inside a band, so only this test keeps a truncated file from passing as a shorter
        // template.
        if (m_xml.hasError()) fail(m_xml.errorString());
        return result;
    }

  private:
    // Line and column are where the reader has got to, so a wrong attribute value is reported at
    // its element's start tag and not at the attribute itself. The text is stored as UTF-8, which
    // saveTemplate counts on when it quotes it.
    [[noreturn]] void fail(const QString& what) {
        throw TemplateError(
            QStringLiteral("Errore nel modello di stampa %1, riga %2, colonna %3: %4")
                .arg(m_file)
                .arg(m_xml.lineNumber())
                .arg(m_xml.columnNumber())
                .arg(what)
                .toStdString());
    }
    [[noreturn]] void unknownElement() {
        fail(QStringLiteral("elemento sconosciuto '%1'").arg(m_xml.name()));
    }

    // Refuses an attribute outside the list, so that a misspelt one is reported and not silently
    // replaced by its default. It must run while the reader is still on the start tag, before
    // children or text are read. An attribute newly read by a handler has to be added to that
    // handler's list too.
    void checkAttributes(std::initializer_list<QStringView> known) {
        for (const QXmlStreamAttribute& a : m_xml.attributes()) {
            bool ok = false;
            for (QStringView k : known) ok = ok || a.name() == k;
            if (!ok) fail(QStringLiteral("attributo sconosciuto '%1'").arg(a.name()));
        }
    }

    // Keeps an absent attribute (nullopt) apart from an empty one (an empty string). The
    // difference matters to color(), where absent means the fallback and empty means no colour.
    std::optional<QString> text(QStringView name) {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        if (!attributes.hasAttribute(name.toString())) return std::nullopt;
        return attributes.value(name.toString()).toString();
    }
    // Lengths in millimetres and sizes in points, each within its bounds (TemplateLimits): a
    // value that is not finite, or far past any sheet, would make every later sum on it
    // meaningless and the page one no reader opens.
    double number(QStringView name, double fallback, double minimum = -TemplateLimits::MaxLength,
                  double maximum = TemplateLimits::MaxLength) {
        const auto value = text(name);
        if (!value) return fallback;
        bool ok = false;
        const double result = value->trimmed().toDouble(&ok);
        // The finite test can't be left to the range test below: "nan" converts successfully, and
        // both comparisons with it are false, so it would pass. The conversion expects a decimal
        // point whatever the user's locale, so "12.5" is read and "12,5" is a fault.
        if (!ok || !std::isfinite(result))
            fail(QStringLiteral("valore non valido per '%1': \"%2\"").arg(name).arg(*value));
        if (result < minimum || result > maximum)
            fail(QStringLiteral("valore non valido per '%1': \"%2\" (da %3 a %4)")
                     .arg(name)
                     .arg(*value)
                     .arg(minimum)
                     .arg(maximum));
        return result;
    }
    // For counts: a fraction such as "2.5" or a number too big for an int fails the conversion and
    // gets the same message as one out of bounds. Both bounds are themselves allowed.
    int whole(QStringView name, int fallback, int minimum, int maximum) {
        const auto value = text(name);
        if (!value) return fallback;
        bool ok = false;
        const int result = value->trimmed().toInt(&ok);
        if (!ok || result < minimum || result > maximum)
            fail(QStringLiteral("valore non valido per '%1': \"%2\" (da %3 a %4)")
                     .arg(name)
                     .arg(*value)
                     .arg(minimum)
                     .arg(maximum));
        return result;
    }
    // Only the exact words are taken, with no trimming and no other spellings: "True" or "1" is a
    // fault.
    bool flag(QStringView name, bool fallback) {
        const auto value = text(name);
        if (!value) return fallback;
        if (*value == u"true") return true;
        if (*value == u"false") return false;
        fail(QStringLiteral("valore non valido per '%1': \"%2\" (true o false)")
                 .arg(name)
                 .arg(*value));
    }
    QColor color(QStringView name, const QColor& fallback) {
        const auto value = text(name);
        if (!value) return fallback;
        // An invalid QColor is how "no colour" is held, and writeColor writes it as "none". This
        // has to come before the conversion, whose own invalid result means a fault.
        if (value->isEmpty() || *value == u"none") return QColor();
        const QColor result = QColor::fromString(*value);
        if (!result.isValid())
            fail(QStringLiteral("colore non valido per '%1': \"%2\"").arg(name).arg(*value));
        return result;
    }

    // Starts from the PageSetup defaults and replaces what the element gives. The wide bounds only
    // stop absurd numbers here; the real limits are applied at the end.
    PageSetup readPage() {
        checkAttributes({u"width", u"height", u"orientation", u"margin-left", u"margin-top",
                         u"margin-right", u"margin-bottom", u"columns", u"rows", u"column-gap",
                         u"row-gap"});
        // the page's own bounds are pageFault's, shared with the designer
        constexpr double any = 1e9;
        PageSetup page;
        page.size = QSizeF(number(u"width", page.size.width(), -any, any),
                           number(u"height", page.size.height(), -any, any));
        const QString orientation = text(u"orientation").value_or(QStringLiteral("portrait"));
        if (orientation != u"portrait" && orientation != u"landscape")
            fail(QStringLiteral("orientamento non valido: \"%1\"").arg(orientation));
        page.landscape = orientation == u"landscape";
        page.marginLeft = number(u"margin-left", page.marginLeft, -any, any);
        page.marginTop = number(u"margin-top", page.marginTop, -any, any);
        page.marginRight = number(u"margin-right", page.marginRight, -any, any);
        page.marginBottom = number(u"margin-bottom", page.marginBottom, -any, any);
        // One column when absent. For rows, 0 is a value with a meaning of its own: as many as fit
        // on the sheet.
        page.columns = whole(u"columns", 1, 1, TemplateLimits::MaxColumns);
        page.rows = whole(u"rows", 0, 0, TemplateLimits::MaxRows);
        page.columnGap = number(u"column-gap", 0, -any, any);
        page.rowGap = number(u"row-gap", 0, -any, any);
        // Asked only once every field is in place, because it weighs them together: margins
        // against the paper as oriented, the gaps against the number of columns.
        if (const QString fault = pageFault(page); !fault.isEmpty()) fail(fault);
        // Moves to the closing tag of page. Without it the loop in read() would meet that tag,
        // take it for the end of the report and drop the bands that follow.
        m_xml.skipCurrentElement();
        return page;
    }

    // Reads the attributes first, then the children, and ends on the band's closing tag. Dataset,
    // condition and visibility rule are kept as plain text: whether the names in them exist is not
    // checked here.
    Band readBand() {
        checkAttributes({u"kind", u"name", u"height", u"dataset", u"condition", u"group",
                         u"new-page", u"reprint", u"visible"});
        Band band;
        const QString kind = text(u"kind").value_or(QString());
        bool known = false;
        // The names in the table differ, so at most one row matches and going through the rest
        // does no harm.
        for (const Names& n : BandNames)
            if (kind == QLatin1String(n.name)) band.kind = n.kind, known = true;
        if (!known) fail(QStringLiteral("tipo di banda non valido: \"%1\"").arg(kind));
        band.name = text(u"name").value_or(QString());
        band.height = number(u"height", band.height, 0);  // at most MaxLength
        band.dataset = text(u"dataset").value_or(QString());
        band.condition = text(u"condition").value_or(QString());
        band.group = text(u"group").value_or(QString());
        band.startNewPage = flag(u"new-page", false);
        band.reprintOnNewPage = flag(u"reprint", false);
        band.visible = text(u"visible").value_or(QString());
        // These two demands concern only their own kind of band; a dataset or condition on another
        // kind is accepted as it is.
        if (band.kind == Band::Kind::MasterData && band.dataset.isEmpty())
            fail(QStringLiteral("la banda dati deve indicare il suo dataset"));
        if (band.kind == Band::Kind::GroupHeader && band.condition.isEmpty())
            fail(QStringLiteral("l'intestazione di gruppo deve indicare la sua condizione"));
        // Any child that isn't shading is taken for an object, and readObject refuses the tags it
        // doesn't know. Shading may stand anywhere among the objects without affecting their
        // order. A syntax error ends this loop too and is reported by read().
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"shading") {
                checkAttributes({u"key", u"even", u"odd"});
                band.shading.key = text(u"key").value_or(QString());
                band.shading.even = color(u"even", band.shading.even);
                band.shading.odd = color(u"odd", band.shading.odd);
                m_xml.skipCurrentElement();
                continue;
            }
            band.objects.push_back(readObject());
        }
        return band;
    }

    // Accepts the same attributes on all four kinds of object, so a line may carry a font without
    // a fault. The element's text is read last, since that moves the reader past the start tag and
    // its attributes.
    ReportObject readObject() {
        ReportObject object;
        // A view into the reader's own text, good only until the reader moves on; it is therefore
        // compared at once and not kept.
        const QStringView tag = m_xml.name();
        if (tag == u"text")
            object.kind = ReportObject::Kind::Text;
        else if (tag == u"picture")
            object.kind = ReportObject::Kind::Picture;
        else if (tag == u"line")
            object.kind = ReportObject::Kind::Line;
        else if (tag == u"rect")
            object.kind = ReportObject::Kind::Rectangle;
        else
            unknownElement();
        checkAttributes({u"name",  u"x",          u"y",      u"width",       u"height",
                         u"font",  u"size",       u"bold",   u"italic",      u"underline",
                         u"color", u"align",      u"valign", u"wrap",        u"grow",
                         u"fit",   u"min-size",   u"frame",  u"frame-width", u"frame-color",
                         u"fill",  u"line-width", u"visible"});
        object.name = text(u"name").value_or(QString());
        // a line runs from its top-left corner to its bottom-right one, either way; a box has a
        // size
        const double least =
            object.kind == ReportObject::Kind::Line ? -TemplateLimits::MaxLength : 0;
        // A line with x 50 and width -20 runs from 50 back to 30, and is kept with its sign. The
        // same width on a text, picture or rectangle is a fault.
        object.geometry = QRectF(number(u"x", 0), number(u"y", 0), number(u"width", 0, least),
                                 number(u"height", 0, least));
        object.font.family = text(u"font").value_or(object.font.family);
        object.font.size = number(u"size", object.font.size, TemplateLimits::MinFontSize,
                                  TemplateLimits::MaxFontSize);
        object.font.bold = flag(u"bold", false);
        object.font.italic = flag(u"italic", false);
        object.font.underline = flag(u"underline", false);
        object.color = color(u"color", object.color);
        const QString align = text(u"align").value_or(QStringLiteral("left"));
        if (align == u"left")
            object.halign = HAlign::Left;
        else if (align == u"center")
            object.halign = HAlign::Center;
        else if (align == u"right")
            object.halign = HAlign::Right;
        else
            fail(QStringLiteral("allineamento non valido: \"%1\"").arg(align));
        const QString valign = text(u"valign").value_or(QStringLiteral("top"));
        if (valign == u"top")
            object.valign = VAlign::Top;
        else if (valign == u"center")
            object.valign = VAlign::Center;
        else if (valign == u"bottom")
            object.valign = VAlign::Bottom;
        else
            fail(QStringLiteral("allineamento verticale non valido: \"%1\"").arg(valign));
        object.wordWrap = flag(u"wrap", false);
        // "grow" is how templates said it before there was more than one rule
        const QString fit = text(u"fit").value_or(
            flag(u"grow", false) ? QStringLiteral("grow") : QStringLiteral("ellipsis"));
        // When both attributes are given fit wins: fit="shrink" with grow="true" shrinks. The old
        // flag is still read in that case, so a malformed grow is a fault even beside a good fit.
        if (fit == u"ellipsis")
            object.fit = TextFit::Ellipsis;
        else if (fit == u"grow")
            object.fit = TextFit::Grow;
        else if (fit == u"shrink")
            object.fit = TextFit::Shrink;
        else
            fail(
                QStringLiteral("adattamento del testo non valido: \"%1\" (ellipsis, grow o shrink)")
                    .arg(fit));
        object.minFontSize = number(u"min-size", object.minFontSize, TemplateLimits::MinFontSize,
                                    TemplateLimits::MaxFontSize);
        const QString frame = text(u"frame").value_or(QString());
        // The letters may come in any order and a repeated one changes nothing: "tb" and "btb"
        // both frame top and bottom. With no letters there is no frame.
        for (QChar side : frame) {
            if (side == u'l')
                object.frame.left = true;
            else if (side == u't')
                object.frame.top = true;
            else if (side == u'r')
                object.frame.right = true;
            else if (side == u'b')
                object.frame.bottom = true;
            else
                fail(QStringLiteral("bordo non valido: \"%1\" (lettere l, t, r, b)").arg(frame));
        }
        object.frame.width =
            number(u"frame-width", object.frame.width, 0, TemplateLimits::MaxLineWidth);
        object.frame.color = color(u"frame-color", object.frame.color);
        object.fill = color(u"fill", QColor());
        object.lineWidth = number(u"line-width", object.lineWidth, 0, TemplateLimits::MaxLineWidth);
        object.visible = text(u"visible").value_or(QString());
        // A child element inside a text or picture becomes a reader error, caught just below. For
        // a line or rectangle whatever lies inside is skipped without being looked at. Both ways
        // end on the closing tag, as readBand needs.
        if (object.kind == ReportObject::Kind::Text || object.kind == ReportObject::Kind::Picture)
            object.text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        else
            m_xml.skipCurrentElement();
        if (m_xml.hasError()) fail(m_xml.errorString());
        return object;
    }

    QXmlStreamReader m_xml;
    QString m_file;
};

// Ten significant digits hide the noise of binary sums: 0.1 + 0.2 is written as 0.3 and not
// 0.30000000000000004. The decimal mark is a point in every locale, as the reader expects.
QString number(double value) {
    return QString::number(value, 'g', 10);
}

// The fallback must be the one the reader uses for the same attribute, since equal colours are
// left out. No colour where the default has one is written as "none", because leaving it out would
// bring the default back.
void writeColor(QXmlStreamWriter& xml, const QString& name, const QColor& value,
                const QColor& fallback) {
    if (value == fallback) return;
    xml.writeAttribute(name, value.isValid() ? value.name() : QStringLiteral("none"));
}

void writeObject(QXmlStreamWriter& xml, const ReportObject& o) {
    // A freshly made object holds the values the reader falls back to. Changing a default in
    // ReportObject therefore also changes how existing files look that left the attribute out.
    const ReportObject defaults;
    xml.writeStartElement(QLatin1String(objectTag(o.kind)));
    if (!o.name.isEmpty()) xml.writeAttribute(QStringLiteral("name"), o.name);
    xml.writeAttribute(QStringLiteral("x"), number(o.geometry.x()));
    xml.writeAttribute(QStringLiteral("y"), number(o.geometry.y()));
    xml.writeAttribute(QStringLiteral("width"), number(o.geometry.width()));
    xml.writeAttribute(QStringLiteral("height"), number(o.geometry.height()));
    // Font, alignment, wrapping and fit are written for a text only; on other kinds such values
    // are not kept by a save.
    const bool hasText = o.kind == ReportObject::Kind::Text;
    if (hasText) {
        if (o.font.family != defaults.font.family)
            xml.writeAttribute(QStringLiteral("font"), o.font.family);
        if (o.font.size != defaults.font.size)
            xml.writeAttribute(QStringLiteral("size"), number(o.font.size));
        if (o.font.bold) xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
        if (o.font.italic) xml.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
        if (o.font.underline)
            xml.writeAttribute(QStringLiteral("underline"), QStringLiteral("true"));
        if (o.halign != HAlign::Left)
            xml.writeAttribute(QStringLiteral("align"), o.halign == HAlign::Center
                                                            ? QStringLiteral("center")
                                                            : QStringLiteral("right"));
        if (o.valign != VAlign::Top)
            xml.writeAttribute(QStringLiteral("valign"), o.valign == VAlign::Center
                                                             ? QStringLiteral("center")
                                                             : QStringLiteral("bottom"));
        if (o.wordWrap) xml.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
        // Always written in the newer form: a file that said grow="true" comes back from a save
        // with fit="grow".
        if (o.fit != TextFit::Ellipsis)
            xml.writeAttribute(QStringLiteral("fit"), o.fit == TextFit::Grow
                                                          ? QStringLiteral("grow")
                                                          : QStringLiteral("shrink"));
        if (o.minFontSize != defaults.minFontSize)
            xml.writeAttribute(QStringLiteral("min-size"), number(o.minFontSize));
    }
    writeColor(xml, QStringLiteral("color"), o.color, defaults.color);
    if (o.frame.any()) {
        QString sides;
        if (o.frame.left) sides += u'l';
        if (o.frame.top) sides += u't';
        if (o.frame.right) sides += u'r';
        if (o.frame.bottom) sides += u'b';
        xml.writeAttribute(QStringLiteral("frame"), sides);
    }
    // Written whether or not a side is framed, so that saving with the frame off doesn't lose its
    // width.
    if (o.frame.width != defaults.frame.width)
        xml.writeAttribute(QStringLiteral("frame-width"), number(o.frame.width));
    writeColor(xml, QStringLiteral("frame-color"), o.frame.color, defaults.frame.color);
    writeColor(xml, QStringLiteral("fill"), o.fill, defaults.fill);
    if (o.lineWidth != defaults.lineWidth)
        xml.writeAttribute(QStringLiteral("line-width"), number(o.lineWidth));
    if (!o.visible.isEmpty()) xml.writeAttribute(QStringLiteral("visible"), o.visible);
    // The same two kinds whose text readObject reads. An empty text still gets its element.
    if (hasText || o.kind == ReportObject::Kind::Picture) xml.writeCharacters(o.text);
    xml.writeEndElement();
}

}  // namespace

// Returns the first fault found, or an empty string for a sound page. Single values are tested
// before the sums, so that the sums work on finite numbers within bounds. The reader and the
// designer share it, which keeps them agreed on what a valid page is.
QString pageFault(const PageSetup& p) {
    using L = TemplateLimits;
    // written so that a value that is not a number is outside too
    const auto within = [](double value, double least, double most) {
        return value >= least && value <= most;
    };
    const auto mm = [](double value) { return QString::number(value, 'g', 6); };
    if (!within(p.size.width(), L::MinPageSide, L::MaxLength) ||
        !within(p.size.height(), L::MinPageSide, L::MaxLength))
        return QStringLiteral("il foglio deve misurare da %1 a %2 mm per lato, non %3 × %4 mm")
            .arg(mm(L::MinPageSide), mm(L::MaxLength), mm(p.size.width()), mm(p.size.height()));
    for (double margin : {p.marginLeft, p.marginTop, p.marginRight, p.marginBottom})
        if (!within(margin, 0, L::MaxLength))
            return QStringLiteral("i margini devono essere da 0 a %1 mm, non %2 mm")
                .arg(mm(L::MaxLength), mm(margin));
    for (double gap : {p.columnGap, p.rowGap})
        if (!within(gap, 0, L::MaxLength))
            return QStringLiteral(
                       "la distanza tra le etichette deve essere da 0 a %1 mm, non %2 mm")
                .arg(mm(L::MaxLength), mm(gap));
    // At least one column is also what marginWarning relies on when it divides by the number of
    // columns.
    if (p.columns < 1 || p.columns > L::MaxColumns)
        return QStringLiteral("le colonne di etichette devono essere da 1 a %1, non %2")
            .arg(L::MaxColumns)
            .arg(p.columns);
    if (p.rows < 0 || p.rows > L::MaxRows)
        return QStringLiteral(
                   "le righe di etichette devono essere da 0 (quante ne stanno) a %1, "
                   "non %2")
            .arg(L::MaxRows)
            .arg(p.rows);
    // every label at least a millimetre wide, the printable height at least a millimetre
    const double printableHeight = p.paperSize().height() - p.marginTop - p.marginBottom;
    // On paper 297 mm high, margins of 150 and 147 are each allowed but leave 0 mm, which is
    // caught here.
    if (p.printableWidth() < 1 || printableHeight < 1)
        return QStringLiteral("i margini non lasciano spazio alla pagina");
    // Same as asking that (width - gaps) / columns be at least 1 mm, without the division. With
    // 190 mm and 3 columns, a gap of 94 leaves 190 - 188 = 2, less than 3, and is refused; a gap
    // of 93 leaves 4 and passes.
    if (p.printableWidth() - (p.columns - 1) * p.columnGap < p.columns)
        return QStringLiteral(
                   "i margini non lasciano spazio alla pagina: con %1 colonne distanti "
                   "%2 mm le etichette non restano larghe almeno 1 mm")
            .arg(p.columns)
            .arg(mm(p.columnGap));
    return {};
}

// Returns a warning for the first text, in band and object order, that lies nearer to an edge of
// the sheet than PrinterMargin, or an empty string. It counts on a page that pageFault accepts.
// Visibility rules are not evaluated, so a text that may end up hidden is checked as well.
QString marginWarning(const Template& report) {
    const PageSetup& p = report.page;
    const QSizeF paper = p.paperSize();
    // The width of one label: 190 mm printable with 3 columns 5 mm apart gives (190 - 10) / 3 =
    // 60.
    const double cell = (p.printableWidth() - (p.columns - 1) * p.columnGap) / p.columns;
    const auto mm = [](double value) { return QString::number(value, 'f', 1).replace(u'.', u','); };
    const Band* footer = report.band(Band::Kind::PageFooter);
    for (const Band& band : report.bands) {
        // Only the data band is repeated across the columns; the others have a single place at the
        // left margin.
        const bool labels = band.kind == Band::Kind::MasterData && p.columns > 1;
        // the band's left edge in its leftmost and rightmost place across the sheet
        const double firstLeft = p.marginLeft;
        // With a left margin of 10, labels of 60 and gaps of 5, the third column starts at 10 + 2
        // × 65 = 140. The right edge must be tested from there, as the first column would look far
        // from it.
        const double lastLeft =
            labels ? p.marginLeft + (p.columns - 1) * (cell + p.columnGap) : p.marginLeft;
        // where the band's top lies in its highest and lowest place, when that is known
        std::optional<double> highest, lowest;
        // A place left unset means that edge is not tested. Group bands and the summary get
        // neither, as their height on the page depends on the data, and are tested only left and
        // right.
        if (band.kind == Band::Kind::PageHeader || band.kind == Band::Kind::ReportTitle)
            highest = p.marginTop;
        // The footer stands on the bottom margin: on 297 mm of paper with a margin of 10 and a
        // height of 15, its top is at 272.
        if (band.kind == Band::Kind::PageFooter)
            lowest = paper.height() - p.marginBottom - band.height;
        if (band.kind == Band::Kind::MasterData) {
            highest = p.marginTop;
            // With a fixed number of rows the last one can be computed: 8 rows of 35 mm with no
            // gap from a top margin of 8.5 start at 8.5 + 7 × 35 = 253.5. Labels without a fixed
            // number are taken to reach down to the footer. For an ordinary list the lowest place
            // stays unknown.
            if (p.rows > 0)
                lowest = p.marginTop + (p.rows - 1) * (band.height + p.rowGap);
            else if (labels)
                lowest =
                    paper.height() - p.marginBottom - (footer ? footer->height : 0) - band.height;
        }
        for (const ReportObject& o : band.objects) {
            if (o.kind != ReportObject::Kind::Text) continue;
            const QRectF g = o.geometry.normalized();
            // Starting from the limit means that only an edge nearer than it is ever recorded, and
            // side stays empty when none is.
            double distance = PrinterMargin;
            QString side;
            const auto nearer = [&](double d, const QString& which) {
                // Keeps the smallest distance so far. The tiny allowance stops rounding from
                // flagging a text placed exactly at the limit, and leaves a tie with the edge
                // tested first.
                if (d < distance - 1e-6) distance = d, side = which;
            };
            nearer(firstLeft + g.left(), QStringLiteral("sinistro"));
            nearer(paper.width() - (lastLeft + g.right()), QStringLiteral("destro"));
            if (highest) nearer(*highest + g.top(), QStringLiteral("superiore"));
            if (lowest)
                nearer(paper.height() - (*lowest + g.bottom()), QStringLiteral("inferiore"));
            if (side.isEmpty()) continue;
            const QString what = o.name.isEmpty() ? QStringLiteral("«%1»").arg(o.text.left(40))
                                                  : QStringLiteral("«%1»").arg(o.name);
            // All values go into a single arg() call, so a "%2" inside the user's own text is not
            // taken for a placeholder. A text past the edge has a negative distance and is shown
            // as 0,0 mm.
            return QStringLiteral(
                       "Il testo %1 arriva a %2 mm dal bordo %3 del foglio: molte "
                       "stampanti non stampano nei %4 mm vicini al bordo e lo "
                       "taglierebbero.")
                .arg(what, mm(std::max(0.0, distance)), side, mm(PrinterMargin));
        }
    }
    return {};
}

// Adds up the least that one page must hold and compares it with the height between the margins.
// Title and page header both count, since they can share the first page. Group bands and the
// summary are left out. The answer is empty or a clause starting in lower case, for the caller to
// set into a sentence of its own.
QString bandsFault(const Template& report) {
    const PageSetup& p = report.page;
    const auto mm = [](double value) { return QString::number(value, 'f', 1).replace(u'.', u','); };
    const double printable = p.paperSize().height() - p.marginTop - p.marginBottom;
    QStringList parts;
    double needed = 0;
    const auto add = [&](const QString& what, double height) {
        parts << QStringLiteral("%1 (%2 mm)").arg(what, mm(height));
        needed += height;
    };
    if (const Band* title = report.band(Band::Kind::ReportTitle))
        add(QStringLiteral("il titolo"), title->height);
    if (const Band* header = report.band(Band::Kind::PageHeader))
        add(QStringLiteral("l'intestazione di pagina"), header->height);
    if (const Band* data = report.band(Band::Kind::MasterData)) {
        // A fixed grid must fit whole: 8 rows of 35 mm with gaps of 2 need 280 + 14 = 294 mm.
        // Otherwise one row is enough, since the data can go on to further pages.
        if (p.rows > 0)
            add(QStringLiteral("le %1 righe di etichette").arg(p.rows),
                p.rows * data->height + (p.rows - 1) * p.rowGap);
        else
            add(QStringLiteral("una riga dei dati"), data->height);
    }
    if (const Band* footer = report.band(Band::Kind::PageFooter))
        add(QStringLiteral("il piè di pagina"), footer->height);
    // a hundredth of a millimetre of rounding is no fault: labels fill their sheet exactly
    if (needed <= printable + 0.01) return {};
    // Turns "a, b, c" into "a, b e c". Looking for a comma with a space after it is what spares
    // the decimal commas in the heights, as in "(12,5 mm)".
    QString listed = parts.join(QStringLiteral(", "));
    if (parts.size() > 1) {
        const qsizetype last = listed.lastIndexOf(QStringLiteral(", "));
        listed.replace(last, 2, QStringLiteral(" e "));
    }
    return QStringLiteral(
               "non %1 nella pagina %2: in tutto %3 mm, ma tra il margine superiore e quello "
               "inferiore ci sono %4 mm")
        .arg(parts.size() > 1 ? QStringLiteral("stanno") : QStringLiteral("sta"), listed,
             mm(needed), mm(std::max(0.0, printable)));
}

// Needs no file on disk: the name goes into the messages and gives the template its name. Bands
// too tall for their page are not a fault here.
Template parseTemplate(const QByteArray& xml, const QString& fileName) {
    return Reader(xml, fileName).read();
}

Template readTemplate(const QString& file) {
    QFile in(file);
    // Tested apart from the failed open below, so that a missing template gets a plain message of
    // its own.
    if (!in.exists())
        throw TemplateError(
            QStringLiteral("Modello di stampa non trovato: %1").arg(file).toStdString());
    if (!in.open(QIODevice::ReadOnly))
        throw TemplateError(QStringLiteral("Impossibile leggere il modello di stampa %1: %2")
                                .arg(file, in.errorString())
                                .toStdString());
    return parseTemplate(in.readAll(), file);
}

// Builds the whole XML in memory and touches no file. The page is written even when it equals the
// defaults, with its size, orientation and margins spelt out, so later changes to those defaults
// don't move saved layouts.
QByteArray writeTemplate(const Template& report) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("report"));
    if (!report.name.isEmpty()) xml.writeAttribute(QStringLiteral("name"), report.name);

    const PageSetup& p = report.page;
    xml.writeStartElement(QStringLiteral("page"));
    xml.writeAttribute(QStringLiteral("width"), number(p.size.width()));
    xml.writeAttribute(QStringLiteral("height"), number(p.size.height()));
    xml.writeAttribute(QStringLiteral("orientation"),
                       p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    xml.writeAttribute(QStringLiteral("margin-left"), number(p.marginLeft));
    xml.writeAttribute(QStringLiteral("margin-top"), number(p.marginTop));
    xml.writeAttribute(QStringLiteral("margin-right"), number(p.marginRight));
    xml.writeAttribute(QStringLiteral("margin-bottom"), number(p.marginBottom));
    // The values left out here, 1 and 0, are the ones readPage puts in for absent attributes.
    if (p.columns != 1) xml.writeAttribute(QStringLiteral("columns"), QString::number(p.columns));
    if (p.rows != 0) xml.writeAttribute(QStringLiteral("rows"), QString::number(p.rows));
    if (p.columnGap != 0) xml.writeAttribute(QStringLiteral("column-gap"), number(p.columnGap));
    if (p.rowGap != 0) xml.writeAttribute(QStringLiteral("row-gap"), number(p.rowGap));
    xml.writeEndElement();

    for (const Band& band : report.bands) {
        xml.writeStartElement(QStringLiteral("band"));
        for (const Names& n : BandNames)
            if (n.kind == band.kind)
                xml.writeAttribute(QStringLiteral("kind"), QLatin1String(n.name));
        if (!band.name.isEmpty()) xml.writeAttribute(QStringLiteral("name"), band.name);
        xml.writeAttribute(QStringLiteral("height"), number(band.height));
        if (!band.dataset.isEmpty()) xml.writeAttribute(QStringLiteral("dataset"), band.dataset);
        if (!band.condition.isEmpty())
            xml.writeAttribute(QStringLiteral("condition"), band.condition);
        if (!band.group.isEmpty()) xml.writeAttribute(QStringLiteral("group"), band.group);
        if (band.startNewPage)
            xml.writeAttribute(QStringLiteral("new-page"), QStringLiteral("true"));
        if (band.reprintOnNewPage)
            xml.writeAttribute(QStringLiteral("reprint"), QStringLiteral("true"));
        if (!band.visible.isEmpty()) xml.writeAttribute(QStringLiteral("visible"), band.visible);
        // An empty key counts as no shading: nothing is written, and the two colours come back as
        // their defaults.
        if (!band.shading.key.isEmpty()) {
            const Shading defaults;
            xml.writeStartElement(QStringLiteral("shading"));
            xml.writeAttribute(QStringLiteral("key"), band.shading.key);
            writeColor(xml, QStringLiteral("even"), band.shading.even, defaults.even);
            writeColor(xml, QStringLiteral("odd"), band.shading.odd, defaults.odd);
            xml.writeEndElement();
        }
        for (const ReportObject& object : band.objects) writeObject(xml, object);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // One test at the end is enough, because the writer remembers an error from any earlier call.
    // A control character that XML can't hold, pasted into a text, ends up here.
    if (xml.hasError())
        throw TemplateError(QStringLiteral("Il modello di stampa %1 contiene caratteri che non si "
                                           "possono salvare.")
                                .arg(report.name)
                                .toStdString());
    return out;
}

// Throws a TemplateError on any failure, and the file already there then stays as it was. The
// steps before the disk is touched can fail without leaving anything behind.
void saveTemplate(const Template& report, const QString& file) {
    const QByteArray content = writeTemplate(report);
    // what is written must be what the program reads: a template it refused would be out of
    // reach of printing and of the designer alike
    try {
        // Run only for its faults; the parsed template is thrown away. The line and column in a
        // fault refer to the new content, not to the file now on disk.
        parseTemplate(content, file);
    } catch (const TemplateError& fault) {
        throw TemplateError(QStringLiteral("Il modello di stampa %1 non è stato salvato perché "
                                           "non si potrebbe più leggere.\n%2")
                                .arg(file, QString::fromUtf8(fault.what()))
                                .toStdString());
    }
    // Writes to a temporary file that replaces the target only at commit(). The conditions run in
    // order, so a short write or an error stops before commit() and the temporary file is
    // discarded.
    QSaveFile out(file);
    // unbuffered: a write that fails (a full disk) is seen here, not lost in the flush at commit()
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        out.write(content) != content.size() || out.error() != QFileDevice::NoError ||
        !out.commit())
        throw TemplateError(QStringLiteral("Impossibile salvare il modello di stampa %1: %2")
                                .arg(file, out.errorString())
                                .toStdString());
}

}  // namespace report
