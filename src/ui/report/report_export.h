#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tavrin {

enum class ExportResult { Cancelled, Written, Failed };

// The export of a report table: the save dialog (suggested name, CSV filter, overwrite
// question), then the rows - UTF-8 texts with cells joined by ";", header first - written as
// the recording files are (Windows-1251, CR LF). A file that cannot be created gets
// "Не удалось создать файл по указанному пути!". The rows are made only once a path is
// chosen; no rows at all (not even the header) abandon the export and write nothing.
ExportResult ExportCsv(QWidget* parent, const QString& suggestedName,
                       const std::function<std::vector<std::string>()>& makeRows);

// "<prefix>-%03u.csv" of a controller address: "journal-005.csv".
QString ExportFileName(const char* prefix, unsigned address);

}  // namespace tavrin
