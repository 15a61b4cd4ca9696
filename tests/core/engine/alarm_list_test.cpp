/*
 * Exercises the list of current alarms by itself, without the code that normally drives it. The
 * cases cover what makes two alarms equal, how additions append or are refused, which entries each
 * removal takes, and when the new-alarm flag rises and falls. An alarm is identified by type,
 * address, kind and device number, and both duplicate detection and replacement rest on that.
 * Order matters as well, so many checks compare the remaining types in sequence and not just their
 * number.
 */
#include "engine/alarm_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavrin {
namespace {

constexpr uint8_t kController = 5;
constexpr uint8_t kOtherController = 6;

// The helpers pass on the result of the list call, which is true only when an alarm was really
// added. They all use the same text, since it plays no part in identity.
class AlarmListTest : public ::testing::Test {
protected:
    bool AddSensor(int32_t type, uint8_t number, uint8_t address = kController) {
        return list_.AddAlarm(type, "text", address, kAlarmKindSensor, number);
    }
    bool AddRelay(int32_t type, uint8_t number, uint8_t address = kController) {
        return list_.AddAlarm(type, "text", address, kAlarmKindRelay, number);
    }
    bool AddController(int32_t type, uint8_t address = kController) {
        return list_.AddAlarm(type, "text", address, kAlarmKindController, 0);
    }
    // The Engine's replacement of a device's alarm for one state report.
    bool ReportSensor(int32_t type, uint8_t number) {
        // The reported type is passed as the one to keep, so an unchanged alarm stays in its place
        // and the add after it is refused as a duplicate. With kAlarmNone there is nothing to
        // keep: the device's alarms go, and the result is false without an add being tried.
        list_.RemoveOtherDeviceAlarms(kController, kAlarmKindSensor, number, type);
        return type != kAlarmNone && AddSensor(type, number);
    }
    // Keeps the list's order, so a comparison also catches an alarm that was moved or appended in
    // the wrong place.
    std::vector<int32_t> Types() const {
        std::vector<int32_t> types;
        for (const AlarmMessage& alarm : list_.GetAlarms()) {
            types.push_back(alarm.type);
        }
        return types;
    }

    AlarmList list_;
};

TEST(AlarmMessageTest, EqualityIgnoresTheTextOnly) {
    const AlarmMessage base{kAlarmFaulty, 5, kAlarmKindSensor, 12, "a"};
    AlarmMessage sameButText = base;
    sameButText.text = "b";
    EXPECT_EQ(base, sameButText);

    // Each entry differs from the base in exactly one field, in the order type, address, kind,
    // device, and has the same text, so a failure points to a field that equality left out.
    const AlarmMessage differing[] = {
        {kAlarmNotAnswering, 5, kAlarmKindSensor, 12, "a"},
        {kAlarmFaulty, 6, kAlarmKindSensor, 12, "a"},
        {kAlarmFaulty, 5, kAlarmKindRelay, 12, "a"},
        {kAlarmFaulty, 5, kAlarmKindSensor, 13, "a"},
    };
    for (const AlarmMessage& other : differing) {
        EXPECT_FALSE(base == other);
    }
}

TEST_F(AlarmListTest, AddAppendsAndRaisesNewAlarm) {
    EXPECT_FALSE(list_.IsNewAlarm());
    EXPECT_TRUE(list_.AddAlarm(kAlarmThreshold1, "first", kController, kAlarmKindSensor, 3));
    EXPECT_TRUE(list_.IsNewAlarm());
    EXPECT_TRUE(AddRelay(kAlarmFaulty, 3));
    AlarmMessage message;
    ASSERT_TRUE(list_.GetAt(0, message));
    EXPECT_EQ(message.text, "first");
    EXPECT_EQ(message.device, 3);
    ASSERT_TRUE(list_.GetAt(1, message));
    EXPECT_EQ(message.kind, kAlarmKindRelay);
    // With two alarms the valid indexes are 0 and 1; an index past the end or below zero gives
    // false.
    EXPECT_FALSE(list_.GetAt(2, message));
    EXPECT_FALSE(list_.GetAt(-1, message));
    EXPECT_EQ(list_.GetCount(), 2);
}

TEST_F(AlarmListTest, EqualAlarmIsNotAddedTwiceAndKeepsItsText) {
    ASSERT_TRUE(list_.AddAlarm(kAlarmThreshold1, "old", kController, kAlarmKindSensor, 3));
    // The flag can be lowered while the alarm stays in the list, which lets the next add show that
    // a refused duplicate does not raise it again.
    list_.ClearNewAlarm();  // the operator silenced it
    EXPECT_FALSE(list_.AddAlarm(kAlarmThreshold1, "new", kController, kAlarmKindSensor, 3));
    EXPECT_FALSE(list_.IsNewAlarm()) << "a repeated report must not start the beeps again";
    AlarmMessage message;
    ASSERT_TRUE(list_.GetAt(0, message));
    EXPECT_EQ(message.text, "old");
    EXPECT_EQ(list_.GetCount(), 1);
}

TEST_F(AlarmListTest, TypeZeroIsNeverAdded) {
    EXPECT_FALSE(list_.AddAlarm(kAlarmNone, "x", kController, kAlarmKindSensor, 1));
    EXPECT_EQ(list_.GetCount(), 0);
    EXPECT_FALSE(list_.IsNewAlarm());
}

TEST_F(AlarmListTest, ThresholdOneThenTwoLeavesOnlyTheLatestAtTheEnd) {
    ReportSensor(kAlarmThreshold1, 4);
    AddRelay(kAlarmNotAnswering, 9);
    EXPECT_FALSE(ReportSensor(kAlarmThreshold1, 4)) << "same condition on the next cycle";
    EXPECT_TRUE(ReportSensor(kAlarmThreshold2, 4));
    // Threshold 1 was first and the relay alarm second. The repeated report left that order alone;
    // the rise to threshold 2 removed the first entry and appended the new one after the relay's.
    EXPECT_EQ(Types(), (std::vector<int32_t>{kAlarmNotAnswering, kAlarmThreshold2}));
    // In order again: the device's alarms go.
    ReportSensor(kAlarmNone, 4);
    EXPECT_EQ(Types(), (std::vector<int32_t>{kAlarmNotAnswering}));
}

TEST_F(AlarmListTest, RemoveOperationsTouchOnlyWhatTheyName) {
    struct Case {
        const char* name;
        bool (*remove)(AlarmList&);
        std::vector<int32_t> left;
    };
    // Every case starts from the same five alarms: three controller alarms, of which one belongs
    // to the other controller, and a sensor and a relay that share the number 7. The expected
    // lists keep the order in which the alarms were added.
    const Case cases[] = {
        {"controller alarm of one type",
         [](AlarmList& l) { return l.RemoveControllerAlarms(kAlarmConnectionLost, kController); },
         {kAlarmCannotConnect, kAlarmNotAnswering, kAlarmFaulty, kAlarmConnectionLost}},
        {"all but the kept type of one controller",
         [](AlarmList& l) {
             // Device alarms of this controller go along with its other controller alarms. Two
             // connection losses are left: the other controller's, which is out of reach, and this
             // one's, which is the kept type.
             return l.RemoveOtherControllerAlarms(kController, kAlarmConnectionLost);
         },
         {kAlarmConnectionLost, kAlarmConnectionLost}},
        {"one device, all types",
         [](AlarmList& l) {
             // No alarm in the list has the type kAlarmNone, so nothing is kept and the sensor
             // loses its only alarm. The relay with the same number stays, because the kind must
             // match too.
             return l.RemoveOtherDeviceAlarms(kController, kAlarmKindSensor, 7, kAlarmNone);
         },
         {kAlarmCannotConnect, kAlarmFaulty, kAlarmConnectionLost, kAlarmConnectionLost}},
        {"one device, keeping its type",
         [](AlarmList& l) {
             // The relay's only alarm is of the kept type, so nothing is removed and the call must
             // return false.
             return l.RemoveOtherDeviceAlarms(kController, kAlarmKindRelay, 7, kAlarmFaulty);
         },
         {kAlarmCannotConnect, kAlarmNotAnswering, kAlarmFaulty, kAlarmConnectionLost,
          kAlarmConnectionLost}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so that one removal cannot affect the next.
        AlarmList list;
        list.AddAlarm(kAlarmCannotConnect, "", kController, kAlarmKindController, 0);
        list.AddAlarm(kAlarmNotAnswering, "", kController, kAlarmKindSensor, 7);
        list.AddAlarm(kAlarmFaulty, "", kController, kAlarmKindRelay, 7);
        list.AddAlarm(kAlarmConnectionLost, "", kOtherController, kAlarmKindController, 0);
        list.AddAlarm(kAlarmConnectionLost, "", kController, kAlarmKindController, 0);
        std::vector<int32_t> expectedOrder = c.left;
        const bool removed = c.remove(list);
        std::vector<int32_t> types;
        for (const AlarmMessage& alarm : list.GetAlarms()) {
            types.push_back(alarm.type);
        }
        EXPECT_EQ(types, expectedOrder) << c.name;
        // The list began with five alarms, so the call must report true exactly when fewer are
        // left.
        EXPECT_EQ(removed, types.size() != 5) << c.name;
    }
}

TEST_F(AlarmListTest, RemoveControllerAlarmsLeavesDeviceAlarmsOfThatType) {
    AddController(kAlarmNotAnswering);  // not a real controller type; kind decides
    AddSensor(kAlarmNotAnswering, 1);
    EXPECT_TRUE(list_.RemoveControllerAlarms(kAlarmNotAnswering, kController));
    // Both alarms have the same type and address, so only the kind can have spared the sensor's.
    ASSERT_EQ(list_.GetCount(), 1);
    EXPECT_EQ(list_.GetAlarms()[0].kind, kAlarmKindSensor);
}

TEST_F(AlarmListTest, ConnectionLossReplacesDeviceAlarmsOfThatControllerOnly) {
    AddSensor(kAlarmThreshold1, 1);
    AddRelay(kAlarmFaulty, 2);
    AddSensor(kAlarmThreshold2, 1, kOtherController);
    // Takes the sensor and relay alarms of this controller before its connection loss is added.
    // The other controller's alarm was added last but is now first, with the new one behind it.
    list_.RemoveOtherControllerAlarms(kController, kAlarmConnectionLost);
    AddController(kAlarmConnectionLost);
    const std::vector<AlarmMessage> alarms = list_.GetAlarms();
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].address, kOtherController);
    // The empty text here still matches the stored one, as equality does not look at it.
    EXPECT_EQ(alarms[1],
              (AlarmMessage{kAlarmConnectionLost, kController, kAlarmKindController, 0, ""}));
}

TEST_F(AlarmListTest, RemovingFromEmptyListReportsNothing) {
    EXPECT_FALSE(list_.RemoveControllerAlarms(kAlarmCannotConnect, kController));
    // Even with no type to keep, the result tells whether something was removed, not whether the
    // call was valid.
    EXPECT_FALSE(list_.RemoveOtherControllerAlarms(kController, kAlarmNone));
    EXPECT_FALSE(list_.RemoveOtherDeviceAlarms(kController, kAlarmKindSensor, 1, kAlarmNone));
}

// Here the flag is never cleared directly: it has to fall by itself once the list is empty,
// whether the last alarm was removed or the whole list was cleared. Removing one of two alarms
// must leave it raised.
TEST_F(AlarmListTest, NewAlarmFallsWhenTheLastAlarmGoes) {
    AddSensor(kAlarmFaulty, 1);
    AddSensor(kAlarmFaulty, 2);
    list_.RemoveOtherDeviceAlarms(kController, kAlarmKindSensor, 1, kAlarmNone);
    EXPECT_TRUE(list_.IsNewAlarm()) << "one alarm is still there";
    list_.RemoveOtherDeviceAlarms(kController, kAlarmKindSensor, 2, kAlarmNone);
    EXPECT_FALSE(list_.IsNewAlarm());

    // Raises the flag again after it fell, so the check after Clear does not pass on the earlier
    // state.
    AddSensor(kAlarmFaulty, 1);
    list_.Clear();
    EXPECT_EQ(list_.GetCount(), 0);
    EXPECT_FALSE(list_.IsNewAlarm());
}

}  // namespace
}  // namespace tavrin
