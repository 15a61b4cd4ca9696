#include "ui/report/report_export.h"

#include <QFileInfo>

#include "recording/csv_file.h"
#include "recording/csv_format.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {

ExportResult ExportCsv(QWidget* parent, const QString& suggestedName,
                       const std::function<std::vector<std::string>()>& makeRows) {
    QString path = GetSaveFileName(parent, QStringLiteral("Сохранить как"), suggestedName,
                                   QStringLiteral("Comma Separated Files (*.csv);;All Files (*)"));
    if (path.isEmpty()) {
        return ExportResult::Cancelled;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".csv");
    }
    if (!ReplaceFile(path.toStdString(), CsvBytes(makeRows()))) {
        ShowError(parent, QStringLiteral("Не удалось создать файл по указанному пути!"));
        return ExportResult::Failed;
    }
    return ExportResult::Written;
}

QString ExportFileName(const char* prefix, unsigned address) {
    return QStringLiteral("%1-%2.csv")
        .arg(QString::fromUtf8(prefix))
        .arg(address, 3, 10, QChar('0'));
}

}  // namespace tavrin
