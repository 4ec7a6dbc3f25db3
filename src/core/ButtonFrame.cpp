#include "ButtonFrame.h"

#include "platform/db/Query.h"
#include "platform/ui/ErrorReporting.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>

TButtonFrame::TButtonFrame(QWidget* parent) : QWidget(parent) {
    btnEdit = new QPushButton(QStringLiteral("Modifica dati"), this);
    btnSave = new QPushButton(QStringLiteral("Salva modifiche"), this);
    btnCancel = new QPushButton(QStringLiteral("Annulla Modifiche"), this);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Annulla"), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(btnEdit);
    layout->addWidget(btnSave);
    layout->addWidget(btnCancel);
    layout->addStretch();
    layout->addWidget(BitBtn1);
    layout->addWidget(BitBtn2);

    // A refusal is reported here, in the slot, and a refused OK or Annulla keeps the window.
    connect(btnEdit, &QPushButton::clicked, this,
            [this] { run(onEdit, &TButtonFrame::btnEditClick); });
    connect(btnSave, &QPushButton::clicked, this,
            [this] { run(onSave, &TButtonFrame::btnSaveClick); });
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { run(onCancel, &TButtonFrame::btnCancelClick); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (run(onOk, &TButtonFrame::BitBtn1Click)) closeHost(true);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        if (run(onAnnulla, &TButtonFrame::BitBtn2Click)) closeHost(false);
    });
    setHostButtons(true);
    SetButtons();
}

void TButtonFrame::setHostButtons(bool enabled) {
    m_hostButtons = enabled;
    BitBtn1->setAutoDefault(enabled);
    BitBtn1->setDefault(enabled);
    if (QWidget* host = window(); host && host != this) {
        host->removeEventFilter(this);
        if (enabled) host->installEventFilter(this);
    }
}

bool TButtonFrame::eventFilter(QObject* watched, QEvent* event) {
    if (m_hostButtons && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Esc is the host's cancel: it presses "Annulla" (a dialog would otherwise just reject)
        if (key == Qt::Key_Escape) {
            BitBtn2->click();
            return true;
        }
        // Enter that no control took is the host's default: "OK". A dialog does that through
        // its default button; a child window of the main window has none.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !qobject_cast<QDialog*>(watched)) {
            BitBtn1->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TButtonFrame::setDataset(ds::Dataset* dataset) {
    if (m_stateConnection) disconnect(m_stateConnection);
    m_dataset = dataset;
    if (dataset)  // dsFrameStateChange
        m_stateConnection =
            connect(dataset, &ds::Dataset::stateChanged, this, [this] { SetButtons(); });
    // the host window is known now: Esc and Enter reach the frame
    setHostButtons(m_hostButtons);
    SetButtons();
}

void TButtonFrame::SetButtons() {
    m_dataActive = m_dataset && m_dataset->isActive();
    m_editing = m_dataActive && m_dataset->state() == ds::State::Edit;
    m_inserting = m_dataActive && m_dataset->state() == ds::State::Insert;
    btnEdit->setEnabled(m_dataActive && !m_editing && !m_inserting);
    btnSave->setEnabled(m_editing || m_inserting);
    btnCancel->setEnabled(m_editing || m_inserting);
}

bool TButtonFrame::run(const std::function<void()>& replacement, void (TButtonFrame::*own)()) {
    return ui::runGuarded([&] {
        if (replacement)
            replacement();
        else
            (this->*own)();
        return true;
    });
}

void TButtonFrame::closeHost(bool accepted) {
    if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && dialog->isModal())
        dialog->done(accepted ? QDialog::Accepted : QDialog::Rejected);
}

void TButtonFrame::btnEditClick() {
    if (m_dataset) m_dataset->edit();
    SetButtons();
}

void TButtonFrame::btnSaveClick() {
    if (!m_dataset) return;
    // a refused post stops here: nothing is committed and the record stays in editing
    m_dataset->post();
    m_dataset->transaction().commitRetaining();
    if (m_callerTransaction) markSavepoint();
    SetButtons();
}

namespace {
const QString kSavepoint = QStringLiteral("BUTTON_FRAME_UNDO");
}

void TButtonFrame::setCallerTransaction() {
    m_callerTransaction = true;
    markSavepoint();
}

void TButtonFrame::markSavepoint() {
    db::Transaction& tr = m_dataset->transaction();
    db::Query(tr, QStringLiteral("SAVEPOINT ") + kSavepoint).exec();  // replaces an older one
    m_savepointGeneration = tr.generation();
}

void TButtonFrame::undoToSavepoint() {
    db::Transaction& tr = m_dataset->transaction();
    if (tr.isActive() && tr.generation() == m_savepointGeneration) {
        db::Query(tr, QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint).exec();
    } else {
        // The host itself committed since the mark ("Salva e Nuovo"): that commit took the
        // caller's work with it, so all that is pending now is the host's own.
        tr.rollbackRetaining();
    }
    markSavepoint();
}

void TButtonFrame::btnCancelClick() {
    if (!m_dataset) return;
    m_dataset->cancel();
    if (m_callerTransaction) {
        undoToSavepoint();
        m_dataset->refreshRecord();
        SetButtons();
        return;
    }
    // What is saved now, which another window or computer may have changed: after a refused
    // save this is how the user sees it. A snapshot shows other people's saves only from a new
    // transaction, so it ends for good and the record is read again.
    db::Transaction& tr = m_dataset->transaction();
    if (tr.mode() == db::TxMode::ReadCommitted) {
        tr.rollbackRetaining();
        m_dataset->refreshRecord();
    } else {
        const QVariantList key = m_dataset->keyValues();
        tr.rollback();
        m_dataset->open();
        // A record another PC deleted meanwhile is no longer there to go back to: the window
        // shows the first one, in browse state, and nothing is edited on the strength of it.
        (void)m_dataset->locateKey(key);
    }
    SetButtons();
}

void TButtonFrame::BitBtn1Click() {
    SetButtons();
    if (m_editing || m_inserting) btnSaveClick();
}

void TButtonFrame::BitBtn2Click() {
    SetButtons();
    if (m_editing || m_inserting) btnCancelClick();
}
