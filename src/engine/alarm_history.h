#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/alarm_message.h"

namespace tavrin {

class HistoryStore;

// Keeps the station journal's alarm entries in step with the alarm list: an alarm that
// appears in the list gets an "appeared" entry, and one that leaves it a "went" entry that
// closes it. Any thread; calls are serialised.
class AlarmHistory {
public:
    using TitleOf = std::function<std::string(uint8_t address)>;

    AlarmHistory(HistoryStore& store, TitleOf titleOf)
        : store_(store), titleOf_(std::move(titleOf)) {}

    // The alarm list as it is now.
    void Update(const std::vector<AlarmMessage>& present, int64_t now);

    // Alarms with an open "appeared" entry.
    size_t OpenCount() const;

private:
    struct OpenAlarm {
        AlarmMessage alarm;
        int64_t entryId = 0;
    };

    HistoryStore& store_;
    TitleOf titleOf_;
    mutable std::mutex mutex_;
    std::vector<OpenAlarm> open_;
};

}  // namespace tavrin
