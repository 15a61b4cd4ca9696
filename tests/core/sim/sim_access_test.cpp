/*
 * Checks when the simulated controller accepts a write and when it refuses it for lack of a login.
 * Requests go through the fixture's client to unit 1, and access is opened and closed by writes of
 * a password frame to register 2318. A table sends each guarded write before login, after login
 * and after logout. The single tests cover wrong passwords, malformed frames, a password change
 * and expiry, mostly using command 14 as a probe for whether access is open.
 */
#include <gtest/gtest.h>

#include "sim_register_map.h"
#include "sim_test_client.h"

namespace tavrin {
namespace {

using namespace simtest;

// One row of the table: the name becomes part of the test name, so it must be unique and hold only
// letters, digits and underscores.
struct GuardedWrite {
    const char* name;
    uint16_t address;
    Bytes data;
};

// Every write that changes the controller needs a login first.
class SimAccessGuard : public testing::TestWithParam<GuardedWrite> {};

// The same bytes are sent three times, so a row must hold data the controller accepts once logged
// in; otherwise the middle step fails for a reason that has nothing to do with access.
TEST_P(SimAccessGuard, RefusedWithoutLoginAcceptedWithIt) {
    PlantFixture f{std::string("controller address=1 model=64\nsensor slot=0 cas=630-08-0")};
    const GuardedWrite& c = GetParam();
    EXPECT_EQ(f.client.Write(1, c.address, c.data), kSimExceptionAccessDenied);
    ASSERT_EQ(f.client.Login(1), 0);
    EXPECT_EQ(f.client.Write(1, c.address, c.data), 0);
    // This logout also works after the password row, because that row writes 1234, the same
    // password sent here.
    ASSERT_EQ(f.client.Write(1, 2318, AccessData(false, "1234")), 0);
    EXPECT_EQ(f.client.Write(1, c.address, c.data), kSimExceptionAccessDenied);
}

INSTANTIATE_TEST_SUITE_P(Table, SimAccessGuard,
                         testing::Values(GuardedWrite{"clock", 2048, {0, 0, 0x65, 0}},
                                         GuardedWrite{"measurement", 12800, {0x01, 0x00}},
                                         GuardedWrite{
                                             "password", 12544, {'1', '2', '3', '4', 0, 0, 0, 0}},
                                         GuardedWrite{"mailbox", 12802, MailboxData(14, 0, 0)},
                                         GuardedWrite{"scratchSensor", 12804, Bytes(64, 0xFF)},
                                         GuardedWrite{"scratchRelay", 12806, Bytes(16, 0xFF)},
                                         GuardedWrite{"sensorRecord", 4096 + 5, Bytes(64, 0xFF)},
                                         GuardedWrite{"relayRecord", 4224 + 5, Bytes(16, 0xFF)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimAccess, WrongPasswordIsException3AndGivesNoAccess) {
    PlantFixture f;
    EXPECT_EQ(f.client.Login(1, "4321"), kSimExceptionIllegalValue);
    EXPECT_EQ(f.client.Login(1, "12345"), kSimExceptionIllegalValue);  // a longer one is another
    // A refused login must leave access closed, so the command is denied and not merely the login.
    EXPECT_EQ(f.client.Command(1, 14), kSimExceptionAccessDenied);
    EXPECT_EQ(f.client.Login(1, "1234"), 0);
    EXPECT_EQ(f.client.Command(1, 14), 0);
}

TEST(SimAccess, LogoutChecksThePasswordAndEndsAccessEitherWay) {
    PlantFixture f;
    ASSERT_EQ(f.client.Login(1), 0);
    // The exception reports the wrong password, yet the logout still takes effect: the next
    // command is denied.
    EXPECT_EQ(f.client.Write(1, 2318, AccessData(false, "bad")), kSimExceptionIllegalValue);
    EXPECT_EQ(f.client.Command(1, 14), kSimExceptionAccessDenied);
}

TEST(SimAccess, MalformedAccessFrameIsRefused) {
    PlantFixture f;
    Bytes frame = AccessData(true, "1234");
    // The password in the frame is still the right one, so the refusal comes from this byte alone.
    frame[1] = 2;
    EXPECT_EQ(f.client.Write(1, 2318, frame), kSimExceptionIllegalValue);
    EXPECT_EQ(f.client.Write(1, 2318, Bytes(8, 0)), kSimExceptionIllegalValue);
}

TEST(SimAccess, PasswordChangeTakesEffectAndIsJournalled) {
    PlantFixture f;
    ASSERT_EQ(f.client.Login(1), 0);
    // Padded with zeros to the full 8 bytes of the password field.
    Bytes password = {'n', 'e', 'w', 0, 0, 0, 0, 0};
    ASSERT_EQ(f.client.Write(1, 12544, password), 0);
    // Looked up straight after the write, before a later request can add a newer event.
    const auto& newest = f.controller->State().events.Newest();
    EXPECT_EQ(newest.classBits, kJournalSettingChanged);
    EXPECT_EQ(newest.param1, 0u);
    // The station logs out with the new password.
    EXPECT_EQ(f.client.Write(1, 2318, AccessData(false, "new")), 0);
    EXPECT_EQ(f.client.Login(1, "1234"), kSimExceptionIllegalValue);
    EXPECT_EQ(f.client.Login(1, "new"), 0);
}

TEST(SimAccess, AccessExpiresAfterTheLoginTimeout) {
    PlantFixture f{std::string("controller address=1\ntiming login-timeout=60")};
    ASSERT_EQ(f.client.Login(1), 0);
    // The scenario gives the time-out in seconds, the clock moves in milliseconds. 30000 is within
    // the 60 seconds, while 61000 more is past the limit whether it is counted from the login or
    // from the last command.
    f.clock.Advance(30000);
    EXPECT_EQ(f.client.Command(1, 14), 0);  // use keeps it alive
    f.clock.Advance(61000);
    EXPECT_EQ(f.client.Command(1, 14), kSimExceptionAccessDenied);
}

}  // namespace
}  // namespace tavrin
