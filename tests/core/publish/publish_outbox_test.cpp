#include "publish/publish_outbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/broker_link.h"
#include "publish/publish_payloads.h"

namespace tavrin {
namespace {

std::vector<std::string> Payloads(const std::vector<OutgoingMessage>& messages) {
    std::vector<std::string> payloads;
    for (const OutgoingMessage& m : messages) {
        payloads.push_back(m.payload);
    }
    return payloads;
}

using Texts = std::vector<std::string>;

// Sends what the window lets out, numbering the messages from `firstId`.
std::vector<OutgoingMessage> SendEvents(PublishOutbox& outbox, size_t window, int firstId) {
    std::vector<OutgoingMessage> sent = outbox.TakeEvents(window);
    for (const OutgoingMessage& m : sent) {
        outbox.Sent(m.event, firstId++);
    }
    return sent;
}

TEST(PublishOutboxTest, ARetainedTopicIsSentOnceWithItsLatestValueAndAgainOnReconnect) {
    PublishOutbox outbox(10);
    outbox.SetRetained("p/1/sensor/1", "a");
    outbox.SetRetained("p/1/sensor/2", "x");
    outbox.SetRetained("p/1/sensor/1", "b");
    std::vector<OutgoingMessage> first = outbox.TakeRetained();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].topic, "p/1/sensor/1");
    EXPECT_EQ(first[0].payload, "b");
    EXPECT_EQ(first[0].event, 0u);
    EXPECT_TRUE(outbox.TakeRetained().empty());

    outbox.SetRetained("p/1/sensor/2", "y");
    EXPECT_EQ(Payloads(outbox.TakeRetained()), Texts{"y"});

    outbox.Reconnected();
    std::vector<OutgoingMessage> again = outbox.TakeRetained();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].payload == "b" ? again[1].payload : again[0].payload, "y");
}

TEST(PublishOutboxTest, EventsGoInOrderWithinTheWindowAndLeaveWhenAcknowledged) {
    PublishOutbox outbox(100);
    for (int i = 1; i <= 5; ++i) {
        outbox.AddEvent("p/events", "e" + std::to_string(i), 0);
    }
    EXPECT_EQ(Payloads(SendEvents(outbox, 2, 10)), (Texts{"e1", "e2"}));
    EXPECT_TRUE(outbox.TakeEvents(2).empty());  // the window is full
    EXPECT_EQ(outbox.InFlight(), 2u);

    outbox.Acknowledged(11);  // the second before the first: it waits behind it
    EXPECT_EQ(outbox.EventCount(), 5u);
    EXPECT_EQ(Payloads(SendEvents(outbox, 2, 12)), Texts{"e3"});
    outbox.Acknowledged(10);
    EXPECT_EQ(outbox.EventCount(), 3u);
    outbox.Acknowledged(10);  // twice, or unknown: nothing
    outbox.Acknowledged(999);
    EXPECT_EQ(outbox.EventCount(), 3u);
    EXPECT_EQ(Payloads(SendEvents(outbox, 2, 13)), Texts{"e4"});
}

// The link dropped with events in flight: those the broker acknowledged are delivered; the
// others go again, first, in their order, before the ones never sent.
TEST(PublishOutboxTest, AReconnectSendsTheUnacknowledgedAgainInOrder) {
    PublishOutbox outbox(100);
    for (int i = 1; i <= 6; ++i) {
        outbox.AddEvent("p/events", "e" + std::to_string(i), 0);
    }
    SendEvents(outbox, 4, 1);  // e1..e4 as 1..4
    outbox.Acknowledged(2);
    outbox.Acknowledged(4);
    outbox.Reconnected();
    EXPECT_EQ(outbox.InFlight(), 0u);
    EXPECT_EQ(outbox.EventCount(), 4u);
    EXPECT_EQ(Payloads(SendEvents(outbox, 10, 1)), (Texts{"e1", "e3", "e5", "e6"}));
}

TEST(PublishOutboxTest, AFullQueueCountsWhatItDropsAndMarksTheGap) {
    PublishOutbox outbox(4);
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(outbox.AddEvent("p/events", "e" + std::to_string(i), 1000 + i), i <= 4) << i;
    }
    EXPECT_EQ(outbox.TakeLostReport(), 3u);
    EXPECT_EQ(outbox.TakeLostReport(), 0u);  // told once

    // Room for one is not room for the notice and the event: the run goes on.
    SendEvents(outbox, 1, 1);
    outbox.Acknowledged(1);
    EXPECT_FALSE(outbox.AddEvent("p/events", "e8", 1008));
    SendEvents(outbox, 1, 2);
    outbox.Acknowledged(2);
    EXPECT_TRUE(outbox.AddEvent("p/events", "e9", 1009));
    EXPECT_EQ(outbox.TakeLostReport(), 1u);

    std::vector<OutgoingMessage> rest = SendEvents(outbox, 10, 3);
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[0].payload, "e3");
    EXPECT_EQ(rest[1].payload, "e4");
    EXPECT_EQ(rest[2].topic, "p/events");
    EXPECT_EQ(rest[2].payload, LostEventsPayload(4, 1005, 1008));
    EXPECT_EQ(rest[3].payload, "e9");
}

TEST(PublishOutboxTest, AnEventTheLibraryRefusesForGoodDoesNotHoldTheQueue) {
    PublishOutbox outbox(10);
    outbox.AddEvent("p/events", "bad", 0);
    outbox.AddEvent("p/events", "good", 0);
    std::vector<OutgoingMessage> sent = outbox.TakeEvents(10);
    outbox.Sent(sent[0].event, BrokerLink::kRejected);
    outbox.Sent(sent[1].event, 7);
    outbox.Acknowledged(7);
    EXPECT_EQ(outbox.EventCount(), 0u);
    EXPECT_EQ(outbox.InFlight(), 0u);

    // A link going down is not a refusal: the event waits for the next one.
    outbox.AddEvent("p/events", "later", 0);
    outbox.Sent(outbox.TakeEvents(10)[0].event, -1);
    outbox.Reconnected();
    EXPECT_EQ(Payloads(outbox.TakeEvents(10)), Texts{"later"});
}

}  // namespace
}  // namespace tavrin
