// The Engine's handling of the poll engine's events (raised on the poll thread, no poll engine
// lock held): the one place each event is handed to the sinks that need it, the controller
// records, the recording, the alarm list, the progress tables and the posted notifications.
// A further sink is one more member of the Engine and its calls here.
#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "model/text_forms.h"

namespace tavrin {

// Callers pass the alarm list's own answer straight in, so a removal that found nothing leaves the
// history and the windows alone. The history is updated before the message goes out, so a window
// that reacts by reading StationAlarms() finds the model already in step with the list.
void Engine::AlarmsRemoved(bool removed) {
    if (removed) {
        RecordAlarmHistory();
        Notify(NOTIFY_ALARMS_CHANGED);
    }
}

// An addition sends two messages, the general one for whoever redraws the list and
// NOTIFY_NEW_ALARM, which a removal never sends.
void Engine::AlarmsAdded(bool added) {
    if (added) {
        RecordAlarmHistory();
        Notify(NOTIFY_ALARMS_CHANGED);
        Notify(NOTIFY_NEW_ALARM);
    }
}

// The alarm model (and through it the station journal) follows the alarm list; the publisher
// follows the model when there is one, else the list.
void Engine::RecordAlarmHistory() {
    if (!alarmModel_ && !publishing_) {
        return;
    }
    // The whole list is handed on, not the change: what has gone shows only by its absence. That
    // is why the model has to be told of a lost link or a device reading before the list is
    // altered.
    const std::vector<AlarmMessage> present = alarms_.GetAlarms();
    const int64_t now = clock_.Now();
    if (alarmModel_) {
        alarmModel_->Update(present, now);
    }
    if (publishing_ && !alarmModel_) {
        publishing_->Alarms(present, now,
                            [this](uint8_t address) { return GetControllerName(address); });
    }
}

// The early return spares the snapshot when nobody would take it. One snapshot serves both sinks,
// so they describe the same moment. Note the different clocks: the publisher is given Now(), the
// readings' history NowMs().
void Engine::PublishController(uint8_t address) {
    if (!publishing_ && !readingHistory_) {
        return;
    }
    const ControllerSnapshot snapshot = Snapshot(address);
    if (publishing_) {
        publishing_->Controller(snapshot, clock_.Now());
    }
    if (readingHistory_) {
        readingHistory_->Refresh(snapshot, clock_.NowMs());
    }
}

// Every other alarm of the controller goes from the strip; the controller-level alarm of
// `type` comes. The link is down: the alarm model holds the device alarms as unknown.
void Engine::ReplaceControllerAlarm(uint8_t address, int32_t type) {
    // Must precede the removal below, which runs the model's Update() on a list already without
    // the device alarms. Told of the lost link first, the model can keep them as unknown rather
    // than take their absence for an end.
    if (alarmModel_) {
        alarmModel_->LinkLost(address, clock_.Now());
    }
    // An alarm of `type` itself is spared, so when the same event comes again the standing alarm
    // is not taken down and put up anew.
    AlarmsRemoved(alarms_.RemoveOtherControllerAlarms(address, type));
    const std::string name = GetControllerName(address);
    // A controller-level alarm has no device: its label is empty and its device number 0.
    AlarmsAdded(alarms_.AddAlarm(type, FormatAlarmText(type, name, kAlarmKindController, ""),
                                 address, kAlarmKindController, 0));
}

// Leaves the device with the alarm of `type` alone. `index` counts from zero while alarms carry
// the device's number: relay index 4 becomes device 5, and a sensor's number comes from
// SensorNumber(). The label functions further down still take the index, not the number.
void Engine::ReplaceDeviceAlarm(uint8_t address, int32_t kind, int index, int32_t type) {
    const bool sensor = kind == kAlarmKindSensor;
    const uint8_t device =
        static_cast<uint8_t>(sensor ? SensorNumber(static_cast<unsigned>(index)) : index + 1);
    if (alarmModel_) {
        // Before the list changes, so that the model knows the device's new state when Update()
        // shows the old alarm gone.
        alarmModel_->DeviceRead(address, kind, device, type, clock_.Now());
    }
    // Removal and addition are separate steps, each with its own history update and messages. A
    // sensor going from kAlarmThreshold1 to kAlarmThreshold2 is therefore briefly in the list with
    // no alarm, and NOTIFY_ALARMS_CHANGED is sent twice, then NOTIFY_NEW_ALARM.
    AlarmsRemoved(alarms_.RemoveOtherDeviceAlarms(address, kind, device, type));
    const std::string label =
        sensor ? FormatSensorLabel(address, index) : FormatRelayLabel(address, index);
    const std::string text = FormatAlarmText(type, GetControllerName(address), kind, label);
    AlarmsAdded(alarms_.AddAlarm(type, text, address, kind, device));
}

// The counterpart of ReplaceDeviceAlarm with nothing to add: kAlarmNone is given as the type to
// spare, so whatever alarm the device had goes. The index becomes a device number in the same way,
// and the two must agree or an alarm raised there would not be found here.
void Engine::ClearDeviceAlarms(uint8_t address, int32_t kind, int index) {
    const uint8_t device = static_cast<uint8_t>(
        kind == kAlarmKindSensor ? SensorNumber(static_cast<unsigned>(index)) : index + 1);
    if (alarmModel_) {
        alarmModel_->DeviceRead(address, kind, device, kAlarmNone, clock_.Now());
    }
    AlarmsRemoved(alarms_.RemoveOtherDeviceAlarms(address, kind, device, kAlarmNone));
}

// All four fields change under one hold of the list lock, so a reader never sees the link state of
// one poll beside the image of another. An event for an address not in the list is dropped.
void Engine::OnControllerImage(uint8_t address, bool linkUp, bool imageReady, bool everConnected,
                               const ControllerData& data) {
    WithController(address, false, [&](ControllerExternals& c) {
        c.linkUp = linkUp;
        c.imageReady = imageReady;
        c.everConnected = everConnected;
        c.image = data;
    });
}

void Engine::OnDevicesSearched(uint8_t address, bool sensors, const Bitmap& bitmap) {
    WithController(address, false, [&](ControllerExternals& c) {
        (sensors ? c.foundSensors : c.foundRelays) = bitmap;
    });
}

// Filed under the device's address on the bus, not under its index in the controller's sensor
// table.
void Engine::OnFoundSensorRead(uint8_t address, uint8_t busAddress, const SensorRecord& record) {
    WithController(address, false,
                   [&](ControllerExternals& c) { c.foundSensorRecords[busAddress] = record; });
}

void Engine::OnFoundRelayRead(uint8_t address, uint8_t busAddress, const RelayRecord& record) {
    WithController(address, false,
                   [&](ControllerExternals& c) { c.foundRelayRecords[busAddress] = record; });
}

template <typename Write>
void Engine::Record(uint8_t address, std::string JournalingFiles::*path, Write write) {
    // The callback works on copies with the list lock released; the changed `files` go back into
    // the controller's record only after it returns, hence after the outcome is reported.
    RecordOutsideLock(address, [&](const ControllerData& image, JournalingFiles& files) {
        // Copied before the write, which may itself change the path; a reference would hide the
        // move to a new file.
        const std::string before = files.*path;
        const RecordingOutcome outcome = write(image, files);
        if (files.*path != before) {
            recordingFailures_.Closed(before);  // a journal that went on in a new file
        }
        recordingFailures_.Report(address, files.*path, outcome);
    });
}

template <typename Change>
void Engine::ChangeRecordingFiles(uint8_t address, Change change) {
    // Both copies are taken within the same hold of the lock as the change, so their difference is
    // exactly what `change` did.
    JournalingFiles before;
    JournalingFiles after;
    WithController(address, false, [&](ControllerExternals& c) {
        before = c.recording;
        change(c);
        after = c.recording;
    });
    EndGivenUpFiles(before, after);
}

// Each finished poll cycle writes the measurements and then gives failed journals another try, so
// the poll cycle sets the pace of the retries.
void Engine::OnPollCycleRead(uint8_t address) {
    Record(address, &JournalingFiles::measurementsPath,
           [this](const ControllerData& image, JournalingFiles& files) {
               return recording_.WriteMeasurements(image, files);
           });
    RetryFailedJournals(address);
}

void Engine::RetryFailedJournals(uint8_t address) {
    // Only the paths are copied under the lock. The steps below write files and take the lock
    // themselves for short moments, so calling them from inside the callback would hold up the
    // windows.
    JournalingFiles files;
    WithController(address, false, [&](ControllerExternals& c) { files = c.recording; });
    if (recordingFailures_.IsFailing(files.eventJournalPath)) {
        OnEventJournalStep(address);
    }
    if (recordingFailures_.IsFailing(files.thresholdJournalPath)) {
        OnThresholdJournalStep(address);
    }
    if (recordingFailures_.IsFailing(files.measurementJournalPath)) {
        OnMeasurementJournalStep(address);
    }
}

// Reached both from the poll engine and from RetryFailedJournals, so it may run with no new record
// in the journal.
void Engine::OnEventJournalStep(uint8_t address) {
    Record(address, &JournalingFiles::eventJournalPath,
           [this](const ControllerData& image, JournalingFiles& files) {
               return recording_.WriteEventJournal(image, files);
           });
}

void Engine::OnThresholdJournalStep(uint8_t address) {
    Record(address, &JournalingFiles::thresholdJournalPath,
           [this](const ControllerData& image, JournalingFiles& files) {
               return recording_.WriteThresholdJournal(image, files);
           });
}

void Engine::OnMeasurementJournalStep(uint8_t address) {
    Record(address, &JournalingFiles::measurementJournalPath,
           [this](const ControllerData& image, JournalingFiles& files) {
               return recording_.WriteMeasurementJournal(image, files);
           });
}

// A bus search belongs to no single controller, so this bypasses Post(): the last argument carries
// the percentage where Post() would put an address.
void Engine::OnBusSearchProgress(bool finished, int percent) {
    notifications_.Notify(NOTIFY_CONTROLLER_SEARCH, finished ? 1 : 0, percent);
}

// A negative percentage is ignored. The message carries no figure; windows read
// GetConnectingProgress(), the minimum over the controllers still in the map.
void Engine::OnLoadingProgress(uint8_t address, int percent) {
    if (percent >= 0 && ControllersExploringMap.Set(address, percent)) {
        Notify(NOTIFY_CONNECTING);
    }
}

void Engine::OnControllerReady(uint8_t address) {
    // Whether there is a measurement journal is read from the image already held, so
    // OnControllerImage must have delivered it before this event.
    ChangeRecordingFiles(address, [&](ControllerExternals& c) {
        recording_.OpenFiles(address, c.image.HasMeasurementJournal(), c.recording);
    });
    // Every state of the controller has been read: what the alarm model still holds unknown
    // is gone. Before the link alarms leave the strip, which the model sees go as they do.
    if (alarmModel_) {
        alarmModel_->ControllerRead(address, clock_.Now());
    }
    // Either link alarm may be standing, depending on whether the controller had failed to connect
    // or was lost, so both are tried.
    AlarmsRemoved(alarms_.RemoveControllerAlarms(kAlarmCannotConnect, address));
    AlarmsRemoved(alarms_.RemoveControllerAlarms(kAlarmConnectionLost, address));
    PublishController(address);
    Post(NOTIFY_CONTROLLER_STATE, 1, address);
    if (ControllersExploringMap.Remove(address)) {
        Notify(NOTIFY_CONNECTING);
    }
}

void Engine::OnControllerNotAnswering(uint8_t address) {
    ReplaceControllerAlarm(address, kAlarmCannotConnect);
    PublishController(address);
    // A controller left in the map would hold the minimum down: stuck at 10 while the others reach
    // 80, it would keep the shown progress at 10.
    if (ControllersExploringMap.Remove(address)) {
        Notify(NOTIFY_CONNECTING);
    }
}

void Engine::OnControllerLost(uint8_t address) {
    ChangeRecordingFiles(address,
                         [&](ControllerExternals& c) { recording_.CloseFiles(c.recording); });
    // The history hears of the lost link before PublishController hands it the snapshot taken
    // after the loss.
    if (readingHistory_) {
        readingHistory_->LinkLost(address, clock_.NowMs());
    }
    ReplaceControllerAlarm(address, kAlarmConnectionLost);
    PublishController(address);
    // The first argument tells the two states apart: 0 here, 1 from OnControllerReady.
    Post(NOTIFY_CONTROLLER_STATE, 0, address);
    if (ControllersExploringMap.Remove(address)) {
        Notify(NOTIFY_CONNECTING);
    }
    // The loss may cut a journal reading short, and its unfinished entry would keep
    // GetJournalReadingProgress() down.
    if (ControllersJournalReadingMap.Remove(address)) {
        Notify(NOTIFY_JOURNAL_READING);
    }
}

void Engine::OnForeignDevice(uint8_t address) {
    ReplaceControllerAlarm(address, kAlarmForeignDevice);
}

void Engine::OnInvalidPassword(uint8_t address) {
    // Wiped before the message is posted, so a window answering it does not find the refused
    // password still held.
    WithController(address, false, [&](ControllerExternals& c) { c.password.fill(0); });
    Post(NOTIFY_INVALID_PASSWORD, 0, address);
}

void Engine::OnOperationCompleted(uint8_t address, int operation, bool success) {
    if (operation == kOpSetNetworkPassword && success) {
        // The held password is the old one now: ask for the new one next time.
        WithController(address, false, [&](ControllerExternals& c) { c.password.fill(0); });
    }
    Post(NOTIFY_OPERATION_DONE, success ? 1 : 0, address);
}

void Engine::OnOperationProgress(uint8_t address, int, int percent) {
    Post(NOTIFY_OPERATION_PROGRESS, static_cast<uintptr_t>(percent), address);
}

void Engine::OnOperationCancelled(uint8_t address, int) {
    Post(NOTIFY_OPERATION_CANCELLED, 0, address);
}
void Engine::OnSensorTableChanged(uint8_t address) {
    Post(NOTIFY_SENSOR_TABLE, 0, address);
}
void Engine::OnRelayTableChanged(uint8_t address) {
    Post(NOTIFY_RELAY_TABLE, 0, address);
}
// Raised at the close of every poll cycle too: the one place the readings are published.
void Engine::OnControllerDataRefreshed(uint8_t address) {
    PublishController(address);
    Post(NOTIFY_CONTROLLER_DATA, 0, address);
}

// The unsigned comparison catches both ends at once: 100 and above is finished, and -1 turns into
// a huge number and is taken the same way, so both remove the entry, while 0 to 99 set it. The
// three journals share one entry per controller, so the latest report stands.
void Engine::JournalProgress(uint8_t address, int percent) {
    const bool changed = static_cast<unsigned>(percent) > 99
                             ? ControllersJournalReadingMap.Remove(address)
                             : ControllersJournalReadingMap.Set(address, percent);
    if (changed) {
        Notify(NOTIFY_JOURNAL_READING);
    }
}

void Engine::OnEventJournalProgress(uint8_t address, int percent) {
    JournalProgress(address, percent);
}
void Engine::OnThresholdJournalProgress(uint8_t address, int percent) {
    JournalProgress(address, percent);
}
void Engine::OnMeasurementJournalProgress(uint8_t address, int percent) {
    JournalProgress(address, percent);
    // Once the journal is mirrored whole, its readings fill the trends before the station's.
    if (percent >= 100 && readingHistory_ && readingHistory_->WantsJournal(address)) {
        readingHistory_->JournalMirrored(Snapshot(address));
    }
}
void Engine::OnEventJournalChanged(uint8_t address) {
    Post(NOTIFY_EVENT_JOURNAL, 0, address);
}
void Engine::OnThresholdJournalChanged(uint8_t address) {
    Post(NOTIFY_THRESHOLD_JOURNAL, 0, address);
}
void Engine::OnMeasurementJournalChanged(uint8_t address) {
    Post(NOTIFY_MEASUREMENT_JOURNAL, 0, address);
}

// A normal, a new and a re-serialled sensor are treated alike: no alarm stays for that index.
void Engine::OnSensorNormal(uint8_t address, int index) {
    ClearDeviceAlarms(address, kAlarmKindSensor, index);
}
void Engine::OnSensorNew(uint8_t address, int index) {
    ClearDeviceAlarms(address, kAlarmKindSensor, index);
}
void Engine::OnSensorSerialChanged(uint8_t address, int index) {
    ClearDeviceAlarms(address, kAlarmKindSensor, index);
}
void Engine::OnSensorNotAnswering(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindSensor, index, kAlarmNotAnswering);
}
void Engine::OnSensorFaulty(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindSensor, index, kAlarmFaulty);
}
void Engine::OnSensorOverflow(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindSensor, index, kAlarmOverflow);
}
void Engine::OnSensorShortCircuit(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindSensor, index, kAlarmShortCircuit);
}
void Engine::OnSensorThreshold1(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindSensor, index, kAlarmThreshold1);
}
void Engine::OnSensorThreshold2(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindSensor, index, kAlarmThreshold2);
}
// The kind goes along with the number, which keeps relay 1 (index 0) apart from a sensor numbered
// 1 on the same controller.
void Engine::OnRelayNormal(uint8_t address, int index) {
    ClearDeviceAlarms(address, kAlarmKindRelay, index);
}
void Engine::OnRelayNotAnswering(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindRelay, index, kAlarmNotAnswering);
}
void Engine::OnRelayFaulty(uint8_t address, int index) {
    ReplaceDeviceAlarm(address, kAlarmKindRelay, index, kAlarmFaulty);
}

}  // namespace tavrin
