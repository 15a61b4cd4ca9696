/*
 * Keeps at most one notice per source in a vector ordered by the time of setting. Set and Clear
 * change it under the mutex, leave that scope, and then call Changed, which takes the same
 * non-recursive mutex again.
 */
#include "platform/station_notices.h"

#include <algorithm>

namespace tavrin {

void StationNotices::Set(const std::string& source, const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = std::find_if(notices_.begin(), notices_.end(),
                               [&](const Notice& n) { return n.source == source; });
        if (it != notices_.end()) {
            if (it->text == text) {
                return;
            }
            // Erased and appended rather than edited in place, so a changed text becomes the
            // latest and Latest() shows it.
            notices_.erase(it);
        }
        notices_.push_back({source, text});
    }
    Changed();
}

void StationNotices::Clear(const std::string& source) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto it = std::find_if(notices_.begin(), notices_.end(),
                               [&](const Notice& n) { return n.source == source; });
        if (it == notices_.end()) {
            return;
        }
        notices_.erase(it);
    }
    Changed();
}

std::vector<StationNotices::Notice> StationNotices::Current() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return notices_;
}

std::string StationNotices::Latest() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return notices_.empty() ? std::string() : notices_.back().text;
}

void StationNotices::SetOnChanged(std::function<void()> onChanged) {
    std::lock_guard<std::mutex> hold(mutex_);
    onChanged_ = std::move(onChanged);
}

// Copies the callback under the lock and calls the copy without it, so the callback may call
// Current() or Latest(). A copy already taken can still run after SetOnChanged has replaced it.
void StationNotices::Changed() {
    std::function<void()> onChanged;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        onChanged = onChanged_;
    }
    if (onChanged) {
        onChanged();
    }
}

}  // namespace tavrin
