#pragma once

#include "ui/network/network_table_panel.h"
#include "ui/report/report_list_view.h"

namespace tavrin {

// The list of the controller's own relays 2..n with their on/off state.
class NetworkIntRelaysListWindow : public ReportListView {
    Q_OBJECT

public:
    static constexpr int kControlId = 1;

    NetworkIntRelaysListWindow(QWidget* parent, uint8_t address);

    void SetAddress(uint8_t address) { address_ = address; }
    void Refill();
    void UpdateInPlace();

protected:
    void showEvent(QShowEvent* event) override;

private:
    uint8_t address_;
};

// The built-in relays panel of the network view.
class NetworkViewIntRelaysWindow : public NetworkTablePanel {
    Q_OBJECT

public:
    NetworkViewIntRelaysWindow(QWidget* parent, const QRect& rect, uint8_t address);

    void SetController(uint8_t address);
    NetworkIntRelaysListWindow* List() const { return list_; }

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    ReportListView* TableList() const override { return list_; }
    void PlaceChildren() override;

private:
    NetworkIntRelaysListWindow* list_ = nullptr;
};

}  // namespace tavrin
