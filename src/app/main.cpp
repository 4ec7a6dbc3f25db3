// Until the main window is built, the program opens the database and shows a plain frame.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trivola by QVN"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Trivola: di Marpeldi"));
    window.resize(900, 600);
    auto* label = new QLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.statusBar()->showMessage(QStringLiteral("Ver. " TRIVOLA_VERSION));

    db::Connection connection;
    connection.setDatabase(db::Connection::defaultDatabase(QApplication::applicationDirPath()));
    db::Transaction tr(connection, db::TxMode::ReadCommitted);
    try {
        db::Query q(tr, QStringLiteral("select count(*) from ARCIERI"));
        label->setText(QStringLiteral("Archivio arcieri: %1").arg(q.scalar().toLongLong()));
    } catch (const db::Error& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Errore"), e.text());
    }

    window.show();
    return app.exec();
}
