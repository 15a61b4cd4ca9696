#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/repeat_limited_log.h"
#include "recording/journaling_engine.h"

namespace tavrin {

class HistoryStore;
class StationNotices;

// The operator's words for why a recording file could not be written ("нет места на диске").
std::string RecordingFailureReason(int error);

// Tells of recording files that cannot be written, which would otherwise miss rows without a
// word: a log line at a file's first failure and at most once a minute while it lasts, a
// notice for the status line from the first failure until the file is written again (or given
// up), and then an entry of the station journal with the period the file missed. Any thread.
class RecordingFailures {
public:
    using TitleOf = std::function<std::string(uint8_t address)>;

    explicit RecordingFailures(Clock& clock);
    RecordingFailures(const RecordingFailures&) = delete;
    RecordingFailures& operator=(const RecordingFailures&) = delete;

    // Where the notices and the journal entries go; attached before recording starts, and
    // outliving this. Without them the log alone tells.
    void AttachNotices(StationNotices& notices);
    void AttachHistory(HistoryStore& store, TitleOf titleOf);
    // Where the log lines go; stderr until set.
    void SetLogSink(RepeatLimitedLog::Sink sink);

    // A write to the file of the controller at `address` came to `outcome`.
    void Report(uint8_t address, const std::string& path, const RecordingOutcome& outcome);
    // The file is written no more (the link was lost, a journal went on in a new file, the
    // station stopped): a failure of it ends now.
    void Closed(const std::string& path);
    void CloseAll();

    bool IsFailing(const std::string& path) const;

private:
    struct Episode {
        uint8_t address = 0;
        int64_t since = 0;
        int error = 0;
    };

    void Failed(uint8_t address, const std::string& path, int error);
    void Ended(const std::string& path, const char* logMessage);
    void Journal(const std::string& path, const Episode& episode);
    void WriteLog(const std::string& line);

    Clock& clock_;
    RepeatLimitedLog log_;
    mutable std::mutex mutex_;
    std::map<std::string, Episode> failing_;  // by path
    StationNotices* notices_ = nullptr;
    HistoryStore* history_ = nullptr;
    TitleOf titleOf_;
    RepeatLimitedLog::Sink logSink_;
};

}  // namespace tavrin
