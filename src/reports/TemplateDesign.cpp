#include "reports/TemplateDesign.h"

#include <QDir>

#include "platform/report/DesignerWindow.h"
#include "reports/Reports.h"

namespace reports {

QString originalTemplate(const QString& programDir, const QString& templateName) {
    return QDir(programDir).filePath(QStringLiteral("ModelliOriginali/%1.rep").arg(templateName));
}

void designButtTemplate(TData& data, int kind, const QString& programDir, ui::Prompter& prompter,
                        QWidget* parent, const std::function<void(report::DesignerWindow&)>& run) {
    Reports printing(data, programDir);
    // the datasets of the printout, empty: only their names are wanted
    ReportJob names = printing.buttReportJob(0, kind);
    report::DesignerWindow designer(printing.templateFile(names.templateName),
                                    originalTemplate(programDir, names.templateName), *names.data,
                                    prompter, parent);
    run(designer);
}

}  // namespace reports
