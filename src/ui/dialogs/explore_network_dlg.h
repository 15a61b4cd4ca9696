#pragma once

#include <vector>

#include "controller/controller_modbus_master.h"
#include "engine/device_insertion.h"
#include "engine/network_exploration.h"
#include "ui/dialogs/controller_dlg.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrin {

// "Поиск устройств...": explores one controller's network. The controller searches for
// sensors and relays, the station reads the records of what was found, decides which devices
// are new (ExplorationMode), has the operator move sensors found at addresses that are no table
// slot or whose slot holds another sensor, and inserts the new devices one at a time (a device
// the controller refuses does not stop the others). Every step waits for its operation's
// outcome. It ends with the number of devices added, which the network tables can then show
// alone ("добавленные").
class ExploreNetworkDlg : public ControllerDlg {
    Q_OBJECT

public:
    enum Stage {
        kIdle = 0,
        kSearchSensors = 1,
        kSearchRelays = 2,
        kReadSensors = 3,
        kReadRelays = 4,
        kResolveAddresses = 5,
        kInsertSensors = 6,
        kInsertRelays = 7,
    };

    // Modes 0 and 1 after a new network, with the sensor table as it was before it.
    ExploreNetworkDlg(uint8_t address, ExplorationMode mode, const SensorTable& saved,
                      QWidget* parent = nullptr);
    // Mode 2: adding the devices missing from the tables.
    explicit ExploreNetworkDlg(uint8_t address, QWidget* parent = nullptr);

    // Opening runs the first stage; a controller that is not ready, a cancelled password or a
    // refused first request close the dialog with Cancel before it shows.
    int exec() override;
    void open() override;
    // "Прервать".
    void reject() override;

    Stage CurrentStage() const { return stage_; }
    const std::vector<uint8_t>& InsertedSensors() const { return insertion_.InsertedSensors(); }
    const std::vector<uint8_t>& InsertedRelays() const { return insertion_.InsertedRelays(); }

private:
    struct StageTexts;
    static const StageTexts& TextsOf(Stage stage);

    bool Begin();
    bool StartStage(Stage stage);
    bool SendStageRequest(Stage stage);
    void OnControllerNotification(uint32_t id, uintptr_t wParam) override;
    void OnLinkChanged(bool up) override;
    void OnOperationDone(bool success);
    void AfterSearch();
    void AfterRead();
    void Analyse();
    void ResolveAddresses(const SensorTable& table);
    void SendNextDevice();
    void Finish();

    ExplorationMode mode_;
    SensorTable saved_;
    bool compact_ = false;
    Stage stage_ = kIdle;

    std::vector<uint8_t> foundSensors_;
    std::vector<uint8_t> foundRelays_;
    FoundSensorRecords foundSensorRecords_;
    FoundRelayRecords foundRelayRecords_;
    std::vector<SensorToInsert> sensorsToInsert_;
    std::vector<RelayToInsert> relaysToInsert_;
    DeviceInsertion insertion_;

    QLabel* status_;
    QProgressBar* progress_;
    QPushButton* abort_;
};

}  // namespace tavrin
