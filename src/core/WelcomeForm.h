#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// The splash window shown while the program starts, and the about window ("Informazioni...").
// Closing it, by any means, destroys it.
class TWelcomeForm : public QDialog {
    Q_OBJECT

  public:
    explicit TWelcomeForm(QWidget* parent = nullptr);

    // The about window: "Chiudi" visible, the loading text hidden.
    void showAsAbout();

    QLabel* lblTitle;
    QLabel* lblBuild;
    QLabel* lblLoading;
    QPushButton* btnChiudi;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
