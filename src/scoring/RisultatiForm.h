#pragma once

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "platform/db/Connection.h"
#include "scoring/Standings.h"

class TData;
class QScreen;

namespace scoring {
class ResultsBoard;
}

// "Schermo risultati": the ranking of a competition, large, on a second monitor or a projector.
// It reads the standings again only when something was committed (scoring::Standings, polled
// every few seconds), pages through the groups by itself and closes with Escape. It reads through
// an attachment of its own to the program's database, so that a server gone away and back is
// attached again at the next poll without touching the other windows; meanwhile the screen
// says so, never in a message box.
class TRisultatiForm : public QWidget {
    Q_OBJECT

  public:
    TRisultatiForm(TData& data, qint64 competition, QWidget* parent = nullptr);

    // Full screen, frameless, on a screen other than `current` when there is one.
    void showOnScreen(QScreen* current);
    static QScreen* chooseScreen(QScreen* current);

    static constexpr int PollMilliseconds = 3000;
    static constexpr int PageMilliseconds = 8000;
    static QString lostConnectionText();

    scoring::Standings& standings() { return m_standings; }
    db::Connection& connection() { return m_connection; }
    // The groups laid out in columns of linesPerPage() lines; a screen page shows columns() of
    // them side by side.
    const QVector<scoring::StandingsPage>& pages() const { return m_pages; }
    // What the pages' lines point into: the standings' groups, then the company ranking's.
    const QVector<scoring::StandingsGroup>& groups() const { return m_groups; }
    int currentPage() const { return m_page; }
    int pageCount() const;
    int linesPerPage() const;
    int columns() const;
    // The room an archer's name has in a column, in pixels.
    int nameWidth() const;

    // The type (in pixels) and the columns of a screen of that size.
    struct Layout {
        int unit;
        int columns;
    };
    static Layout layoutFor(QSize size);
    // A column needs about this many units of width (a name of some 24 capitals, the company,
    // the scores), and two columns no smaller a type than this.
    static constexpr int TwoColumnUnits = 77;
    static constexpr int SmallestTwoColumnType = 20;

    QLabel* imgLogo;
    QLabel* lblCompagnia;
    QLabel* lblGara;
    QLabel* lblTitolo;
    QLabel* lblAggiornato;
    QLabel* lblProblema;
    QLabel* lblPagina;
    QTimer* tmPoll;
    QTimer* tmPagina;

  public slots:
    // Asks the database whether anything changed; reads and lays out again only then.
    void poll();
    // The next page, after the last the first.
    void nextPage();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void relayout();
    void repaginate();
    void showPage();
    void scaleFonts();

    db::Connection m_connection;
    scoring::Standings m_standings;
    scoring::ResultsBoard* m_board;
    QImage m_logo;
    // the standings' groups and, last, the company ranking's (at m_companyGroup, -1: none)
    QVector<scoring::StandingsGroup> m_groups;
    int m_companyGroup = -1;
    QVector<scoring::StandingsPage> m_pages;
    int m_page = 0;
};
