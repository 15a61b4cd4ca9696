#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin {

// Problems of the station's own memory and links that the operator must see until they end:
// a journal held by another program, a recording that cannot be written, publishing turned
// off. Each part sets its own notice under a source name of its own and clears it when the
// problem is over; the status line shows the latest. Any thread may set or clear.
class StationNotices {
public:
    struct Notice {
        std::string source;
        std::string text;
    };

    // Sets (or replaces) the source's notice; a notice set again with the same text changes
    // nothing.
    void Set(const std::string& source, const std::string& text);
    // Clears the source's notice, if it has one.
    void Clear(const std::string& source);
    // The notices in the order they were set, the latest last.
    std::vector<Notice> Current() const;
    // The latest notice's text, empty when there is none.
    std::string Latest() const;

    // Called after every change, on the thread that made it, without the lock held.
    void SetOnChanged(std::function<void()> onChanged);

private:
    void Changed();

    mutable std::mutex mutex_;
    std::vector<Notice> notices_;
    std::function<void()> onChanged_;
};

}  // namespace tavrin
