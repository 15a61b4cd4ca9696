/*
 * Follows each recording file from its first failed write to its recovery or closing and tells the
 * log, the notices and the station journal about it. Report sorts outcomes into Failed, which
 * opens an episode in failing_, and Ended, which removes it and writes the journal entry; Closed
 * and CloseAll also lead to Ended. mutex_ guards the episodes and the attached targets but is
 * released before any of those targets is called, because log lines come back through WriteLog,
 * which takes it again.
 */
#include "engine/recording_failures.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "history/history_store.h"
#include "platform/station_notices.h"
#include "recording/csv_format.h"

namespace tavrin {

namespace {

constexpr const char* kResumedLogText = "resumed";
constexpr const char* kGivenUpLogText = "no longer written";

std::string FileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// One log subject and one notice per file.
std::string LogSubject(const std::string& path) {
    return "recording " + FileNameOf(path);
}
// Uses the whole path, so files of the same name in different directories have separate notice
// sources.
std::string NoticeSource(const std::string& path) {
    return "recording " + path;
}

}  // namespace

std::string RecordingFailureReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return "нет места на диске";
        case EACCES:
        case EPERM:
            return "нет доступа";
        case EROFS:
            return "диск только для чтения";
        case ENOENT:
        case ENOTDIR:
            return "нет директории";
        case EISDIR:
            return "на месте файла директория";
        case EFBIG:
            return "файл слишком велик";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case EIO:
            return "ошибка ввода-вывода";
        default:
            return "ошибка " + std::to_string(error);
    }
}

// The log holds a callback to this object, and WriteLog looks the sink up for each line, so a sink
// set later applies from then on.
RecordingFailures::RecordingFailures(Clock& clock)
    : clock_(clock), log_(clock, [this](const std::string& line) { WriteLog(line); }) {}

void RecordingFailures::AttachNotices(StationNotices& notices) {
    std::lock_guard<std::mutex> hold(mutex_);
    notices_ = &notices;
}

void RecordingFailures::AttachHistory(HistoryStore& store, TitleOf titleOf) {
    std::lock_guard<std::mutex> hold(mutex_);
    history_ = &store;
    titleOf_ = std::move(titleOf);
}

void RecordingFailures::SetLogSink(RepeatLimitedLog::Sink sink) {
    std::lock_guard<std::mutex> hold(mutex_);
    logSink_ = std::move(sink);
}

void RecordingFailures::Report(uint8_t address, const std::string& path,
                               const RecordingOutcome& outcome) {
    if (path.empty()) {
        return;
    }
    // Other results neither open nor end an episode.
    if (outcome.result == RecordingResult::kFailed) {
        Failed(address, path, outcome.error);
    } else if (outcome.result == RecordingResult::kWritten) {
        Ended(path, kResumedLogText);
    }
}

void RecordingFailures::Closed(const std::string& path) {
    Ended(path, kGivenUpLogText);
}

void RecordingFailures::CloseAll() {
    std::vector<std::string> paths;
    {
        // Copies the paths first, since Ended erases from failing_ and locks mutex_, which is not
        // recursive.
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& [path, episode] : failing_) {
            paths.push_back(path);
        }
    }
    for (const std::string& path : paths) {
        Closed(path);
    }
}

bool RecordingFailures::IsFailing(const std::string& path) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return failing_.count(path) != 0;
}

// The notice is set once, with the first failure's reason; the log hears every failure and
// says it at most once a minute.
void RecordingFailures::Failed(uint8_t address, const std::string& path, int error) {
    StationNotices* notices = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // try_emplace leaves an open episode as it is, so its address, start and error stay those
        // of the first failure, and only that call gets a notice target.
        const bool first = failing_.try_emplace(path, Episode{address, clock_.Now(), error}).second;
        notices = first ? notices_ : nullptr;
    }
    log_.Failure(LogSubject(path), std::error_code(error, std::generic_category()).message());
    if (notices != nullptr) {
        notices->Set(NoticeSource(path), "Запись в " + FileNameOf(path) +
                                             " не удалась: " + RecordingFailureReason(error));
    }
}

void RecordingFailures::Ended(const std::string& path, const char* logMessage) {
    Episode episode;
    StationNotices* notices = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = failing_.find(path);
        // Report comes here after every successful write, so without an open episode there is
        // nothing to tell. Finding and erasing under one lock lets just one of several concurrent
        // calls announce the end.
        if (it == failing_.end()) {
            return;
        }
        episode = it->second;
        failing_.erase(it);
        notices = notices_;
    }
    log_.Recovered(LogSubject(path), logMessage);
    if (notices != nullptr) {
        notices->Clear(NoticeSource(path));
    }
    Journal(path, episode);
}

void RecordingFailures::Journal(const std::string& path, const Episode& episode) {
    HistoryStore* history = nullptr;
    TitleOf titleOf;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        history = history_;
        // Copied together with the store pointer and called without the lock, so the callback may
        // itself call into this object.
        titleOf = titleOf_;
    }
    if (history == nullptr) {
        return;
    }
    HistoryEntry entry;
    entry.event = HistoryEvent::kRecordingInterrupted;
    // The period ends when the episode does, not at the last failed write: a first failure at
    // 10:00 and a good write at 10:07 give 10:00 to 10:07.
    entry.time = clock_.Now();
    entry.address = episode.address;
    if (titleOf) {
        entry.title = titleOf(episode.address);
    }
    // The times as the file's own rows give them, so that the gap is found there.
    entry.text = "Запись в " + FileNameOf(path) + " прервана с " +
                 FormatTime(episode.since, kCsvTimePattern) + " по " +
                 FormatTime(entry.time, kCsvTimePattern) + ": " +
                 RecordingFailureReason(episode.error);
    history->Append(std::move(entry));
}

void RecordingFailures::WriteLog(const std::string& line) {
    RepeatLimitedLog::Sink sink;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        sink = logSink_;
    }
    // Runs outside the lock, so the sink may call SetLogSink or IsFailing without blocking on
    // mutex_.
    if (sink) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace tavrin
