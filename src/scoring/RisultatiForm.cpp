#include "scoring/RisultatiForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTime>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "core/Data.h"
#include "platform/db/Error.h"
#include "platform/ui/Colors.h"

namespace scoring {

// The table of the current page, painted: a row of column titles, then the page's lines.
class ResultsBoard : public QWidget {
  public:
    explicit ResultsBoard(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The column pages of one screen page, left to right (the last screen page may fill fewer).
    // companies: the index of the company ranking's group, -1 for none.
    void setPage(const QVector<StandingsGroup>* groups, QVector<const StandingsPage*> columns,
                 bool arrows, int companies) {
        m_groups = groups;
        m_shown = std::move(columns);
        m_arrows = arrows;
        m_companies = companies;
        update();
    }
    // The text size the window scales everything by, in pixels, and how many columns of groups
    // the board is cut into.
    void setUnit(int unit, int columns) {
        m_unit = std::max(8, unit);
        m_columns = std::max(1, columns);
        update();
    }
    int columnCount() const { return m_columns; }
    int lineHeight() const { return static_cast<int>(std::lround(m_unit * 1.45)); }
    int titleHeight() const { return static_cast<int>(std::lround(m_unit * 1.3)); }
    int lines() const { return std::max(2, (height() - titleHeight()) / lineHeight()); }
    // Where column `index` lies: the columns share the width, a unit apart.
    QRect columnRect(int index) const {
        const int gap = m_columns > 1 ? m_unit : 0;
        const int w = (width() - gap * (m_columns - 1)) / m_columns;
        return QRect(index * (w + gap), 0, w, height());
    }
    // The width of the name in a column, for tests and pictures.
    int nameWidth() const { return columns(columnRect(0), 0, lineHeight()).name.width(); }
    // Told when the layout gives the board another size: the pages are laid out again.
    std::function<void()> resized;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (resized) resized();
    }

  private:
    struct Columns {
        QRect position, name, company;
        QVector<QRect> scores;
        // the same columns dy lower
        Columns shifted(int dy) const {
            Columns c = *this;
            for (QRect* r : {&c.position, &c.name, &c.company}) r->translate(0, dy);
            for (QRect& r : c.scores) r.translate(0, dy);
            return c;
        }
    };
    Columns columns(const QRect& column, int top, int height) const;
    static const QStringList& scoreTitles();
    void paintColumn(QPainter& p, const QRect& column, const StandingsPage& page);

    const QVector<StandingsGroup>* m_groups = nullptr;
    QVector<const StandingsPage*> m_shown;
    bool m_arrows = false;
    int m_companies = -1;
    int m_unit = 24;
    int m_columns = 1;
};

ResultsBoard::Columns ResultsBoard::columns(const QRect& column, int top, int height) const {
    const int pad = m_unit / 2;
    const int scoreCount = m_arrows ? 4 : 3;
    // each score as wide as its title or its largest value, whichever is wider: what the
    // scores do not need goes to the names and the companies
    QFont base = font();
    base.setPixelSize(m_unit);
    QFont bold = base;
    bold.setBold(true);
    QFont small = base;
    small.setPixelSize(std::max(8, m_unit * 3 / 4));
    const QFontMetrics titles(small), values(base), points(bold);
    Columns c;
    int right = column.right() - pad;
    for (int i = scoreCount - 1; i >= 0; --i) {
        const int value = i == 0 ? points.horizontalAdvance(QStringLiteral("0000"))
                                 : values.horizontalAdvance(QStringLiteral("000"));
        const int w = std::max(value, titles.horizontalAdvance(scoreTitles()[i])) + m_unit / 2;
        c.scores.prepend(QRect(right - w, top, w, height));
        right -= w;
    }
    c.position = QRect(column.left() + pad, top, m_unit * 2, height);
    const int left = c.position.right() + pad;
    const int rest = right - pad - left;
    c.name = QRect(left, top, rest * 60 / 100, height);
    c.company = QRect(c.name.right() + pad, top, right - pad - c.name.right() - pad, height);
    return c;
}

const QStringList& ResultsBoard::scoreTitles() {
    static const QStringList titles{QStringLiteral("Punti"), QStringLiteral("Spot"),
                                    QStringLiteral("Super"), QStringLiteral("Frecce")};
    return titles;
}

void ResultsBoard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Colors::ScreenBackground);
    if (!m_groups) return;
    if (m_shown.isEmpty() || m_shown.first()->isEmpty()) {
        QFont base = font();
        base.setPixelSize(m_unit);
        p.setFont(base);
        p.setPen(Colors::ScreenMuted);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Nessun arciere in classifica"));
        return;
    }
    for (int i = 0; i < m_shown.size() && i < m_columns; ++i)
        paintColumn(p, columnRect(i), *m_shown[i]);
}

void ResultsBoard::paintColumn(QPainter& p, const QRect& column, const StandingsPage& page) {
    QFont base = font();
    base.setPixelSize(m_unit);

    // the column titles
    QFont small = base;
    small.setPixelSize(std::max(8, m_unit * 3 / 4));
    p.setFont(small);
    p.setPen(Colors::ScreenMuted);
    const Columns t = columns(column, 0, titleHeight());
    const int inset = m_unit / 3;
    // the company ranking's column names companies where the others name archers
    const bool companies = !page.isEmpty() && page.first().group == m_companies;
    p.drawText(t.position, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Pos."));
    p.drawText(t.name, Qt::AlignLeft | Qt::AlignVCenter,
               companies ? QStringLiteral("Compagnia") : QStringLiteral("Arciere"));
    if (!companies)
        p.drawText(t.company, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Compagnia"));
    for (int i = 0; i < t.scores.size() && !(companies && i == 3); ++i)
        p.drawText(t.scores[i].adjusted(0, 0, -inset, 0), Qt::AlignRight | Qt::AlignVCenter,
                   scoreTitles()[i]);

    const int line = lineHeight();
    int top = titleHeight();
    QFont bold = base;
    bold.setBold(true);
    // every row has the same columns, but for its top: worked out once, not per row
    const Columns rowColumns = columns(column, 0, line);
    for (const StandingsLine& l : page) {
        const StandingsGroup& g = (*m_groups)[l.group];
        const QRect band(column.left(), top, column.width(), line);
        if (l.row < 0) {
            p.fillRect(band.adjusted(0, 2, 0, -2), Colors::ScreenHeading);
            p.setFont(bold);
            p.setPen(Colors::ScreenHeadingText);
            const QString text = l.continued ? g.heading + QStringLiteral(" (segue)") : g.heading;
            const QRect at = band.adjusted(m_unit / 2, 0, -m_unit / 2, 0);
            p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(text, Qt::ElideRight, at.width()));
        } else {
            const StandingsRow& r = g.rows[l.row];
            if (l.row % 2 == 1) p.fillRect(band, Colors::ScreenRowShade);
            const Columns c = rowColumns.shifted(top);
            const QColor ink = r.position > 0 ? Colors::ScreenText : Colors::ScreenMuted;
            p.setPen(ink);
            p.setFont(bold);
            p.drawText(c.position, Qt::AlignHCenter | Qt::AlignVCenter,
                       r.position > 0 ? QString::number(r.position) : QStringLiteral("–"));
            p.setFont(base);
            // a company's name takes the room of the company column too, unless it says there
            // that it is short of scores
            const QRect name = companies && r.company.isEmpty() ? c.name.united(c.company) : c.name;
            p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(r.name, Qt::ElideRight, name.width()));
            p.drawText(c.company, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(r.company, Qt::ElideRight, c.company.width()));
            const QVariant values[] = {r.points, r.spots, r.super, r.arrows};
            for (int i = 0; i < c.scores.size(); ++i) {
                p.setFont(i == 0 ? bold : base);
                p.drawText(c.scores[i].adjusted(0, 0, -inset, 0), Qt::AlignRight | Qt::AlignVCenter,
                           values[i].isValid() ? values[i].toString() : QString());
            }
        }
        top += line;
    }
}

}  // namespace scoring

namespace {

QLabel* label(QWidget* parent, const QColor& colour, Qt::Alignment alignment) {
    auto* l = new QLabel(parent);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    l->setAlignment(alignment);
    return l;
}

void setPixelSize(QLabel* l, int size, bool bold) {
    QFont f = l->font();
    f.setPixelSize(std::max(8, size));
    f.setBold(bold);
    l->setFont(f);
}

}  // namespace

TRisultatiForm::TRisultatiForm(TData& data, qint64 competition, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_standings(m_connection, competition) {
    m_connection.setDatabase(data.dbTrivola.database());
    setObjectName(QStringLiteral("RisultatiForm"));
    setWindowTitle(QStringLiteral("Schermo risultati"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Colors::ScreenBackground);
    dark.setColor(QPalette::WindowText, Colors::ScreenText);
    setPalette(dark);

    imgLogo = new QLabel(this);
    imgLogo->setAlignment(Qt::AlignCenter);
    lblCompagnia = label(this, Colors::ScreenText, Qt::AlignLeft | Qt::AlignVCenter);
    lblGara = label(this, Colors::ScreenText, Qt::AlignLeft | Qt::AlignVCenter);
    lblTitolo = label(this, Colors::ScreenText, Qt::AlignRight | Qt::AlignVCenter);
    lblAggiornato = label(this, Colors::ScreenMuted, Qt::AlignLeft | Qt::AlignVCenter);
    lblProblema = label(this, Colors::ScreenWarning, Qt::AlignCenter);
    lblPagina = label(this, Colors::ScreenMuted, Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {lblCompagnia, lblGara, lblTitolo, lblProblema})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_board = new scoring::ResultsBoard(this);
    m_board->resized = [this] { repaginate(); };

    // the club's logo and name, from the settings
    const ds::Dataset& settings = data.tbImpostazioni;
    if (settings.isActive() && !settings.isEmpty()) {
        if (const ds::Field* logo = settings.findField(QStringLiteral("IM_LOGO")))
            m_logo = QImage::fromData(logo->value().toByteArray(), "BMP");
        if (const ds::Field* club = settings.findField(QStringLiteral("IM_COMPAGNIA")))
            lblCompagnia->setText(club->value().toString());
    }

    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(lblCompagnia);
    names->addWidget(lblGara);
    auto* head = new QHBoxLayout;
    head->addWidget(imgLogo);
    head->addLayout(names, 3);
    head->addWidget(lblTitolo, 2);
    auto* foot = new QHBoxLayout;
    foot->addWidget(lblAggiornato, 1);
    foot->addWidget(lblProblema, 2);
    foot->addWidget(lblPagina, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_board, 1);
    layout->addLayout(foot);

    tmPoll = new QTimer(this);
    tmPoll->setInterval(PollMilliseconds);
    connect(tmPoll, &QTimer::timeout, this, &TRisultatiForm::poll);
    tmPagina = new QTimer(this);
    tmPagina->setInterval(PageMilliseconds);
    connect(tmPagina, &QTimer::timeout, this, &TRisultatiForm::nextPage);

    resize(1280, 720);
    scaleFonts();
    poll();
    tmPoll->start();
    tmPagina->start();
}

QString TRisultatiForm::lostConnectionText() {
    return QStringLiteral("Collegamento al database perso: nuovo tentativo tra pochi secondi");
}

QScreen* TRisultatiForm::chooseScreen(QScreen* current) {
    if (!current) current = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens())
        if (s != current) return s;
    return current;
}

void TRisultatiForm::showOnScreen(QScreen* current) {
    if (QScreen* where = chooseScreen(current)) {
        setScreen(where);
        setGeometry(where->geometry());
    }
    showFullScreen();
    raise();
    activateWindow();
}

int TRisultatiForm::linesPerPage() const {
    return m_board->lines();
}

int TRisultatiForm::columns() const {
    return m_board->columnCount();
}

int TRisultatiForm::pageCount() const {
    const int n = static_cast<int>(m_pages.size());
    return std::max(1, (n + columns() - 1) / columns());
}

int TRisultatiForm::nameWidth() const {
    return m_board->nameWidth();
}

TRisultatiForm::Layout TRisultatiForm::layoutFor(QSize size) {
    // everything in proportion to the height, so that the back of the hall can read it; a screen
    // wide enough for two columns at a type still large takes them, halving the pages (and the
    // wait for one's own group) at the cost of a slightly smaller type
    const int tall = std::max(10, size.height() / 34);
    const int wide = std::min(tall, size.width() / TwoColumnUnits);
    if (wide >= SmallestTwoColumnType) return {wide, 2};
    return {tall, 1};
}

void TRisultatiForm::poll() {
    // Called by a timer: a failure is said on the screen and the next poll tries again, so that
    // a server gone away never stacks a message box every few seconds.
    try {
        const bool changed = m_standings.refresh();
        lblProblema->clear();
        if (changed) {
            lblAggiornato->setText(QStringLiteral("Aggiornato alle ") +
                                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
            relayout();
        }
    } catch (const db::Error&) {
        lblProblema->setText(lostConnectionText());
        // A server gone away leaves a dead attachment behind: it is let go, and the next poll
        // attaches anew. Letting it go may fail too (the server is not there to hear it); the
        // attachment is released all the same, and the line above already says what is wrong.
        try {
            m_connection.close();
        } catch (const db::Error&) {
        }
    } catch (const std::exception& e) {
        lblProblema->setText(QString::fromUtf8(e.what()));
    }
}

void TRisultatiForm::nextPage() {
    m_page = (m_page + 1) % pageCount();
    showPage();
}

void TRisultatiForm::relayout() {
    const scoring::Standings& s = m_standings;
    lblTitolo->setText(s.title());
    QPalette palette = lblTitolo->palette();
    palette.setColor(QPalette::WindowText, s.state() == scoring::RankingState::Current
                                               ? Colors::ScreenText
                                               : Colors::ScreenProvisional);
    lblTitolo->setPalette(palette);
    lblGara->setText(s.date().isValid() ? s.description() + QStringLiteral(" — ") +
                                              s.date().toString(QStringLiteral("dd/MM/yyyy"))
                                        : s.description());
    repaginate();
}

void TRisultatiForm::repaginate() {
    // the groups run down the first column and on into the next, as in a newspaper
    m_groups = m_standings.groups();
    m_pages = scoring::Standings::paginate(m_groups, linesPerPage());
    // then the company ranking, on a screen page of its own: the last one
    m_companyGroup = -1;
    if (const scoring::StandingsGroup companies = m_standings.companyGroup();
        !companies.rows.isEmpty()) {
        while (m_pages.size() % columns() != 0) m_pages << scoring::StandingsPage();
        m_companyGroup = int(m_groups.size());
        m_groups << companies;
        for (scoring::StandingsPage page :
             scoring::Standings::paginate({companies}, linesPerPage())) {
            for (scoring::StandingsLine& line : page) line.group = m_companyGroup;
            m_pages << page;
        }
    }
    // the page shown stays: scores saved every few seconds must not keep the screen on page 1
    if (m_page >= pageCount()) m_page = 0;
    showPage();
}

void TRisultatiForm::showPage() {
    lblPagina->setText(QStringLiteral("Pagina %1 di %2").arg(m_page + 1).arg(pageCount()));
    static const scoring::StandingsPage none;
    QVector<const scoring::StandingsPage*> shown;
    for (int i = m_page * columns(); i < m_pages.size() && shown.size() < columns(); ++i)
        shown << &m_pages[i];
    if (shown.isEmpty()) shown << &none;
    m_board->setPage(&m_groups, shown, m_standings.usesArrows(), m_companyGroup);
}

void TRisultatiForm::scaleFonts() {
    const Layout fit = layoutFor(size());
    const int unit = fit.unit;
    m_board->setUnit(unit, fit.columns);
    setPixelSize(lblCompagnia, unit * 11 / 10, true);
    setPixelSize(lblGara, unit * 9 / 10, false);
    setPixelSize(lblTitolo, unit * 3 / 2, true);
    for (QLabel* l : {lblAggiornato, lblProblema, lblPagina}) setPixelSize(l, unit * 3 / 4, false);
    const int logo = unit * 3;
    imgLogo->setFixedSize(logo, logo);
    imgLogo->setPixmap(m_logo.isNull()
                           ? QPixmap()
                           : QPixmap::fromImage(m_logo.scaled(logo, logo, Qt::KeepAspectRatio,
                                                              Qt::SmoothTransformation)));
    imgLogo->setVisible(!m_logo.isNull());
    const int margin = unit / 2;
    layout()->setContentsMargins(margin, margin, margin, margin / 2);
}

void TRisultatiForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TRisultatiForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scaleFonts();
    repaginate();
}
