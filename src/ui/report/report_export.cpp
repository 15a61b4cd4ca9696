#include "ui/report/report_export.h"

#include <QFileInfo>

#include "recording/csv_file.h"
#include "recording/csv_format.h"
#include "ui/platform/user_prompts.h"

namespace tavrin {
namespace {

bool ReplaceConfirmed(QWidget* parent, const QString& path) {
    const QString text =
        QStringLiteral("Файл \"%1\" уже существует. Заменить его?").arg(QFileInfo(path).fileName());
    return ShowMessageBox(parent, QStringLiteral("Внимание!"), text, MessageIcon::Warning,
                          MessageButtons::YesNo) == MessageResult::Yes;
}

}  // namespace

ExportResult ExportCsv(QWidget* parent, const QString& suggestedName,
                       const std::function<std::vector<std::string>()>& makeRows) {
    // The dialog adds the suffix, so it asks before replacing the file really written.
    QString path = GetSaveFileName(parent, QStringLiteral("Сохранить как"), suggestedName,
                                   QStringLiteral("Comma Separated Files (*.csv);;All Files (*)"),
                                   QStringLiteral("csv"));
    if (path.isEmpty()) {
        return ExportResult::Cancelled;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        // A desktop's own dialog may ignore the suffix; its question was about another name.
        path += QStringLiteral(".csv");
        if (QFileInfo::exists(path) && !ReplaceConfirmed(parent, path)) {
            return ExportResult::Cancelled;
        }
    }
    const std::vector<std::string> rows = makeRows();
    if (rows.empty()) {
        return ExportResult::Cancelled;  // the operator stopped the making of the rows
    }
    if (!ReplaceFile(path.toStdString(), CsvBytes(rows))) {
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
