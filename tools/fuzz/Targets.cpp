#include "Targets.h"

#include <QDir>
#include <QFile>
#include <exception>
#include <memory>
#include <new>

#include "Mutate.h"
#include "platform/report/Expression.h"
#include "platform/report/Template.h"
#include "platform/sheet/CompoundFile.h"
#include "platform/sheet/SheetError.h"
#include "platform/sheet/Workbook.h"

namespace fuzz {

namespace {

// Every sheet's cells up to its last row and column are read as text, as an update or an import
// would, but no more than this many in all: a sheet that claims a million rows is for the
// readers to refuse or to hold cheaply, not for the driver to walk.
constexpr qint64 kMaxCellsVisited = 100000;
constexpr int kMaxSheetsVisited = 64;

class SheetTarget : public Target {
  public:
    SheetTarget(QString name, QString workDir, XmlDialect dialect)
        : m_name(std::move(name)),
          m_path(QDir(workDir).filePath(QStringLiteral("input.") + m_name)),
          m_dialect(dialect) {}

    QString name() const override { return m_name; }
    QString extension() const override { return m_name; }
    // the measure the readers are held to: any file of up to 1 MB
    qsizetype maxSize() const override { return 1 << 20; }

    Outcome run(const QByteArray& input) override {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(input) != input.size())
            return {Outcome::Kind::Finding, QStringLiteral("cannot write %1").arg(m_path)};
        file.close();
        try {
            const auto book = sheet::Workbook::open(m_path);
            qint64 visited = 0;
            const int sheets = std::min(book->sheetCount(), kMaxSheetsVisited);
            for (int s = 1; s <= sheets && visited < kMaxCellsVisited; ++s) {
                sheet::Sheet& sh = book->sheet(s);
                const int rows = sh.lastRow(), columns = sh.lastColumn();
                for (int r = 1; r <= rows && visited < kMaxCellsVisited; ++r)
                    for (int c = 1; c <= columns && visited < kMaxCellsVisited; ++c, ++visited)
                        m_sink += sh.text(r, c).size();
                // the whole numbers an update asks for, on the first row of data
                for (int c = 1; c <= std::min(columns, 16) && rows >= 2; ++c) {
                    try {
                        m_sink += sh.integer(2, c);
                    } catch (const sheet::SheetError&) {
                    }
                }
            }
            return {Outcome::Kind::Read, {}};
        } catch (const sheet::SheetError& e) {
            if (e.message().trimmed().isEmpty())
                return {Outcome::Kind::Finding, QStringLiteral("SheetError without a message")};
            return {Outcome::Kind::Refused, e.message()};
        }
    }

    QByteArray mutate(Random& random, const QByteArray& parent,
                      const QList<QByteArray>& pool) override {
        // structure first: the bytes alone mostly stop at the container
        if (random.percent(75)) {
            QByteArray child = m_dialect == XmlDialect::Rep
                                   ? QByteArray()
                                   : (m_name == QLatin1String("xls")
                                          ? mutateXlsRecords(random, parent, maxSize())
                                          : mutateZip(random, parent, m_dialect, maxSize()));
            if (!child.isEmpty()) return child;
        }
        return mutateBytes(random, parent, pool, maxSize());
    }

  private:
    QString m_name;
    QString m_path;
    XmlDialect m_dialect;
    qint64 m_sink = 0;  // keeps the reads from being optimised away
};

QString describe(const report::ReportObject& o) {
    const auto n = [](double v) { return QString::number(v, 'g', 17); };
    return QStringLiteral("[%1 %2 %3 %4, size %5, frame %6, line %7, \"%8\"]")
        .arg(n(o.geometry.x()), n(o.geometry.y()), n(o.geometry.width()), n(o.geometry.height()),
             n(o.font.size), n(o.frame.width), n(o.lineWidth), o.text.left(60));
}

// Where two templates first differ, for the finding's note.
QString firstDifference(const report::Template& a, const report::Template& b) {
    if (!(a.page == b.page)) return QStringLiteral("the page");
    if (a.bands.size() != b.bands.size())
        return QStringLiteral("%1 bands against %2").arg(a.bands.size()).arg(b.bands.size());
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const report::Band& x = a.bands[i];
        const report::Band& y = b.bands[i];
        if (x == y) continue;
        if (x.objects.size() == y.objects.size())
            for (std::size_t j = 0; j < x.objects.size(); ++j)
                if (!(x.objects[j] == y.objects[j]))
                    return QStringLiteral("band %1, object %2: %3 against %4")
                        .arg(i + 1)
                        .arg(j + 1)
                        .arg(describe(x.objects[j]), describe(y.objects[j]));
        return QStringLiteral("band %1").arg(i + 1);
    }
    return QStringLiteral("the name");
}

// The .rep template reader, and the expressions the layout compiles from what it read.
class RepTarget : public Target {
  public:
    QString name() const override { return QStringLiteral("rep"); }
    QString extension() const override { return QStringLiteral("rep"); }
    qsizetype maxSize() const override { return 64 << 10; }

    // Expressions nested thousands deep (or sums of tens of thousands of terms) exhaust the
    // stack of the recursive parser: a known fault with its own mend, kept out of these runs so
    // that they look for the others.
    bool admits(const QByteArray& input) const override {
        return input.size() <= maxSize() && input.count('(') <= 1000 && input.count('+') <= 1000 &&
               input.count('[') <= 5000;
    }

    Outcome run(const QByteArray& input) override {
        report::Template t;
        try {
            t = report::parseTemplate(input, QStringLiteral("fuzz.rep"));
        } catch (const report::TemplateError& e) {
            if (QString::fromUtf8(e.what()).trimmed().isEmpty())
                return {Outcome::Kind::Finding, QStringLiteral("TemplateError without a message")};
            return {Outcome::Kind::Refused, QString::fromUtf8(e.what())};
        }
        // what the layout compiles before it prints
        try {
            for (const report::Band& band : t.bands) {
                report::Expression::parse(band.visible);
                report::Expression::parse(band.condition);
                report::Expression::parse(band.shading.key);
                for (const report::ReportObject& object : band.objects) {
                    if (object.kind == report::ReportObject::Kind::Text)
                        report::TextTemplate::parse(object.text);
                    else if (object.kind == report::ReportObject::Kind::Picture)
                        report::Expression::parse(object.text);
                    report::Expression::parse(object.visible);
                }
            }
        } catch (const report::ExpressionError& e) {
            if (e.message().trimmed().isEmpty())
                return {Outcome::Kind::Finding,
                        QStringLiteral("ExpressionError without a message")};
        }
        // What the designer saves must read back, and saving that again must change nothing:
        // the first save may round a number to the digits the writer keeps, never more.
        try {
            const QByteArray once = report::writeTemplate(t);
            report::Template again = report::parseTemplate(once, QStringLiteral("fuzz.rep"));
            const QByteArray twice = report::writeTemplate(again);
            report::Template third = report::parseTemplate(twice, QStringLiteral("fuzz.rep"));
            if (!(third == again) || once != twice)
                return {Outcome::Kind::Finding,
                        QStringLiteral("a template saved, read and saved again is not the same: %1")
                            .arg(firstDifference(again, third))};
        } catch (const report::TemplateError& e) {
            // refusing to save (text XML cannot hold) loses nothing; a saved file that does not
            // read back would lose the template
            if (QString::fromUtf8(e.what()).contains(QStringLiteral("riga")))
                return {Outcome::Kind::Finding,
                        QStringLiteral("a saved template does not read back: %1").arg(e.what())};
        }
        return {Outcome::Kind::Read, {}};
    }

    QByteArray mutate(Random& random, const QByteArray& parent,
                      const QList<QByteArray>& pool) override {
        if (random.percent(60)) return mutateXml(random, parent, XmlDialect::Rep, maxSize());
        return mutateBytes(random, parent, pool, maxSize());
    }
};

// The compound document container alone, below the .xls reader: whatever it reads must write
// out and read back as the same document.
class CfbTarget : public Target {
  public:
    QString name() const override { return QStringLiteral("cfb"); }
    QString extension() const override { return QStringLiteral("cfb"); }
    qsizetype maxSize() const override { return 1 << 20; }

    Outcome run(const QByteArray& input) override {
        sheet::cfb::Entry tree;
        try {
            tree = sheet::cfb::read(input);
        } catch (const sheet::cfb::Error& e) {
            if (e.reason.trimmed().isEmpty())
                return {Outcome::Kind::Finding, QStringLiteral("Error without a reason")};
            return {Outcome::Kind::Refused, e.reason};
        }
        QByteArray once;
        try {
            once = sheet::cfb::write(tree);
        } catch (const sheet::cfb::Error& e) {
            // a name too long or twice in one storage: a save says so and writes nothing
            return {Outcome::Kind::Refused, e.reason};
        }
        try {
            if (sheet::cfb::write(sheet::cfb::read(once)) != once)
                return {Outcome::Kind::Finding,
                        QStringLiteral("a document written and read again is not the same")};
        } catch (const sheet::cfb::Error& e) {
            return {Outcome::Kind::Finding,
                    QStringLiteral("a written document does not read back: %1").arg(e.reason)};
        }
        return {Outcome::Kind::Read, {}};
    }

    QByteArray mutate(Random& random, const QByteArray& parent,
                      const QList<QByteArray>& pool) override {
        if (random.percent(70)) {
            QByteArray child = mutateCompoundFile(random, parent, maxSize());
            if (!child.isEmpty()) return child;
        }
        return mutateBytes(random, parent, pool, maxSize());
    }
};

}  // namespace

std::unique_ptr<Target> makeTarget(const QString& name, const QString& workDir) {
    if (name == QLatin1String("xls"))
        return std::make_unique<SheetTarget>(name, workDir, XmlDialect::Xlsx);
    if (name == QLatin1String("xlsx"))
        return std::make_unique<SheetTarget>(name, workDir, XmlDialect::Xlsx);
    if (name == QLatin1String("ods"))
        return std::make_unique<SheetTarget>(name, workDir, XmlDialect::Ods);
    if (name == QLatin1String("rep")) return std::make_unique<RepTarget>();
    if (name == QLatin1String("cfb")) return std::make_unique<CfbTarget>();
    return nullptr;
}

}  // namespace fuzz
