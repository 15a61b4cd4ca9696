/*
 * Exercises the map that fans one notification out to the windows registered for its id. Tests
 * register handles, call Notify and read back what a recording poster received, so no real windows
 * or message loop are involved. They fix delivery order, duplicate registration, removal, the
 * treatment of destroyed windows and use from two threads. The last test pins the numeric ids and
 * how an address is taken from a parameter.
 */
#include "engine/notification_map.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/notification_ids.h"
#include "support/recording_poster.h"

namespace tavrin {
namespace {

using test::RecordingPoster;
using Message = RecordingPoster::Message;

// The three handles are created in the poster first, because the map posts nothing to a window
// that does not exist.
class NotificationMapTest : public ::testing::Test {
protected:
    NotificationMapTest() {
        for (WindowHandle window : {kFrame, kView, kDialog}) {
            poster_.Create(window);
        }
    }

    static constexpr WindowHandle kFrame = 11;
    static constexpr WindowHandle kView = 12;
    static constexpr WindowHandle kDialog = 13;

    // Declared before the map, which is constructed with the poster and so needs it to be built
    // first and destroyed last.
    RecordingPoster poster_;
    NotificationMap map_{poster_};
};

TEST_F(NotificationMapTest, PostsToEveryRegisteredWindowInRegistrationOrder) {
    // The dialog has the higher handle but registers first, so delivery sorted by handle would
    // fail the test. The frame listens to another id and must get nothing.
    map_.RegisterWindow(kDialog, NOTIFY_CONTROLLER_STATE);
    map_.RegisterWindow(kView, NOTIFY_CONTROLLER_STATE);
    map_.RegisterWindow(kFrame, NOTIFY_ALARMS_CHANGED);

    map_.Notify(NOTIFY_CONTROLLER_STATE, 1, 5);

    const std::vector<Message> expected = {
        {kDialog, NOTIFY_CONTROLLER_STATE, 1, 5},
        {kView, NOTIFY_CONTROLLER_STATE, 1, 5},
    };
    EXPECT_EQ(poster_.Messages(), expected);
}

TEST_F(NotificationMapTest, IdWithoutRegistrationsPostsNothing) {
    map_.RegisterWindow(kFrame, NOTIFY_ALARMS_CHANGED);
    map_.Notify(NOTIFY_NEW_ALARM, 0, 0);
    EXPECT_TRUE(poster_.Messages().empty());
}

TEST_F(NotificationMapTest, RegisteringTwiceForOneIdDeliversOnce) {
    map_.RegisterWindow(kView, NOTIFY_CONTROLLER_DATA);
    map_.RegisterWindow(kView, NOTIFY_CONTROLLER_DATA);
    map_.Notify(NOTIFY_CONTROLLER_DATA, 0, 3);
    EXPECT_EQ(poster_.Messages().size(), 1u);
    // The second registration must leave no extra entry, not merely be filtered out when posting.
    EXPECT_EQ(map_.RegisteredCount(NOTIFY_CONTROLLER_DATA), 1u);
}

TEST_F(NotificationMapTest, UnregisterRemovesTheWindowFromEveryList) {
    const uint32_t ids[] = {NOTIFY_CONTROLLER_STATE, NOTIFY_OPERATION_DONE,
                            NOTIFY_INVALID_PASSWORD};
    for (uint32_t id : ids) {
        map_.RegisterWindow(kDialog, id);
        map_.RegisterWindow(kView, id);
    }
    // A single call has to clear the window from all three lists. The view stays registered and
    // gets one message for each id.
    map_.UnregisterWindow(kDialog);
    for (uint32_t id : ids) {
        map_.Notify(id, 0, 7);
    }
    EXPECT_TRUE(poster_.MessagesTo(kDialog).empty());
    EXPECT_EQ(poster_.MessagesTo(kView).size(), std::size(ids));
    // The list stays, possibly empty, and a window may register again.
    map_.UnregisterWindow(kView);
    EXPECT_EQ(map_.RegisteredCount(NOTIFY_OPERATION_DONE), 0u);
    map_.RegisterWindow(kDialog, NOTIFY_OPERATION_DONE);
    map_.Notify(NOTIFY_OPERATION_DONE, 1, 7);
    EXPECT_EQ(poster_.MessagesTo(kDialog).size(), 1u);
}

// The map must find out that a window is gone before it posts, hence zero posts to dead windows.
// Skipping does not remove the registration, so the count stays at 2.
TEST_F(NotificationMapTest, DestroyedWindowThatForgotToUnregisterIsSkipped) {
    map_.RegisterWindow(kFrame, NOTIFY_ALARMS_CHANGED);
    map_.RegisterWindow(kView, NOTIFY_ALARMS_CHANGED);
    poster_.Destroy(kFrame);

    map_.Notify(NOTIFY_ALARMS_CHANGED, 0, 0);

    EXPECT_EQ(poster_.PostsToDeadWindows(), 0);
    EXPECT_TRUE(poster_.MessagesTo(kFrame).empty());
    EXPECT_EQ(poster_.MessagesTo(kView).size(), 1u);
    EXPECT_EQ(map_.RegisteredCount(NOTIFY_ALARMS_CHANGED), 2u);
}

TEST_F(NotificationMapTest, BurstsAreDeliveredInPostingOrderWithoutCoalescing) {
    map_.RegisterWindow(kView, NOTIFY_CONTROLLER_DATA);
    map_.RegisterWindow(kView, NOTIFY_OPERATION_PROGRESS);
    // Five steps, 0 to 100 by 25, with two notifications each make the ten messages expected
    // below.
    for (uintptr_t percent = 0; percent <= 100; percent += 25) {
        map_.Notify(NOTIFY_CONTROLLER_DATA, 0, 9);
        map_.Notify(NOTIFY_OPERATION_PROGRESS, percent, 9);
    }
    const std::vector<Message> messages = poster_.Messages();
    ASSERT_EQ(messages.size(), 10u);
    for (size_t i = 0; i < messages.size(); i += 2) {
        EXPECT_EQ(messages[i].id, NOTIFY_CONTROLLER_DATA);
        EXPECT_EQ(messages[i + 1].id, NOTIFY_OPERATION_PROGRESS);
        // Each pair of messages belongs to one step: for i = 6, i / 2 * 25 is 75, the fourth
        // percentage.
        EXPECT_EQ(messages[i + 1].wParam, i / 2 * 25);
    }
}

// Registration on the window thread while the poll thread posts: the map keeps one lock, so
// nothing is lost or torn (ThreadSanitizer runs of this suite check the locking).
TEST_F(NotificationMapTest, PostingWhileWindowsComeAndGo) {
    map_.RegisterWindow(kFrame, NOTIFY_CONTROLLER_DATA);
    std::thread poller([this] {
        for (int i = 0; i < 2000; ++i) {
            map_.Notify(NOTIFY_CONTROLLER_DATA, 0, 1);
        }
    });
    // The view joins and leaves while the poller walks the same list. How many messages it
    // receives depends on timing, so only the frame, registered throughout, has its messages
    // counted.
    for (int i = 0; i < 2000; ++i) {
        map_.RegisterWindow(kView, NOTIFY_CONTROLLER_DATA);
        map_.UnregisterWindow(kView);
    }
    // The counts are final only after the poller has ended, so the join must come before the
    // checks.
    poller.join();
    EXPECT_EQ(poster_.MessagesTo(kFrame).size(), 2000u);
    EXPECT_EQ(map_.RegisteredCount(NOTIFY_CONTROLLER_DATA), 1u);
}

// Spells the ids out as numbers, so renumbering a constant fails here even when all code using its
// name still compiles.
TEST(NotificationIdsTest, IdsAndAddressByte) {
    const struct {
        uint32_t id;
        uint32_t value;
    } ids[] = {
        {NOTIFY_CONTROLLER_SEARCH, 4024},   {NOTIFY_CONNECTING, 4025},
        {NOTIFY_JOURNAL_READING, 4026},     {NOTIFY_NEW_ALARM, 4034},
        {NOTIFY_ALARMS_CHANGED, 4035},      {NOTIFY_CONTROLLER_STATE, 4044},
        {NOTIFY_CONTROLLER_DATA, 4045},     {NOTIFY_EVENT_JOURNAL, 4046},
        {NOTIFY_SENSOR_TABLE, 4047},        {NOTIFY_RELAY_TABLE, 4048},
        {NOTIFY_INVALID_PASSWORD, 4049},    {NOTIFY_OPERATION_DONE, 4050},
        {NOTIFY_OPERATION_PROGRESS, 4051},  {NOTIFY_OPERATION_CANCELLED, 4052},
        {NOTIFY_INSERTED_DEVICES, 4053},    {NOTIFY_THRESHOLD_JOURNAL, 4054},
        {NOTIFY_MEASUREMENT_JOURNAL, 4055},
    };
    for (const auto& row : ids) {
        EXPECT_EQ(row.id, row.value);
    }
    // Only the low byte is the address: 0x1F7 gives 0xF7.
    EXPECT_EQ(NotifiedAddress(0x1F7), 0xF7);
    EXPECT_EQ(NotifiedAddress(5), 5);
}

}  // namespace
}  // namespace tavrin
