/*
 * Builds a frameless, fixed-size window with a drawn picture, the version texts and a loading
 * line. The constructor sets it up as the splash, with the close button hidden; showAsAbout swaps
 * the button and the loading line to make it the about window. The border is drawn by paintEvent,
 * since the window has no frame of its own.
 */
#include "WelcomeForm.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "core/Version.h"

namespace {

// The program's picture: a field target with an arrow in its centre.
QPixmap targetPicture(int size) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor rings[] = {QColor(250, 250, 250), QColor(40, 40, 40), QColor(40, 110, 200),
                            QColor(215, 40, 40), QColor(245, 205, 40)};
    const QPointF c(size / 2.0, size / 2.0);
    for (int i = 0; i < 5; ++i) {
        // The radius shrinks by an eleventh of the size per ring: for size 120 it runs from 58
        // down to about 14.4. The largest must come first, as each disc is painted over the one
        // before.
        const double r = size / 2.0 - 2 - i * (size / 11.0);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(rings[i]);
        p.drawEllipse(c, r, r);
    }
    p.setPen(QPen(QColor(90, 60, 30), 3));
    // Painter y grows downwards, so the negative offset points up and right: for size 120 the
    // shaft runs from (60, 60) to (110.4, 9.6), where both strokes of the head meet.
    p.drawLine(c, c + QPointF(size * 0.42, -size * 0.42));
    p.setPen(QPen(QColor(200, 30, 30), 3));
    p.drawLine(c + QPointF(size * 0.36, -size * 0.42), c + QPointF(size * 0.42, -size * 0.42));
    p.drawLine(c + QPointF(size * 0.42, -size * 0.36), c + QPointF(size * 0.42, -size * 0.42));
    return pix;
}

}  // namespace

TWelcomeForm::TWelcomeForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
    // Qt deletes the window once closed, so it must be created with new, and a pointer kept to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* picture = new QLabel(this);
    picture->setPixmap(targetPicture(120));
    picture->setAlignment(Qt::AlignCenter);
    lblTitle = new QLabel(QStringLiteral("Trivola ver. ") + core::GetVersionText(2), this);
    QFont big = lblTitle->font();
    big.setPointSize(big.pointSize() + 10);
    big.setBold(true);
    lblTitle->setFont(big);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblBuild = new QLabel(QStringLiteral("Build ") + core::GetVersionText(4), this);
    lblBuild->setAlignment(Qt::AlignCenter);
    auto* powered = new QLabel(QStringLiteral("Powered by Firebird"), this);
    powered->setAlignment(Qt::AlignCenter);
    lblLoading = new QLabel(QStringLiteral("Caricamento in corso  Attendere..."), this);
    lblLoading->setAlignment(Qt::AlignCenter);
    btnChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    btnChiudi->setFlat(true);
    btnChiudi->hide();
    connect(btnChiudi, &QPushButton::clicked, this, &QWidget::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(picture);
    layout->addWidget(lblTitle);
    layout->addWidget(lblBuild);
    layout->addSpacing(8);
    layout->addWidget(powered);
    layout->addWidget(lblLoading);
    layout->addWidget(btnChiudi, 0, Qt::AlignCenter);
    setFixedSize(420, 340);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TWelcomeForm::showAsAbout() {
    btnChiudi->show();
    lblLoading->hide();
}

void TWelcomeForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(Qt::black, 3));
    // The 3-pixel pen is centred on the line, so the inset keeps its full width inside the window.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}
