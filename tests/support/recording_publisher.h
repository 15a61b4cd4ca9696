// A publisher for tests: keeps every message handed to it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "publish/publisher.h"

namespace tavrin::test {

// Keeps every message handed to it, in order; its status is what the test sets.
class RecordingPublisher final : public Publisher {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
    };

    const PublishTopics& Topics() const override { return topics_; }
    void PublishRetained(std::string topic, std::string payload) override {
        std::lock_guard<std::mutex> hold(mutex_);
        messages_.push_back({std::move(topic), std::move(payload), true});
    }
    void PublishEvent(std::string topic, std::string payload) override {
        std::lock_guard<std::mutex> hold(mutex_);
        messages_.push_back({std::move(topic), std::move(payload), false});
    }
    BrokerStatus Status() const override {
        std::lock_guard<std::mutex> hold(mutex_);
        return status_;
    }
    void SetStatus(const BrokerStatus& status) {
        std::lock_guard<std::mutex> hold(mutex_);
        status_ = status;
    }

    std::vector<Message> Take() {
        std::lock_guard<std::mutex> hold(mutex_);
        return std::exchange(messages_, {});
    }

private:
    PublishTopics topics_{"plant"};
    mutable std::mutex mutex_;
    std::vector<Message> messages_;
    BrokerStatus status_;
};

}  // namespace tavrin::test
