#include "ui/station_log.h"

#include "ui/monitor_context.h"

namespace tavrin {
namespace {

int64_t Log(HistoryEvent event, uint8_t address, const std::string& text, int64_t origin,
            int64_t time = 0) {
    MonitorContext* context = Context();
    return context != nullptr ? context->Journal(event, address, text, origin, time) : 0;
}

}  // namespace

void LogStationEvent(HistoryEvent event, const std::string& text) {
    Log(event, 0, text, 0);
}

void LogOperatorAct(HistoryEvent event, uint8_t address, const std::string& text) {
    Log(event, address, text, 0);
}

int64_t LogOperationStarted(uint8_t address, const std::string& words) {
    return Log(HistoryEvent::kOperationStarted, address, words, 0);
}

void LogOperationEnded(int64_t started, uint8_t address, const std::string& outcome, int64_t time) {
    Log(HistoryEvent::kOperationEnded, address, outcome, started, time);
}

int64_t StationLogTime() {
    MonitorContext* context = Context();
    return context != nullptr ? context->clock.Now() : 0;
}

}  // namespace tavrin
