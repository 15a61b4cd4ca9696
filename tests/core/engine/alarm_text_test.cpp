/*
 * Checks the wording FormatAlarmText builds from an alarm type, a controller name, a device kind
 * and a device label. One table runs through the type and kind pairs with a fixed name and label,
 * and pairs with no wording must give kNoAlarmDescription. The other tests cover empty names and
 * labels, and names that look like format specifiers.
 */
#include <gtest/gtest.h>

#include "engine/alarm_message.h"

namespace tavrin {
namespace {

TEST(FormatAlarmTextTest, EveryTypeAndKind) {
    // Name and label are the same for each row, so a difference in text comes from type and kind
    // alone. Sensor and relay need separate rows even for one alarm type, because the Russian
    // ending follows the noun: "датчик ... неисправен" but "реле ... неисправно".
    const struct {
        int32_t type;
        int32_t kind;
        const char* text;
    } cases[] = {
        {kAlarmCannotConnect, kAlarmKindController,
         "Не удается установить соединение с контроллером 'Котельная'"},
        {kAlarmForeignDevice, kAlarmKindController,
         "На указанном адресе для контроллера 'Котельная' обнаружено устройство другого типа"},
        {kAlarmConnectionLost, kAlarmKindController,
         "Потеряно соединение с контроллером 'Котельная'"},
        {kAlarmNotAnswering, kAlarmKindSensor,
         "Контроллер 'Котельная', датчик 65 'CH4' не отвечает"},
        {kAlarmNotAnswering, kAlarmKindRelay, "Контроллер 'Котельная', реле 65 'CH4' не отвечает"},
        {kAlarmFaulty, kAlarmKindSensor, "Контроллер 'Котельная', датчик 65 'CH4' неисправен"},
        {kAlarmFaulty, kAlarmKindRelay, "Контроллер 'Котельная', реле 65 'CH4' неисправно"},
        {kAlarmThreshold1, kAlarmKindSensor,
         "Контроллер 'Котельная', на датчике 65 'CH4' превышен порог 1"},
        {kAlarmThreshold2, kAlarmKindSensor,
         "Контроллер 'Котельная', на датчике 65 'CH4' превышен порог 2"},
        {kAlarmOverflow, kAlarmKindSensor, "Контроллер 'Котельная', переполнение датчика 65 'CH4'"},
        {kAlarmShortCircuit, kAlarmKindSensor,
         "Контроллер 'Котельная', короткое замыкание датчика 65 'CH4'"},
        // Combinations not in the table.
        {kAlarmThreshold1, kAlarmKindRelay, kNoAlarmDescription},
        {kAlarmOverflow, kAlarmKindRelay, kNoAlarmDescription},
        {kAlarmShortCircuit, kAlarmKindController, kNoAlarmDescription},
        {kAlarmNotAnswering, kAlarmKindController, kNoAlarmDescription},
        {4, kAlarmKindController, kNoAlarmDescription},
        {0, kAlarmKindController, kNoAlarmDescription},
        {11, kAlarmKindSensor, kNoAlarmDescription},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAlarmText(c.type, "Котельная", c.kind, "65 'CH4'"), c.text)
            << "type " << c.type << " kind " << c.kind;
    }
}

TEST(FormatAlarmTextTest, MissingNameOrLabelGivesTheFallback) {
    // An empty controller name is enough for the fallback, even for an alarm that needs no label.
    EXPECT_EQ(FormatAlarmText(kAlarmConnectionLost, "", kAlarmKindController, ""),
              kNoAlarmDescription);
    EXPECT_EQ(FormatAlarmText(kAlarmThreshold1, "ID(5)", kAlarmKindSensor, ""),
              kNoAlarmDescription);
    // A controller alarm needs no label.
    EXPECT_EQ(FormatAlarmText(kAlarmConnectionLost, "ID(5)", kAlarmKindController, ""),
              "Потеряно соединение с контроллером 'ID(5)'");
}

TEST(FormatAlarmTextTest, PercentSignsInNamesAreTakenLiterally) {
    // If a name or label ever became part of a printf format, "%s" and "%u" would read arguments
    // that were not passed.
    EXPECT_EQ(FormatAlarmText(kAlarmFaulty, "50%s", kAlarmKindRelay, "003 '%u'"),
              "Контроллер '50%s', реле 003 '%u' неисправно");
}

}  // namespace
}  // namespace tavrin
