/*
 * Maps stored journal numbers to a filter kind and to the words for how an alarm went; both
 * lookups are stateless and give an answer for unknown numbers too.
 */
#include "history/history_entry.h"

namespace tavrin {

// There is no default case, so a compiler that checks enum switches can point out a new event left
// unsorted. A number outside the enum falls through to kStation.
HistoryKind KindOf(HistoryEvent event) {
    switch (event) {
        case HistoryEvent::kAlarmAppeared:
        case HistoryEvent::kAlarmWent:
        case HistoryEvent::kBeepSilenced:
        case HistoryEvent::kAlarmsAcknowledged:
            return HistoryKind::kAlarm;
        case HistoryEvent::kOperationStarted:
        case HistoryEvent::kOperationEnded:
        case HistoryEvent::kMeasurementStopped:
        case HistoryEvent::kMeasurementStarted:
            return HistoryKind::kOperation;
        case HistoryEvent::kStationStarted:
        case HistoryEvent::kStationEnded:
        case HistoryEvent::kSettingsChanged:
        case HistoryEvent::kJournalReplaced:
        case HistoryEvent::kEntriesLost:
        case HistoryEvent::kRecordingInterrupted:
            break;
    }
    return HistoryKind::kStation;
}

const char* AlarmClearanceText(AlarmClearance clearance) {
    switch (clearance) {
        case AlarmClearance::kAfterLinkLoss:
            return "снята после восстановления связи";
        case AlarmClearance::kAfterRestart:
            return "снята после перезапуска станции";
        case AlarmClearance::kControllerRemoved:
            return "снята: контроллера больше нет в настройках";
        case AlarmClearance::kSeen:
            break;
    }
    // kSeen and unknown numbers give an empty string, never null, so callers can append the result
    // directly.
    return "";
}

}  // namespace tavrin
