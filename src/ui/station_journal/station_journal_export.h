#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "history/history_entry.h"

class QWidget;

namespace tavrin {

// The export's lines of a filter, read on a thread of their own with their own reader: a
// million entries take seconds, and the station's windows must go on showing alarms
// meanwhile. A modal "Экспорт" dialog shows the progress once it takes longer than showAfterMs;
// its "Отмена", or the station closing it as it shuts down, abandons the export: no lines.
// expected: the entries the filter matches, for the progress (-1 when unknown); pageRows: the
// entries read at a time, between which a stop is seen.
struct StationJournalExportRun {
    int64_t expected = -1;
    int showAfterMs = 500;
    int pageRows = 5000;
};
std::vector<std::string> ReadStationJournalExport(QWidget* parent,
                                                  const std::filesystem::path& file,
                                                  const HistoryFilter& filter,
                                                  const StationJournalExportRun& run);

}  // namespace tavrin
