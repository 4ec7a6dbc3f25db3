#include "QtPrompter.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

QMessageBox::Icon boxIcon(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::Error:
            return QMessageBox::Critical;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QString QtPrompter::lineBreaks(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

Button QtPrompter::ask(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                       Button defaultButton) {
    QMessageBox box(boxIcon(icon), caption, lineBreaks(text), QMessageBox::NoButton, m_parent);
    struct Choice {
        Button button;
        QMessageBox::ButtonRole role;
        const char* text;
    };
    const Choice choices[] = {{Button::Yes, QMessageBox::YesRole, "Sì"},
                              {Button::No, QMessageBox::NoRole, "No"},
                              {Button::Ok, QMessageBox::AcceptRole, "OK"},
                              {Button::Cancel, QMessageBox::RejectRole, "Annulla"}};
    QHash<QAbstractButton*, Button> answers;
    for (const Choice& c : choices) {
        if (!buttons.testFlag(c.button)) continue;
        QPushButton* b = box.addButton(QString::fromUtf8(c.text), c.role);
        answers.insert(b, c.button);
        if (c.button == defaultButton) box.setDefaultButton(b);
        if (c.button == Button::Cancel) box.setEscapeButton(b);
    }
    // a question asked while the hourglass is up gets the ordinary arrow back while it waits
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    if (busy) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QGuiApplication::restoreOverrideCursor();
    // closing the box without a button counts as its cancel (or its only) button
    if (QAbstractButton* clicked = box.clickedButton(); clicked && answers.contains(clicked))
        return answers.value(clicked);
    return buttons.testFlag(Button::Cancel) ? Button::Cancel : defaultButton;
}

void QtPrompter::show(const QString& text, const QString& caption, Icon icon) {
    ask(text, caption, icon, Button::Ok, Button::Ok);
}

QString QtPrompter::openFile(const QString& caption, const QString& filter) {
    return QFileDialog::getOpenFileName(m_parent, caption, QString(), filter);
}

QString QtPrompter::saveFile(const QString& caption, const QString& filter,
                             const QString& suggestedName) {
    return QFileDialog::getSaveFileName(m_parent, caption, suggestedName, filter);
}

QString QtPrompter::openImage(const QString& caption) {
    return QFileDialog::getOpenFileName(m_parent, caption, QString(),
                                        QStringLiteral("Immagini (*.bmp *.jpg *.jpeg)"));
}

}  // namespace ui
