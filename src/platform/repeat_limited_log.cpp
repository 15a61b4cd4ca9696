/*
 * Decides per subject whether a failure is written now or only counted. An entry in episodes_
 * lives from the first Failure to Recovered, so a failure after recovery is logged at once again.
 * Both methods build the line under the mutex and write it after letting go, so a slow sink does
 * not hold up other threads.
 */
#include "platform/repeat_limited_log.h"

#include <cstdio>

namespace tavrin {

RepeatLimitedLog::RepeatLimitedLog(Clock& clock, Sink sink)
    : clock_(clock), sink_(std::move(sink)) {}

void RepeatLimitedLog::Failure(const std::string& subject, const std::string& message) {
    std::string line;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        const int64_t now = clock_.Now();
        auto [it, first] = episodes_.try_emplace(subject);
        Episode& episode = it->second;
        // A new entry has lastLogged 0, so "first" is tested too. Failures at 100, 110, 130 and
        // 160 give a line at 100 and one at 160 with "repeated 2 times".
        if (!first && now - episode.lastLogged < kIntervalSeconds) {
            ++episode.heldBack;
            return;
        }
        line = subject + ": " + message;
        if (episode.heldBack > 0) {
            line += " (repeated " + std::to_string(episode.heldBack) + " times)";
        }
        episode.lastLogged = now;
        episode.heldBack = 0;
    }
    Write(line);
}

void RepeatLimitedLog::Recovered(const std::string& subject, const std::string& message) {
    std::string line;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = episodes_.find(subject);
        if (it == episodes_.end()) {
            return;
        }
        line = subject + ": " + message;
        if (it->second.heldBack > 0) {
            line +=
                " (the failure repeated " + std::to_string(it->second.heldBack) + " more times)";
        }
        episodes_.erase(it);
    }
    Write(line);
}

bool RepeatLimitedLog::IsFailing(const std::string& subject) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return episodes_.count(subject) != 0;
}

void RepeatLimitedLog::Write(const std::string& line) {
    if (sink_) {
        sink_(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace tavrin
