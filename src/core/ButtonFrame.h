#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "platform/dataset/Dataset.h"

// The strip of five buttons record windows embed to edit, save and cancel one record and to
// leave the window. Saving commits the dataset's own transaction with commit-retaining and
// cancelling rolls it back with rollback-retaining, so that the window's datasets stay open.
class TButtonFrame : public QWidget {
    Q_OBJECT

  public:
    explicit TButtonFrame(QWidget* parent = nullptr);

    // dsFrame: the dataset of the host's record.
    void setDataset(ds::Dataset* dataset);
    ds::Dataset* dataset() const { return m_dataset; }

    void SetButtons();

    // The host works inside a transaction its caller owns and has written to (the entry window
    // opened from the score window, whose typed scores are not saved yet). Cancelling then
    // undoes only what the host wrote since it opened or last saved, back to a savepoint of the
    // frame's own, never the caller's work. Call once the dataset is set.
    void setCallerTransaction();
    bool DataActive() const { return m_dataActive; }
    bool Editing() const { return m_editing; }
    bool Inserting() const { return m_inserting; }

    // The frame's own handlers; a host that replaces one usually calls it first.
    void btnEditClick();
    void btnSaveClick();
    void btnCancelClick();
    void BitBtn1Click();
    void BitBtn2Click();

    // A host replaces a button's handler by setting one of these. After "OK" and "Annulla" a
    // modal host (a QDialog) closes with that result unless the handler failed.
    std::function<void()> onEdit, onSave, onCancel, onOk, onAnnulla;
    // OK and Annulla are the host's default and cancel buttons unless the host says otherwise.
    void setHostButtons(bool enabled);

    QPushButton* btnEdit;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* BitBtn1;  // "OK"
    QPushButton* BitBtn2;  // "Annulla"

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool run(const std::function<void()>& replacement, void (TButtonFrame::*own)());
    void closeHost(bool accepted);

    QPointer<ds::Dataset> m_dataset;
    QMetaObject::Connection m_stateConnection;
    bool m_dataActive = false;
    bool m_editing = false;
    bool m_inserting = false;
    bool m_hostButtons = true;
    // the caller's transaction: the savepoint's generation (see db::Transaction::generation)
    bool m_callerTransaction = false;
    quint64 m_savepointGeneration = 0;
    void markSavepoint();
    void undoToSavepoint();
};
