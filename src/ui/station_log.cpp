/*
 * Records what the operator and the station do in the journal and sends operations to the broker
 * as well. An operation takes two calls: the caller keeps the StartedOperation from the first and
 * hands it to the second, whose journal entry points back to the first through journalEntry. The
 * context is looked up afresh at each call, and a context without a publisher still journals.
 */
#include "ui/station_log.h"

#include "publish/publish_payloads.h"
#include "ui/monitor_context.h"

namespace tavrin {
namespace {

int64_t Log(HistoryEvent event, uint8_t address, const std::string& text, int64_t origin,
            int64_t time = 0) {
    MonitorContext* context = Context();
    return context != nullptr ? context->Journal(event, address, text, origin, time) : 0;
}

// The broker hears of an operator's operations as the journal does; the Engine publishes the
// rest of the plant itself.
void PublishOperation(const StartedOperation& started, const std::string* outcome, int64_t time) {
    MonitorContext* context = Context();
    if (context == nullptr || context->publisher == nullptr) {
        return;
    }
    PublishedOperation operation;
    operation.address = started.address;
    operation.controller = context->engine.GetControllerName(started.address);
    operation.operation = started.words;
    operation.ended = outcome != nullptr;
    if (outcome != nullptr) {
        operation.outcome = *outcome;
        // Success is judged by the text itself: any wording other than exactly kOutcomeDone is
        // published as not succeeded.
        operation.succeeded = *outcome == kOutcomeDone;
    }
    operation.user = StationModel::UserName();
    operation.time = time != 0 ? time : context->clock.Now();
    Publisher& publisher = *context->publisher;
    publisher.PublishEvent(publisher.Topics().Events(), OperationEventPayload(operation));
}

}  // namespace

void LogStationEvent(HistoryEvent event, const std::string& text) {
    Log(event, 0, text, 0);
}

void LogOperatorAct(HistoryEvent event, uint8_t address, const std::string& text) {
    Log(event, address, text, 0);
}

StartedOperation LogOperationStarted(uint8_t address, const std::string& words) {
    StartedOperation operation;
    operation.journalEntry = Log(HistoryEvent::kOperationStarted, address, words, 0);
    operation.address = address;
    operation.words = words;
    operation.open = true;
    PublishOperation(operation, nullptr, 0);
    return operation;
}

void LogOperationEnded(StartedOperation& operation, const std::string& outcome, int64_t time) {
    if (!operation.open) {
        return;
    }
    // Closed before anything is sent, so a second call for the same operation stops at the check
    // above.
    operation.open = false;
    // Without a started entry there is nothing to link the outcome to, so the journal is passed
    // over; the broker still gets the outcome.
    if (operation.journalEntry != 0) {
        Log(HistoryEvent::kOperationEnded, operation.address, outcome, operation.journalEntry,
            time);
    }
    PublishOperation(operation, &outcome, time);
}

int64_t StationLogTime() {
    MonitorContext* context = Context();
    return context != nullptr ? context->clock.Now() : 0;
}

}  // namespace tavrin
