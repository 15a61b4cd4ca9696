/*
 * Builds the operator's text for an alarm from a table of formats looked up by type and kind. The
 * row found decides which arguments are needed: controller texts take the controller's name,
 * device texts also the device's label. If there is no row or a needed argument is empty, the
 * result is kNoAlarmDescription rather than a sentence with a gap.
 */
#include "engine/alarm_message.h"

#include <string_view>

namespace tavrin {

namespace {

// One text per type and kind; a device text takes the label as its second argument.
struct AlarmText {
    int32_t type;
    int32_t kind;  // -1: the controller's text, whatever the kind
    const char* format;
};

constexpr int32_t kAnyKind = -1;

constexpr AlarmText kAlarmTexts[] = {
    {kAlarmCannotConnect, kAnyKind, "Не удается установить соединение с контроллером '%s'"},
    {kAlarmForeignDevice, kAnyKind,
     "На указанном адресе для контроллера '%s' обнаружено устройство другого типа"},
    {kAlarmConnectionLost, kAnyKind, "Потеряно соединение с контроллером '%s'"},
    {kAlarmNotAnswering, kAlarmKindSensor, "Контроллер '%s', датчик %s не отвечает"},
    {kAlarmNotAnswering, kAlarmKindRelay, "Контроллер '%s', реле %s не отвечает"},
    {kAlarmFaulty, kAlarmKindSensor, "Контроллер '%s', датчик %s неисправен"},
    {kAlarmFaulty, kAlarmKindRelay, "Контроллер '%s', реле %s неисправно"},
    {kAlarmThreshold1, kAlarmKindSensor, "Контроллер '%s', на датчике %s превышен порог 1"},
    {kAlarmThreshold2, kAlarmKindSensor, "Контроллер '%s', на датчике %s превышен порог 2"},
    {kAlarmOverflow, kAlarmKindSensor, "Контроллер '%s', переполнение датчика %s"},
    {kAlarmShortCircuit, kAlarmKindSensor, "Контроллер '%s', короткое замыкание датчика %s"},
};

// The first matching row wins, so a kAnyKind row placed ahead of device rows of the same type
// would hide them.
const AlarmText* FindAlarmText(int32_t type, int32_t kind) {
    for (const AlarmText& text : kAlarmTexts) {
        if (text.type == type && (text.kind == kAnyKind || text.kind == kind)) {
            return &text;
        }
    }
    return nullptr;
}

// Replaces the "%s" placeholders in order; the texts hold no other conversions.
std::string Fill(std::string_view format, const std::string& first, const std::string& second) {
    std::string result;
    const std::string* arguments[] = {&first, &second};
    size_t used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // At the last character compare sees only one character and cannot match, so it never
        // reads past the end. The check on used keeps a third placeholder from indexing beyond the
        // two arguments; it would be copied as it stands.
        if (format.compare(i, 2, "%s") == 0 && used < 2) {
            // Inserted text is not scanned again, so a name that itself contains "%s" does not use
            // up the label.
            result += *arguments[used++];
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

}  // namespace

std::string FormatAlarmText(int32_t type, const std::string& controllerName, int32_t kind,
                            const std::string& label) {
    const AlarmText* text = FindAlarmText(type, kind);
    if (text == nullptr || controllerName.empty()) {
        return kNoAlarmDescription;
    }
    // A controller text ignores the label, which may be empty. For kAlarmFaulty on a sensor, name
    // "A" and label "3" give "Контроллер 'A', датчик 3 неисправен", while an empty label gives
    // kNoAlarmDescription.
    const bool deviceText = text->kind != kAnyKind;
    if (deviceText && label.empty()) {
        return kNoAlarmDescription;
    }
    return Fill(text->format, controllerName, label);
}

}  // namespace tavrin
