/*
 * Builds the message window in one of its three forms. The constructor creates the text box and
 * all three button rows at once, then shows just the row that fits the flags and colours the text
 * background to match. A question or refusal is left hidden for the caller's exec(), whose result
 * comes from accept or reject. A reminder shows itself, inside the child-window area when one is
 * given and as a free window otherwise.
 */
#include "MessageForm.h"

#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "core/ChildWindows.h"
#include "platform/ui/Colors.h"

namespace {

// The panel must already have its layout, as panel() gives it; the button goes after what the row
// holds so far.
QPushButton* button(QWidget* panel, const QString& text) {
    auto* b = new QPushButton(text, panel);
    panel->layout()->addWidget(b);
    return b;
}

// No margins, so that the row lines up with the text box above it in the window's own layout.
QWidget* panel(QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    return w;
}

}  // namespace

// A reminder gets no parent, so it neither stays above the owner nor goes away with it;
// addSubWindow() gives it a new one when there is an area.
TMessageForm::TMessageForm(QWidget* owner, const QStringList& lines, bool reminder,
                           bool continueSwitch, QMdiArea* mdiArea)
    : QDialog(reminder ? nullptr : owner) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Messaggio"));
    setMinimumWidth(390);
    resize(520, 360);

    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Chiudi = panel(this);
    connect(button(Chiudi, QStringLiteral("Chiudi")), &QPushButton::clicked, this,
            [this] { core::closeFrameOrSelf(*this); });
    Continua = panel(this);
    QPushButton* go = button(Continua, QStringLiteral("Continua"));
    static_cast<QHBoxLayout*>(Continua->layout())->addStretch();
    QPushButton* stop = button(Continua, QStringLiteral("Annulla l'elaborazione"));
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    Ferma = panel(this);
    static_cast<QHBoxLayout*>(Ferma->layout())->addStretch();
    connect(button(Ferma, QStringLiteral("Annulla l'elaborazione")), &QPushButton::clicked, this,
            &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addWidget(Chiudi);
    layout->addWidget(Continua);
    layout->addWidget(Ferma);

    // The rows start hidden and one is shown again below, so the layout keeps no space for the
    // other two.
    Chiudi->hide();
    Continua->hide();
    Ferma->hide();
    QPalette pal = Memo->palette();
    if (reminder) {
        setWindowTitle(QStringLiteral("Promemoria"));
        Chiudi->show();
        pal.setColor(QPalette::Base, Colors::MoneyGreen);
    } else {
        (continueSwitch ? Continua : Ferma)->show();
        pal.setColor(QPalette::Base, Qt::white);
    }
    Memo->setPalette(pal);
    Memo->setPlainText(lines.join(u'\n'));

    if (reminder && mdiArea) {
        // The area wraps the form in a frame window of its own. The frame needs the
        // delete-on-close flag too, and takes over the title and size set on the form.
        QMdiSubWindow* sub = mdiArea->addSubWindow(this);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(windowTitle());
        sub->resize(size());
        sub->show();
    } else if (reminder) {
        show();
    }
}
