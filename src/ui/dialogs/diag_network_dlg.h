#pragma once

#include "ui/dialogs/controller_dlg.h"

class QPushButton;
class QTreeWidget;

namespace tavrin {

// "Диагностика сети": the configuration errors of one controller's sensor table as a tree,
// one branch per kind of error. The operator opens a sensor's settings or removes it from
// here; the tree follows every change of the sensor table and the dialog closes, with a
// message, once no error is left.
class DiagNetworkDlg : public ControllerDlg {
    Q_OBJECT

public:
    static constexpr int kTree = 1030;
    static constexpr int kSettingsButton = 1031;
    static constexpr int kRemoveButton = 1032;

    explicit DiagNetworkDlg(uint8_t address, QWidget* parent = nullptr);

    // Opening builds the tree; a network without errors is reported and the dialog closes
    // with OK before it shows.
    int exec() override;
    void open() override;

    // The slot of the selected sensor item; -1 when a group or nothing is selected.
    int SelectedSlot() const;

protected:
    void OnControllerNotification(uint32_t id, uintptr_t wParam) override;
    // The sensor dialogs need the controller: their buttons wait for the link.
    void OnLinkChanged(bool) override { UpdateButtons(); }

    // The sensor dialogs the two buttons open (modal).
    virtual void OpenSensorSettings(int slot);
    virtual void OpenSensorRemoval(int slot);

private:
    // False (after the message) when there is nothing to show.
    bool Opening();
    // True when an error is listed.
    bool BuildTree();
    void ReportNoErrors();
    void UpdateButtons();

    QTreeWidget* tree_;
    QPushButton* settings_;
    QPushButton* remove_;
};

}  // namespace tavrin
