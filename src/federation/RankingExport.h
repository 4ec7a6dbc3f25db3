#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include "federation/RegisterUpdate.h"

class TData;

namespace federation {

// The final ranking of a competition written into a copy of the federation's ranking workbook:
// the heading block on sheet 1, one row per ranked entrant on sheet 2.
class RankingExport {
  public:
    RankingExport(TData& data, ui::Prompter& prompter);

    // Each of \ / : * ? " < > | becomes "_".
    static QString CleanFileName(const QString& name);
    // "Gara", the place, a blank and the date as "yyyy mm dd" (each when there is one), cleaned
    // and trimmed, then ".xls".
    static QString ProposedName(const QVariant& place, const QVariant& date);

    // BitBtn18Click without the windows: the proposed name, the save dialog, the export of the
    // workbook at templatePath, and the question whether to see it. Answers the file written
    // when the user wants to see it, else an empty text.
    QString Export(qint64 competition, const QString& templatePath, Progress& progress);

    // Writes the export to target: the template is copied among the system's temporary files,
    // filled and saved there, and only then put in target's place in one rename, so that a
    // failure or a stop leaves whatever target held and no temporary file. A failure is a
    // ds::UserError that names target and the reason. Answers the number of ranking rows
    // written.
    int WriteTo(qint64 competition, const QString& templatePath, const QString& target,
                Progress& progress);

  private:
    TData& m_data;
    ui::Prompter& m_prompter;
};

}  // namespace federation
