#pragma once

#include <cstdint>
#include <string>

#include "history/history_entry.h"

namespace tavrin {

// What the operator and the station do, into the station journal of the published context,
// with the time and the desktop user's name. Each call does nothing when no journal is open.

// The station itself: started, ended (and why), settings changed.
void LogStationEvent(HistoryEvent event, const std::string& text);
// An operator's act about a controller that stands alone (the beep silenced, measurement
// stopped or started); address 0 is the station.
void LogOperatorAct(HistoryEvent event, uint8_t address, const std::string& text);

// An operation sent to a controller from a dialog: its words, then its outcome, linked to it;
// each also goes to the broker's events when the station publishes. The words never hold a
// password.
struct StartedOperation {
    int64_t journalEntry = 0;  // 0 when no journal is open
    uint8_t address = 0;
    std::string words;
    bool open = false;  // started and its outcome not told yet
};
StartedOperation LogOperationStarted(uint8_t address, const std::string& words);
// Tells the outcome once and closes the operation; does nothing for one already closed.
// `time`: when the outcome came (0: now), for an outcome journaled after the operator has
// read its message.
void LogOperationEnded(StartedOperation& operation, const std::string& outcome, int64_t time = 0);
// The station's time now (0 when no context is published).
int64_t StationLogTime();

// The outcomes in words.
inline constexpr const char* kOutcomeDone = "выполнено";
inline constexpr const char* kOutcomeFailed = "не выполнено";
inline constexpr const char* kOutcomeCancelled = "отменено";
inline constexpr const char* kOutcomeWrongPassword = "неверный пароль";
inline constexpr const char* kOutcomeLinkLost = "связь с контроллером потеряна";
inline constexpr const char* kOutcomeUnknown = "итог не получен: окно операции закрыто";

}  // namespace tavrin
