#include "publish/mqtt_publisher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// A broker in memory that the publisher's links talk to, and what the test sees of it.
// Every wait of the test is for the publisher's thread, bounded by five real seconds.
class FakeBroker {
public:
    struct Message {
        int link;
        std::string topic;
        std::string payload;
        int qos;
        bool retain;
    };

    explicit FakeBroker(FakeClock& clock) : clock_(clock) {}

    // How the next tries end: accepted (nullopt) or failed at once.
    std::optional<BrokerResult> refuseWith;
    bool answer = true;       // a link that is not refused is accepted at its first service
    bool acknowledge = true;  // QoS 1 messages are acknowledged at the next service

    template <typename Condition>
    bool WaitFor(Condition condition) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, 5s, [&] { return condition(); });
    }
    template <typename Edit>
    void Change(Edit change) {
        std::lock_guard hold(lock_);
        change();
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint32_t> tries;         // the clock's tick at each try
    std::vector<std::string> clientIds;  // the id each try connected as
    std::vector<Message> messages;
    int links = 0;
    int services = 0;
    size_t acknowledged = 0;  // message ids handed back as acknowledged
    int cleanCloses = 0;
    bool dropRequested = false;
    // Called (once) as a link publishes, outside the broker's lock: a caller that comes in
    // while the publisher's thread is sending.
    std::function<void()> whilePublishing;
    std::mutex serviceGate;  // held by a test to keep a link inside Service
    FakeClock& clock_;
};

class FakeLink final : public BrokerLink {
public:
    explicit FakeLink(FakeBroker& broker) : broker_(broker) {}

    std::optional<BrokerResult> Open(const MqttSettings&, const LinkOptions& options) override {
        std::lock_guard hold(broker_.lock_);
        broker_.tries.push_back(broker_.clock_.TickCount());
        broker_.clientIds.push_back(options.clientId);
        willTopic_ = options.willTopic;
        number_ = ++broker_.links;
        broker_.changed_.notify_all();
        return broker_.refuseWith;
    }
    int Socket() const override { return -1; }
    bool WantsWrite() const override { return false; }
    LinkProgress Service(bool) override {
        std::lock_guard gate(broker_.serviceGate);
        std::lock_guard hold(broker_.lock_);
        LinkProgress progress;
        ++broker_.services;
        if (!up_ && broker_.answer) {
            up_ = progress.connected = true;
        }
        if (broker_.acknowledge) {
            progress.acknowledged = std::move(unacknowledged_);
            unacknowledged_.clear();
            broker_.acknowledged += progress.acknowledged.size();
        }
        if (up_ && broker_.dropRequested) {
            broker_.dropRequested = false;
            progress.closed = BrokerResult{BrokerOutcome::kLost, {}};
        }
        broker_.changed_.notify_all();
        return progress;
    }
    int Publish(const std::string& topic, const std::string& payload, int qos,
                bool retain) override {
        if (auto call = std::exchange(broker_.whilePublishing, nullptr)) {
            call();
        }
        std::lock_guard hold(broker_.lock_);
        broker_.messages.push_back({number_, topic, payload, qos, retain});
        if (qos > 0) {
            unacknowledged_.push_back(nextId_);
        }
        broker_.changed_.notify_all();
        return nextId_++;
    }
    void Close() override {
        std::lock_guard hold(broker_.lock_);
        ++broker_.cleanCloses;
        broker_.changed_.notify_all();
    }

private:
    FakeBroker& broker_;
    std::string willTopic_;
    int number_ = 0;
    bool up_ = false;
    int nextId_ = 1;
    std::vector<int> unacknowledged_;
};

class MqttPublisherTest : public testing::Test {
protected:
    MqttPublisherTest() {
        settings_.mqttHost = "broker";
        settings_.mqttTopicPrefix = "p";
    }

    std::unique_ptr<MqttPublisher> Start(size_t capacity = MqttPublisher::kEventCapacity) {
        return std::make_unique<MqttPublisher>(
            settings_, "tavrin-gw1-0123abcd", clock_,
            [this](const BrokerStatus& status) {
                broker_.Change([&] { statuses_.push_back(status); });
            },
            [this] { return std::make_unique<FakeLink>(broker_); }, capacity);
    }

    // The payloads of `topic` the broker got over link `link` (0: any), in order.
    std::vector<std::string> Received(const std::string& topic, int link = 0) {
        std::lock_guard hold(broker_.lock_);
        return ReceivedHeld(topic, link);
    }
    // The same, for a caller that holds the broker's lock.
    std::vector<std::string> ReceivedHeld(const std::string& topic, int link = 0) const {
        std::vector<std::string> payloads;
        for (const FakeBroker::Message& m : broker_.messages) {
            if (m.topic == topic && (link == 0 || m.link == link)) {
                payloads.push_back(m.payload);
            }
        }
        return payloads;
    }
    bool WaitForConnected(size_t times) {
        return broker_.WaitFor([&] {
            size_t n = 0;
            for (const BrokerStatus& s : statuses_) {
                n += s.state == BrokerState::kConnected;
            }
            return n >= times;
        });
    }

    MqttSettings settings_;
    FakeClock clock_;
    FakeBroker broker_{clock_};
    std::vector<BrokerStatus> statuses_;  // under broker_.lock_
};

TEST_F(MqttPublisherTest, TriesAgainAfterGrowingWaitsAndStartsOverOnceConnected) {
    broker_.refuseWith = BrokerResult{BrokerOutcome::kRefused, "not authorised"};
    auto publisher = Start();
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.tries.size() >= 10; }));
    std::vector<uint32_t> waits;
    broker_.Change([&] {
        for (size_t i = 1; i < 10; ++i) {
            waits.push_back(broker_.tries[i] - broker_.tries[i - 1]);
        }
        broker_.refuseWith.reset();
    });
    EXPECT_EQ(waits,
              (std::vector<uint32_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
    ASSERT_TRUE(WaitForConnected(1));
    {
        std::lock_guard hold(broker_.lock_);
        const BrokerStatus& refused = statuses_[1];
        EXPECT_EQ(refused.state, BrokerState::kDisconnected);
        EXPECT_EQ(refused.reason.outcome, BrokerOutcome::kRefused);
        EXPECT_EQ(refused.retryInSeconds, 1u);
        EXPECT_EQ(statuses_[statuses_.size() - 3].retryInSeconds, 60u);
    }
    EXPECT_EQ(publisher->Status().state, BrokerState::kConnected);

    // A connection resets the waits: lost now, tried again a second later.
    const size_t triesBefore = broker_.tries.size();
    broker_.Change([&] { broker_.dropRequested = true; });
    ASSERT_TRUE(WaitForConnected(2));
    std::lock_guard hold(broker_.lock_);
    ASSERT_EQ(broker_.tries.size(), triesBefore + 1);
    EXPECT_EQ(statuses_[statuses_.size() - 3].state, BrokerState::kDisconnected);
    EXPECT_EQ(statuses_[statuses_.size() - 3].reason.outcome, BrokerOutcome::kLost);
    EXPECT_EQ(statuses_[statuses_.size() - 3].retryInSeconds, 1u);
}

// A link the broker never answers is given up after ten seconds as "no broker".
TEST_F(MqttPublisherTest, ALinkNeverAnsweredIsGivenUp) {
    broker_.answer = false;
    auto publisher = Start();
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.tries.size() >= 2; }));
    std::lock_guard hold(broker_.lock_);
    EXPECT_EQ(broker_.tries[1] - broker_.tries[0], MqttPublisher::kConnectTimeoutMs + 1000);
    EXPECT_EQ(statuses_[1].reason.outcome, BrokerOutcome::kNoBroker);
}

TEST_F(MqttPublisherTest, OnlineFirstThenTheLatestRetainedValuesAndTheEventsInOrder) {
    broker_.refuseWith = BrokerResult{BrokerOutcome::kNoBroker, {}};
    auto publisher = Start();
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.tries.size() >= 1; }));
    publisher->PublishRetained("p/7/sensor/1", "old");
    publisher->PublishRetained("p/7/sensor/1", "new");
    publisher->PublishRetained("p/7/state", "state");
    for (int i = 1; i <= 250; ++i) {  // more than are let out at once
        publisher->PublishEvent("p/events", "e" + std::to_string(i));
    }
    broker_.Change([&] { broker_.refuseWith.reset(); });
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.messages.size() >= 253; }));

    std::lock_guard hold(broker_.lock_);
    const FakeBroker::Message& first = broker_.messages.front();
    EXPECT_EQ(first.topic, "p/status");
    EXPECT_EQ(first.payload, "online");
    EXPECT_TRUE(first.retain);
    EXPECT_EQ(first.qos, 1);
    int event = 0;
    int retained = 0;
    for (const FakeBroker::Message& m : broker_.messages) {
        if (m.topic == "p/events") {
            EXPECT_EQ(m.payload, "e" + std::to_string(++event));
            EXPECT_EQ(m.qos, 1);
            EXPECT_FALSE(m.retain);
        } else if (m.topic != "p/status") {
            EXPECT_TRUE(m.retain) << m.topic;
            EXPECT_NE(m.payload, "old");
            ++retained;
        }
    }
    EXPECT_EQ(event, 250);
    EXPECT_EQ(retained, 2);
}

// The link drops with events unacknowledged: the next link says online, republishes every
// retained topic, and delivers those events again, in order, before the newer ones.
TEST_F(MqttPublisherTest, AfterALostLinkEverythingIsSentAgain) {
    auto publisher = Start();
    ASSERT_TRUE(WaitForConnected(1));
    broker_.Change([&] { broker_.acknowledge = false; });
    publisher->PublishRetained("p/7/sensor/1", "v1");
    publisher->PublishEvent("p/events", "e1");
    publisher->PublishEvent("p/events", "e2");
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.messages.size() >= 4; }));
    broker_.Change([&] {
        broker_.refuseWith = BrokerResult{BrokerOutcome::kNoBroker, {}};
        broker_.dropRequested = true;
    });
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.tries.size() >= 3; }));
    publisher->PublishEvent("p/events", "e3");  // while the broker is away
    publisher->PublishRetained("p/7/sensor/1", "v2");
    broker_.Change([&] {
        broker_.refuseWith.reset();
        broker_.acknowledge = true;
    });
    ASSERT_TRUE(WaitForConnected(2));
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.links >= 4; }));
    const int link = 4;
    ASSERT_TRUE(broker_.WaitFor([&] {
        return std::count_if(broker_.messages.begin(), broker_.messages.end(),
                             [&](const auto& m) { return m.link == link; }) >= 5;
    }));
    EXPECT_EQ(Received("p/status", link), std::vector<std::string>{"online"});
    EXPECT_EQ(Received("p/7/sensor/1", link), std::vector<std::string>{"v2"});
    EXPECT_EQ(Received("p/events", link), (std::vector<std::string>{"e1", "e2", "e3"}));
    // Each link is the station's own, under the id it was given: the broker takes it for the
    // same client and hands it the old session.
    std::lock_guard hold(broker_.lock_);
    EXPECT_EQ(broker_.clientIds,
              std::vector<std::string>(broker_.clientIds.size(), "tavrin-gw1-0123abcd"));
}

TEST_F(MqttPublisherTest, WhatDidNotFitIsReportedOnceTheBrokerIsBack) {
    broker_.refuseWith = BrokerResult{BrokerOutcome::kNoBroker, {}};
    auto publisher = Start(5);
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.tries.size() >= 1; }));
    for (int i = 1; i <= 8; ++i) {
        publisher->PublishEvent("p/events", "e" + std::to_string(i));
    }
    publisher->PublishRetained("p/7/state", "s");
    EXPECT_EQ(publisher->Waiting().events, 5u);
    EXPECT_EQ(publisher->Waiting().retained, 1u);
    broker_.Change([&] { broker_.refuseWith.reset(); });
    ASSERT_TRUE(WaitForConnected(1));
    // Acknowledged ("online" and five events), and taken in: a service more has begun.
    int services = 0;
    ASSERT_TRUE(broker_.WaitFor([&] {
        services = broker_.services;
        return broker_.acknowledged >= 6;
    }));
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.services > services; }));
    publisher->PublishEvent("p/events", "e9");
    ASSERT_TRUE(broker_.WaitFor([&] { return ReceivedHeld("p/events").size() >= 7; }));

    std::lock_guard hold(broker_.lock_);
    uint64_t told = 0;
    for (const BrokerStatus& s : statuses_) {
        told += s.lostEvents;
    }
    EXPECT_EQ(told, 3u);
    EXPECT_EQ(statuses_.back().state, BrokerState::kConnected);
    EXPECT_EQ(statuses_.back().lostEvents, 3u);
    EXPECT_EQ(publisher->Status().lostEvents, 0u);  // the callback tells it; once
    const std::vector<std::string> events = ReceivedHeld("p/events");
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[4], "e5");
    EXPECT_NE(events[5].find(R"("event":"lost","count":3)"), std::string::npos) << events[5];
    EXPECT_EQ(events[6], "e9");
}

// A value handed over while the thread is busy sending the previous ones goes out at once,
// not at the next keep-alive round a second later.
TEST_F(MqttPublisherTest, AValueHandedOverDuringASendIsNotLeftWaiting) {
    auto publisher = Start();
    ASSERT_TRUE(WaitForConnected(1));
    ASSERT_TRUE(broker_.WaitFor([&] { return !broker_.messages.empty(); }));  // "online"
    uint64_t slept = 0;
    broker_.Change([&] {
        broker_.whilePublishing = [&] {
            slept = clock_.SleptMilliseconds();
            publisher->PublishRetained("p/7/sensor/2", "second");
        };
    });
    publisher->PublishRetained("p/7/sensor/1", "first");
    ASSERT_TRUE(broker_.WaitFor([&] { return !ReceivedHeld("p/7/sensor/2").empty(); }));
    EXPECT_LT(clock_.SleptMilliseconds() - slept, 1000u);
}

// The poll thread never waits for the broker: with the publisher's thread stuck inside the
// library, every message is still taken at once.
TEST_F(MqttPublisherTest, CallersNeverWaitForTheLink) {
    auto publisher = Start();
    ASSERT_TRUE(WaitForConnected(1));
    std::unique_lock gate(broker_.serviceGate);
    auto calls = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20000; ++i) {
            publisher->PublishRetained("p/7/sensor/" + std::to_string(i % 64), "v");
            publisher->PublishEvent("p/events", "e");
        }
        return publisher->Status().state;
    });
    ASSERT_EQ(calls.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(calls.get(), BrokerState::kConnected);
}

TEST_F(MqttPublisherTest, AStopDeliversWhatIsQueuedThenSaysOfflineAndDisconnects) {
    auto publisher = Start();
    ASSERT_TRUE(WaitForConnected(1));
    publisher->PublishEvent("p/events", "last");
    publisher->Stop();
    std::lock_guard hold(broker_.lock_);
    ASSERT_GE(broker_.messages.size(), 3u);
    const FakeBroker::Message& last = broker_.messages.back();
    EXPECT_EQ(last.topic, "p/status");
    EXPECT_EQ(last.payload, "offline");
    EXPECT_TRUE(last.retain);
    EXPECT_EQ(broker_.messages[broker_.messages.size() - 2].payload, "last");
    EXPECT_EQ(broker_.cleanCloses, 1);
    EXPECT_EQ(statuses_.back().state, BrokerState::kStopped);
    publisher->PublishEvent("p/events", "after");  // dropped, harmlessly
}

// A stop while the broker is away does not wait for the next try.
TEST_F(MqttPublisherTest, AStopWhileTheBrokerIsAwayEndsAtOnce) {
    broker_.refuseWith = BrokerResult{BrokerOutcome::kNoBroker, {}};
    auto publisher = Start();
    ASSERT_TRUE(broker_.WaitFor([&] { return broker_.tries.size() >= 7; }));  // 60 s waits now
    publisher->PublishEvent("p/events", "never delivered");
    const uint64_t before = clock_.SleptMilliseconds();
    auto stop = std::async(std::launch::async, [&] { publisher->Stop(); });
    ASSERT_EQ(stop.wait_for(5s), std::future_status::ready);
    EXPECT_LT(clock_.SleptMilliseconds() - before, 60000u);
    std::lock_guard hold(broker_.lock_);
    EXPECT_EQ(broker_.cleanCloses, 0);
    EXPECT_EQ(statuses_.back().state, BrokerState::kStopped);
    EXPECT_EQ(statuses_.back().lostEvents, 1u);
}

}  // namespace
}  // namespace tavrin
