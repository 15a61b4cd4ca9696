#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace tavrin {

// Logs a failure that repeats (a journal that cannot be written, a file that cannot be
// appended, a broker that refuses) at most once a minute per subject: the first time at once,
// then once a minute with the count of the repeats held back, and once more when it is over.
// Any thread may call it.
class RepeatLimitedLog {
public:
    using Sink = std::function<void(const std::string& line)>;
    static constexpr int64_t kIntervalSeconds = 60;

    // sink: where a line goes; stderr when none.
    explicit RepeatLimitedLog(Clock& clock, Sink sink = {});

    // "<subject>: <message>" now, or later with " (repeated N times)" when the subject was
    // logged less than a minute ago.
    void Failure(const std::string& subject, const std::string& message);
    // "<subject>: <message>" when a failure of the subject was logged, and the subject is
    // forgotten; nothing when it had none.
    void Recovered(const std::string& subject, const std::string& message);
    // Whether the subject is failing (a failure logged and not recovered).
    bool IsFailing(const std::string& subject) const;

private:
    struct Episode {
        int64_t lastLogged = 0;
        uint64_t heldBack = 0;
    };

    void Write(const std::string& line);

    Clock& clock_;
    Sink sink_;
    mutable std::mutex mutex_;
    std::map<std::string, Episode> episodes_;
};

}  // namespace tavrin
