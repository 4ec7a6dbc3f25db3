#pragma once

#include <QStringList>

#include "platform/ui/ErrorReporting.h"

// Installed for as long as it lives: keeps the text of every error reported, so that no test
// opens a real message box.
class RecordingReporter : public ui::ErrorReporter {
  public:
    void report(const std::exception& error, const QString& text) override {
        texts << text;
        details << ui::errorDetails(error);
    }

    QStringList texts;
    QStringList details;  // what goes behind "Dettagli", one per error (empty when none)

  private:
    ui::ScopedReporter m_installed{*this};
};
