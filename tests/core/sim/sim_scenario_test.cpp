/*
 * Checks the path from scenario text to a running plant: parsing yields either a list of
 * controller settings or an error text, and SimBuildPlant turns the settings into controllers.
 * Several tests stop at the parsed settings, while others build the plant and look at the
 * controllers it contains. Errors come back in the result, so ok has to be checked before the
 * scenario is used.
 */
#include "sim_scenario.h"

#include <gtest/gtest.h>

#include "model/controller_model.h"
#include "sim_plant.h"

namespace tavrin {
namespace {

TEST(SimScenario, DefaultPlantHasTheDemoControllers) {
    SimScenarioResult result = SimParseScenario(SimDefaultScenarioText());
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.scenario.controllers.size(), 3u);
    const auto& c1 = result.scenario.controllers[0];
    EXPECT_EQ(c1.model, 2u);
    EXPECT_EQ(c1.sensors.size(), 20u);
    EXPECT_EQ(c1.relays.size(), 10u);
    EXPECT_EQ(result.scenario.controllers[1].model, 3u);
    EXPECT_EQ(result.scenario.controllers[2].firmwareNumber, 0x10001u);
    // These hold for each demo controller: the password that the test client uses by default, and
    // enough history for its journals to have content.
    for (const auto& c : result.scenario.controllers) {
        EXPECT_EQ(c.password, "1234");
        EXPECT_GE(c.history, 200u);
    }
    FakeClock clock;
    SimPlant plant(clock);
    // Find() can return the controllers only after this call has added them to the plant.
    SimBuildPlant(plant, result.scenario);
    EXPECT_EQ(plant.Addresses(), std::vector<uint8_t>({1, 2, 3}));
    EXPECT_GT(plant.Find(1)->State().events.Count(), 300u);
    // Controller 3 runs firmware 0x10001, which keeps no measurement journal, so even its history
    // leaves this one empty.
    EXPECT_EQ(plant.Find(3)->State().measurements.Count(), 0u);
    // The faulty sensor of controller 1 shows as faulty from the start.
    EXPECT_EQ(plant.Find(1)->State().sensors[4].status, kSensorFaulty);
}

// The CAS number supplies the unit, threshold 1 and its lower-limit flag. Keys on the line add to
// these or replace them, as t2=none does.
TEST(SimScenario, SensorLineFillsTheRecordFromTheGas) {
    SimScenarioResult r = SimParseScenario(
        "controller address=7 model=8 firmware=0x10002 password=pw\n"
        "sensor slot=3 cas=7782-44-7 name=\"O2 room\" t2=none relay1=i4 relay2=12 sound=1,2 "
        "passive=yes\n");
    ASSERT_TRUE(r.ok) << r.error;
    const SensorRecord& s = r.scenario.controllers[0].sensors[0].record;
    EXPECT_EQ(std::string(s.name, 7), "O2 room");
    // This unit code fills all 8 characters, so the text is taken by length and not up to a
    // terminator.
    EXPECT_EQ(std::string(s.unitCode, 8).c_str(), std::string("percentV"));
    EXPECT_EQ(s.threshold1, 18.0f);
    // none is stored as all bits set. That is a NaN as a float, so only its bits can be compared.
    EXPECT_EQ(SimFloatBits(s.threshold2), 0xFFFFFFFFu);
    // i4 is a built-in relay, stored as 256 + 3 = 259, while the plain 12 below stays 12.
    EXPECT_EQ(s.Threshold1Relay(), 259u);
    EXPECT_EQ(s.Threshold2Relay(), 12u);
    // A relay that the line does not mention is stored as kNoRelay and not as 0.
    EXPECT_EQ(s.FaultRelay(), kNoRelay);
    EXPECT_EQ(s.flags, kSensorThreshold1Lower | kSensorSoundThreshold1 | kSensorSoundThreshold2 |
                           kSensorPassive);
}

TEST(SimScenario, ClockOffsetSetsTheControllersClock) {
    SimScenarioResult r = SimParseScenario(
        "controller address=1 clock-offset=-7200\ncontroller address=2 clock-offset=90\n");
    ASSERT_TRUE(r.ok) << r.error;
    FakeClock clock(1000, 1700000000);
    SimPlant plant(clock);
    SimBuildPlant(plant, r.scenario);
    // The offset is in seconds and signed: -7200 puts this controller two hours behind the plant's
    // clock, and each controller has its own.
    EXPECT_EQ(plant.Find(1)->State().ControllerTime(), 1700000000u - 7200u);
    EXPECT_EQ(plant.Find(2)->State().ControllerTime(), 1700000000u + 90u);
}

// A scenario that must be refused and the exact error text.
struct BadScenario {
    const char* text;
    const char* error;
};

TEST(SimScenario, BadLinesNameTheLineAndTheProblem) {
    const BadScenario cases[] = {
        {"sensor slot=0 cas=630-08-0", "line 1: 'sensor' before the first controller line"},
        {"controller address=64", "line 1: controller needs address=1..247 (not 64)"},
        {"controller address=1\ncontroller address=1", "line 2: controller address 1 used twice"},
        {"controller address=1 model=16", "line 1: bad value '16' for model"},
        {"controller address=1\n\n# comment\nsensor slot=0 cas=1-2-3",
         "line 4: unknown CAS '1-2-3'"},
        {"controller address=1 model=8\nsensor slot=8 cas=630-08-0",
         "line 2: sensor needs slot=0..7"},
        {"controller address=1\nsensor slot=0 cas=630-08-0 colour=red",
         "line 2: unknown key 'colour'"},
        {"controller address=1\nsensor slot=0 cas=630-08-0 t1=abc",
         "line 2: bad value 'abc' for t1"},
        {"controller address=1\nsensor slot=0 cas=630-08-0 excursion=10/20/5",
         "line 2: bad value '10/20/5' for excursion (expected PERIOD/DURATION/PEAK)"},
        {"controller address=1\nsensor slot=0 cas=630-08-0\nsensor slot=0 cas=630-08-0",
         "line 3: sensor slot 0 used twice"},
        {"controller address=1\nrelay number=248", "line 2: relay needs number=1..247"},
        {"controller address=1\nfault busy code=3", "line 2: busy fault code must be 5 or 6"},
        {"controller address=1\nfault wobble", "line 2: unknown fault 'wobble'"},
        {"controller address=1\nwidget a=1", "line 2: unknown line kind 'widget'"},
        {"controller address=1 name=\"open", "line 1: unterminated quote"},
        {"controller address=1\ndevice kind=valve bus=3",
         "line 2: device needs kind=sensor or kind=relay"},
        {"controller address=1 clock-offset=-x", "line 1: bad value '-x' for clock-offset"},
        {"controller address=1 event-capacity=100",
         "line 1: journal capacities can only be set on model 8"},
        {"# nothing", "no controller in the scenario"},
    };
    for (const BadScenario& c : cases) {
        SimScenarioResult r = SimParseScenario(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        // A refused text yields no controllers at all, even when its earlier lines were valid.
        EXPECT_TRUE(r.scenario.controllers.empty());
    }
}

// The path is repeated in the message, and a file that cannot be opened is reported in the same
// way as a bad line.
TEST(SimScenario, MissingFileIsAClearError) {
    SimScenarioResult r = SimLoadScenarioFile("/nonexistent/plant.txt");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot open scenario file '/nonexistent/plant.txt'");
}

}  // namespace
}  // namespace tavrin
