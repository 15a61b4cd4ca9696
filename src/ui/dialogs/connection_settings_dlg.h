#pragma once

#include <QDialog>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "config/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace tavrin {

class Engine;

// "Настройка соединений": how the station reaches its controllers (one serial line, or a TCP
// endpoint per controller), the controller list with names and passwords, the password
// timeout, and a search of a line or endpoint for controllers. The list is edited as a copy;
// only OK hands the values to the settings, which write them when they differ. A search
// stops polling, so the caller applies the restart check afterwards (RunConnectionSettings).
class ConnectionSettingsDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 140;
    // The label that names the device COM<n> opens, so the operator sees which link is used.
    static constexpr int kComDeviceLabelId = 1072;

    // stationDirectory: where COM<n> links are looked up; empty means the station's own.
    ConnectionSettingsDlg(Settings& settings, Engine& engine, QWidget* parent = nullptr,
                          std::filesystem::path stationDirectory = {});

    // The working list as edited so far.
    const std::vector<ControllerConnection>& Connections() const { return connections_; }

    void accept() override;

private:
    void BuildControls();
    QLayout* BuildLineControls();
    QLayout* BuildListControls();
    QLayout* BuildTimeoutControls();
    void ShowValues(const ConnectionSettings& values);
    bool IsTcpMode() const;
    int ComPort() const;

    void RebuildList();
    void FillRows();
    void UpdateEnabling();
    void UpdateComDevice();
    int SelectedRow() const;
    bool HasOtherEntryWithAddress(uint8_t address, int exceptRow) const;

    void OnModeChanged();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnSearch();
    bool StopPollingForSearch();
    bool MergeFoundControllers(bool tcp);
    bool CheckList();
    bool ReadPasswordTimeout(int& seconds);

    Settings& settings_;
    Engine& engine_;
    std::filesystem::path stationDirectory_;
    std::vector<ControllerConnection> connections_;
    uint32_t lastIp_ = 0;
    uint16_t lastPort_ = 502;

    QRadioButton* serialMode_ = nullptr;
    QRadioButton* tcpMode_ = nullptr;
    QLabel* comPortLabel_ = nullptr;
    QLineEdit* comPort_ = nullptr;
    QLabel* comDevice_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QComboBox* rate_ = nullptr;
    QLabel* parityLabel_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLineEdit* timeout_ = nullptr;
};

}  // namespace tavrin
