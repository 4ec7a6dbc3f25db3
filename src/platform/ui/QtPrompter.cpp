/*
 * Shows the program's message boxes and file dialogs in Italian. ask, show and showWithDetails end
 * in run, which builds one box, waits for it and turns the pressed button back into a Button.
 * openFile and saveFile share the dialog built by fileDialog; saveFile puts its own overwrite
 * question through ask, while openImage uses Qt's static dialog. What the calls share is the
 * parent window, held by a QPointer: once that window is destroyed, later boxes simply have no
 * parent.
 */
#include "QtPrompter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>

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
        // None leaves the switch and falls to NoIcon below, as would a value outside the enum.
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Qt names the button of a box's details itself, in English, and names it again each time it is
// pressed: its two captions are given in Italian where Qt looks them up.
class DetailsCaptions : public QTranslator {
  public:
    // No translation file is loaded here, so the base class would call this translator empty, and
    // installTranslator reports failure for an empty one.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* = nullptr,
                      int = -1) const override {
        // A null string means "not translated here": Qt goes on to the next translator and at last
        // to the source text, so other texts keep their wording.
        if (qstrcmp(context, "QMessageBox") != 0) return {};
        if (qstrcmp(sourceText, "Show Details...") == 0) return QtPrompter::showDetailsCaption();
        if (qstrcmp(sourceText, "Hide Details...") == 0) return QtPrompter::hideDetailsCaption();
        return {};
    }
};

// The static locals make this happen once, at the first box with details; later calls do nothing.
// Qt keeps only a pointer to the translator, which therefore has to outlive every box.
void installDetailsCaptions() {
    static DetailsCaptions captions;
    static const bool installed = QCoreApplication::installTranslator(&captions);
    Q_UNUSED(installed);
}

}  // namespace

QString QtPrompter::lineBreaks(const QString& text) {
    QString out = text;
    // The pair goes first: with the single "\r" replaced before it, "a\r\nb" would become
    // "a\n\nb", two breaks instead of one.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

Button QtPrompter::ask(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                       Button defaultButton) {
    return run(text, caption, icon, buttons, defaultButton, {});
}

// Builds and runs the box for every message. An empty details string gives a plain box without the
// details button.
Button QtPrompter::run(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                       Button defaultButton, const QString& details) {
    // The box starts without standard buttons, as those would carry Qt's own captions; the wanted
    // ones are added below.
    QMessageBox box(boxIcon(icon), caption, lineBreaks(text), QMessageBox::NoButton, m_parent);
    if (!details.isEmpty()) {
        // Must come before setDetailedText, which creates the details button and looks its caption
        // up at that moment.
        installDetailsCaptions();
        box.setDetailedText(lineBreaks(details));
    }
    struct Choice {
        Button button;
        QMessageBox::ButtonRole role;
        const char* text;
    };
    const Choice choices[] = {{Button::Yes, QMessageBox::YesRole, "Sì"},
                              {Button::No, QMessageBox::NoRole, "No"},
                              {Button::Ok, QMessageBox::AcceptRole, "OK"},
                              {Button::Cancel, QMessageBox::RejectRole, "Annulla"}};
    // Maps each added button to its answer. Qt's own buttons, such as the one for the details, are
    // not in it.
    QHash<QAbstractButton*, Button> answers;
    for (const Choice& c : choices) {
        if (!buttons.testFlag(c.button)) continue;
        QPushButton* b = box.addButton(QString::fromUtf8(c.text), c.role);
        answers.insert(b, c.button);
        // A default that is not among the offered buttons is never met here, and the box keeps
        // Qt's choice.
        if (c.button == defaultButton) box.setDefaultButton(b);
        // Without a Cancel, Qt finds the escape button itself: the only button, or the single one
        // with the No role. So Escape on a Yes|No box answers No.
        if (c.button == Button::Cancel) box.setEscapeButton(b);
    }
    // a question asked while the hourglass is up gets the ordinary arrow back while it waits
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    // Override cursors form a stack: the arrow goes on top of the hourglass, and the restore after
    // exec takes off just the arrow. It is popped only if it was pushed, which keeps the stack
    // balanced.
    if (busy) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (busy) QGuiApplication::restoreOverrideCursor();
    // closing the box without a button counts as its cancel (or its only) button
    if (QAbstractButton* clicked = box.clickedButton(); clicked && answers.contains(clicked))
        return answers.value(clicked);
    // Reached when no known button was pressed: Yes|No|Cancel with default Yes gives Cancel,
    // Yes|No with default No gives No.
    return buttons.testFlag(Button::Cancel) ? Button::Cancel : defaultButton;
}

void QtPrompter::show(const QString& text, const QString& caption, Icon icon) {
    ask(text, caption, icon, Button::Ok, Button::Ok);
}

void QtPrompter::showWithDetails(const QString& text, const QString& caption, Icon icon,
                                 const QString& details) {
    // what the technician looks for afterwards, whether or not anyone opens the details
    if (!details.isEmpty())
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(details));
    // The only button is OK, so the answer tells nothing and is dropped. The log line above is
    // written before the box waits for the user.
    run(text, caption, icon, Button::Ok, Button::Ok, details);
}

namespace {

// The columns of Qt's own file dialog, named in Italian (the system's dialog names them itself).
class ItalianColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only the displayed column titles are replaced; alignment, other roles and row headers
        // come from the source model.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
                case 0:
                    return QStringLiteral("Nome");
                case 1:
                    return QStringLiteral("Dimensione");
                case 2:
                    return QStringLiteral("Tipo");
                case 3:
                    return QStringLiteral("Ultima modifica");
                default:
                    break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

}  // namespace

std::unique_ptr<QFileDialog> QtPrompter::fileDialog(QWidget* parent, const QString& caption,
                                                    const QString& filter,
                                                    const QString& suggestedName, bool save) {
    // The suggested name is passed as the starting path, from which Qt takes the folder and the
    // preselected file name. openFile passes an empty one.
    auto dialog = std::make_unique<QFileDialog>(parent, caption, suggestedName, filter);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save may name a file that does not exist yet; an open accepts just one existing file.
    if (save)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    else
        dialog->setFileMode(QFileDialog::ExistingFile);
    // Qt's own file dialog (where the system has none) speaks English: its words in Italian
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Cerca in:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Nome del file:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Tipo di file:"));
    dialog->setLabelText(QFileDialog::Accept,
                         save ? QStringLiteral("Salva") : QStringLiteral("Apri"));
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Annulla"));
    // The dialog is the proxy's parent, so the proxy goes with it. It is set before the columns
    // are resized below, since their widths depend on the Italian titles.
    dialog->setProxyModel(new ItalianColumns(dialog.get()));
    // the columns were sized for the English names
    if (auto* list = dialog->findChild<QTreeView*>())
        for (int column = 1; column < 4; ++column) list->resizeColumnToContents(column);
    return dialog;
}

// Gives an empty string when the dialog is cancelled; value(0) also gives one for an empty
// selection, where first() would not be allowed.
QString QtPrompter::openFile(const QString& caption, const QString& filter) {
    const auto dialog = fileDialog(m_parent, caption, filter, QString(), false);
    if (dialog->exec() != QDialog::Accepted) return {};
    return dialog->selectedFiles().value(0);
}

QString QtPrompter::saveFile(const QString& caption, const QString& filter,
                             const QString& suggestedName) {
    const auto dialog = fileDialog(m_parent, caption, filter, suggestedName, true);
    // The same dialog is shown again after a refused overwrite, so the user can pick another name
    // without starting over. Only a cancel or an accepted name ends the loop.
    for (;;) {
        if (dialog->exec() != QDialog::Accepted) return {};
        const QString file = dialog->selectedFiles().value(0);
        // A name not yet on disk needs no question.
        if (file.isEmpty() || !QFileInfo::exists(file)) return file;
        // No is both the default and what Escape gives, so a file is replaced only on an explicit
        // Sì.
        if (ask(QStringLiteral("Il file %1 esiste già. Sostituirlo?")
                    .arg(QDir::toNativeSeparators(file)),
                caption, Icon::Warning, Button::Yes | Button::No, Button::No) == Button::Yes)
            return file;
    }
}

// This does not pass through fileDialog, so the Italian labels and columns set there do not apply.
// A cancel gives an empty string.
QString QtPrompter::openImage(const QString& caption) {
    return QFileDialog::getOpenFileName(m_parent, caption, QString(),
                                        QStringLiteral("Immagini (*.bmp *.jpg *.jpeg)"));
}

}  // namespace ui
