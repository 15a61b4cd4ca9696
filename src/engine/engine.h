#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "controller/controllers_poll_engine.h"
#include "engine/alarm_list.h"
#include "engine/alarm_model.h"
#include "engine/controller_externals.h"
#include "engine/diagnostics_error.h"
#include "engine/notification_map.h"
#include "engine/plant_publishing.h"
#include "engine/progress_map.h"
#include "engine/reading_history.h"
#include "engine/recording_failures.h"
#include "model/controller_snapshot.h"
#include "recording/journaling_engine.h"

namespace tavrin {

// Sensor and relay numbers added by the last exploration of a controller.
struct InsertedDevices {
    std::vector<uint8_t> sensors;
    std::vector<uint8_t> relays;
};

// The application model. Owns the poll engine and hears its events, which it hands on to its
// sinks in one place (engine_events.cpp): its per-controller records, which windows read one
// snapshot per controller, the alarm list, CSV recording, the two progress tables and posted
// notifications. It takes at most one of its own locks at a time and never posts while
// holding the controller list or the alarm lock.
class Engine : private PollEvents {
public:
    explicit Engine(IWindowPoster& poster, Clock& clock = SystemClock::Instance(),
                    std::filesystem::path stationDirectory = {}, PollEngineOptions options = {});
    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The parts windows and tests reach: the poll engine for polling, the bus search and
    // operation requests; the alarm list; the notification map windows register with.
    ControllersPollEngine& Poll() { return poll_; }
    const ControllersPollEngine& Poll() const { return poll_; }
    AlarmList& Alarms() { return alarms_; }
    const AlarmList& Alarms() const { return alarms_; }
    NotificationMap& Notifications() { return notifications_; }

    // The events the poll thread raises into this Engine, for a caller that stands in for
    // the poll thread (benchmarks feeding images, tests).
    PollEvents& Events() { return *this; }

    // Rebuilds the controller list from the settings and starts polling; false when polling
    // cannot start (port or endpoints refused, or already running).
    bool Start(const Settings& settings);
    void Stop();

    void GetControllerAddresses(std::vector<uint8_t>& addresses) const;
    // One controller's data and link facts at one moment, taken under one lock; windows ask
    // it everything they show in one refresh. Virtual so a test can count what a refresh
    // takes.
    virtual ControllerSnapshot Snapshot(uint8_t address) const;

    std::string GetControllerName(uint8_t address) const;
    void SetEnteredPassword(uint8_t address, const std::string& text);
    bool GetPassword(uint8_t address, PasswordBytes& password) const;

    // The snapshot's journal copies, for callers that want nothing else of it.
    bool GetEventJournal(uint8_t address, std::vector<ControllerJournalRecord>& records,
                         std::vector<uint32_t>& numbers) const;
    bool GetThresholdJournal(uint8_t address, std::vector<ControllerJournalRecord>& records,
                             std::vector<uint32_t>& numbers) const;
    bool GetMeasurementJournal(uint8_t address, std::vector<ControllerMeJournalRecord>& records,
                               std::vector<uint32_t>& numbers) const;

    // Device labels for alarm texts, read without copying the whole image.
    std::string FormatSensorLabel(uint8_t address, int index) const;
    std::string FormatRelayLabel(uint8_t address, int index) const;
    int GetConnectingProgress() const { return ControllersExploringMap.Minimum(); }
    int GetJournalReadingProgress() const { return ControllersJournalReadingMap.Minimum(); }

    // Network exploration. Reading found devices is requested here, not of the poll engine:
    // the Engine clears the records of the last read and sends the held password.
    bool GetFoundDevices(uint8_t address, bool sensors, std::vector<uint8_t>& found) const;
    bool RequestReadFoundDevices(uint8_t address, bool sensors,
                                 const std::vector<uint8_t>& devices);
    bool GetFoundSensorRecords(uint8_t address, std::array<SensorRecord, 256>& records) const;
    bool GetFoundRelayRecords(uint8_t address, std::array<RelayRecord, 256>& records) const;
    void SetInsertedDevices(uint8_t address, const std::vector<uint8_t>& sensors,
                            const std::vector<uint8_t>& relays);
    void GetInsertedDevices(uint8_t address, std::vector<uint8_t>& sensors,
                            std::vector<uint8_t>& relays) const;
    void ClearInsertedDevices(uint8_t address);
    bool HasInsertedSensors(uint8_t address) const;
    bool HasInsertedRelays(uint8_t address) const;

    bool DiagnoseNetwork(uint8_t address, std::vector<DiagnosticsError>& errors) const;

    // The station journal that every alarm appearing and going, and the sensors' readings
    // for trends, are written to; attached before Start, and outliving the Engine. The alarm
    // model takes up the alarms the journal holds open.
    void AttachHistory(HistoryStore& store);
    // The station's alarms as they outlive a lost link and a restart; null until a journal is
    // attached.
    const AlarmModel* StationAlarms() const { return alarmModel_.get(); }
    // How far a reading must move, in percent of its sensor's measuring range, before
    // trends store it again (any thread, once a history is attached).
    void SetTrendDeadBand(double percentOfRange);
    // The publisher the plant's state, readings, relays and alarms are handed to; attached
    // before Start, and outliving the Engine. With homeAssistant, each sensor is announced
    // to Home Assistant once.
    void AttachPublisher(Publisher& publisher, bool homeAssistant = false);
    // The status line's notices, told of recording files that cannot be written; attached
    // before Start, and outliving the Engine.
    void AttachNotices(StationNotices& notices);
    // Where the Engine's log lines (recording files that cannot be written) go; stderr until
    // set. Before Start.
    void SetLogSink(RepeatLimitedLog::Sink sink);

private:
    void OnControllerImage(uint8_t address, bool linkUp, bool imageReady, bool everConnected,
                           const ControllerData& data) override;
    void OnDevicesSearched(uint8_t address, bool sensors, const Bitmap& bitmap) override;
    void OnFoundSensorRead(uint8_t address, uint8_t busAddress,
                           const SensorRecord& record) override;
    void OnFoundRelayRead(uint8_t address, uint8_t busAddress, const RelayRecord& record) override;
    void OnPollCycleRead(uint8_t address) override;
    void OnEventJournalStep(uint8_t address) override;
    void OnThresholdJournalStep(uint8_t address) override;
    void OnMeasurementJournalStep(uint8_t address) override;
    void OnBusSearchProgress(bool finished, int percent) override;
    void OnLoadingProgress(uint8_t address, int percent) override;
    void OnControllerReady(uint8_t address) override;
    void OnControllerNotAnswering(uint8_t address) override;
    void OnControllerLost(uint8_t address) override;
    void OnForeignDevice(uint8_t address) override;
    void OnInvalidPassword(uint8_t address) override;
    void OnOperationCompleted(uint8_t address, int operation, bool success) override;
    void OnOperationProgress(uint8_t address, int operation, int percent) override;
    void OnOperationCancelled(uint8_t address, int operation) override;
    void OnSensorTableChanged(uint8_t address) override;
    void OnRelayTableChanged(uint8_t address) override;
    void OnControllerDataRefreshed(uint8_t address) override;
    void OnEventJournalProgress(uint8_t address, int percent) override;
    void OnEventJournalChanged(uint8_t address) override;
    void OnThresholdJournalProgress(uint8_t address, int percent) override;
    void OnThresholdJournalChanged(uint8_t address) override;
    void OnMeasurementJournalProgress(uint8_t address, int percent) override;
    void OnMeasurementJournalChanged(uint8_t address) override;
    void OnSensorNormal(uint8_t address, int index) override;
    void OnSensorNotAnswering(uint8_t address, int index) override;
    void OnSensorFaulty(uint8_t address, int index) override;
    void OnSensorOverflow(uint8_t address, int index) override;
    void OnSensorShortCircuit(uint8_t address, int index) override;
    void OnSensorNew(uint8_t address, int index) override;
    void OnSensorSerialChanged(uint8_t address, int index) override;
    void OnSensorThreshold1(uint8_t address, int index) override;
    void OnSensorThreshold2(uint8_t address, int index) override;
    void OnRelayNormal(uint8_t address, int index) override;
    void OnRelayNotAnswering(uint8_t address, int index) override;
    void OnRelayFaulty(uint8_t address, int index) override;

protected:
    // The controller records, which a window test fills with the exact data a case needs.
    mutable TCriticalSection controllerListLock;
    std::vector<ControllerExternals> controllers;

private:
    ProgressMap ControllersExploringMap;
    ProgressMap ControllersJournalReadingMap;
    std::map<uint8_t, InsertedDevices> InsertedDevicesMap;
    int passwordTimeout = 900;
    Clock& clock_;
    // Where recordings go when the settings name no directory; empty: the station's own.
    const std::filesystem::path stationDirectory_;
    NotificationMap notifications_;
    AlarmList alarms_;
    JournalingEngine recording_;
    RecordingFailures recordingFailures_;
    std::unique_ptr<AlarmModel> alarmModel_;          // with the station journal, once attached
    std::unique_ptr<ReadingHistory> readingHistory_;  // likewise
    std::unique_ptr<PlantPublishing> publishing_;     // once a publisher is attached
    // Last, so that it is made after the sinks its events reach and its threads end before
    // they go.
    ControllersPollEngine poll_;

    ControllerExternals* Find(uint8_t address);
    const ControllerExternals* Find(uint8_t address) const;
    // Runs f on the record under the list lock; false (f not run) when the address is not
    // in the list, or, with needImage, its image was never received.
    template <typename F>
    bool WithController(uint8_t address, bool needImage, F&& f) const;
    template <typename F>
    bool WithController(uint8_t address, bool needImage, F&& f);
    template <typename Self, typename F>
    static bool WithControllerOf(Self& self, uint8_t address, bool needImage, F&& f);
    bool IsPasswordRequired(const ControllerExternals& c, int64_t now) const;

    void AlarmsAdded(bool added);
    // The alarm list changed: the alarm model (and the station journal) follows it.
    void RecordAlarmHistory();
    // The controller as it is now goes to the publisher and the readings' history, outside
    // the list lock.
    void PublishController(uint8_t address);
    // The station stops watching: the readings' history marks a gap for every sensor.
    void CloseReadingHistory();
    void AlarmsRemoved(bool removed);
    void ReplaceControllerAlarm(uint8_t address, int32_t type);
    void ReplaceDeviceAlarm(uint8_t address, int32_t kind, int index, int32_t type);
    void ClearDeviceAlarms(uint8_t address, int32_t kind, int index);
    void JournalProgress(uint8_t address, int percent);
    // Runs a recording write on a copy of the controller's image, outside the list lock:
    // writing a file (a journal rewrite, an fsync) must not hold up the windows' accessors.
    // Only the poll thread records, so the recording state cannot change meanwhile.
    template <typename Write>
    void RecordOutsideLock(uint8_t address, Write write);
    // One write to the file at `path` of the controller's JournalingFiles, outside the list
    // lock, its outcome told to the failure reports.
    template <typename Write>
    void Record(uint8_t address, std::string JournalingFiles::*path, Write write);
    // Opens or closes the controller's files under the list lock; a file given up on the
    // way has its failure ended, outside the lock.
    template <typename Change>
    void ChangeRecordingFiles(uint8_t address, Change change);
    void EndGivenUpFiles(const JournalingFiles& before, const JournalingFiles& after);
    // Writes again the journals of the controller whose files failed, so that records read
    // while the disk was full reach them once it is not, without waiting for a new record.
    void RetryFailedJournals(uint8_t address);
    void Notify(uint32_t id) { notifications_.Notify(id, 0, 0); }
    void Post(uint32_t id, uintptr_t wParam, uint8_t address) {
        notifications_.Notify(id, wParam, static_cast<intptr_t>(address));
    }
};

template <typename Write>
void Engine::RecordOutsideLock(uint8_t address, Write write) {
    ControllerData image;  // journals are shared with the record's copy, not copied
    JournalingFiles files;
    if (!WithController(address, false, [&](ControllerExternals& c) {
            image = c.image;
            files = c.recording;
        })) {
        return;
    }
    write(image, files);
    WithController(address, false, [&](ControllerExternals& c) { c.recording = files; });
}

template <typename F>
bool Engine::WithController(uint8_t address, bool needImage, F&& f) const {
    return WithControllerOf(*this, address, needImage, std::forward<F>(f));
}

template <typename F>
bool Engine::WithController(uint8_t address, bool needImage, F&& f) {
    return WithControllerOf(*this, address, needImage, std::forward<F>(f));
}

template <typename Self, typename F>
bool Engine::WithControllerOf(Self& self, uint8_t address, bool needImage, F&& f) {
    TCsLock hold(self.controllerListLock);
    auto* c = self.Find(address);
    if (c == nullptr || (needImage && !c->everConnected)) {
        return false;
    }
    f(*c);
    return true;
}

}  // namespace tavrin
