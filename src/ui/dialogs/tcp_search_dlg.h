#pragma once

#include <QDialog>
#include <cstdint>

#include "ui/dialogs/connection_dialog_parts.h"

namespace tavrin {

// "Поиск": the TCP endpoint (gateway or controller) to search for controllers. OK keeps the
// dialog open, with a message, until both the address and the port are usable.
class TcpSearchDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 199;

    TcpSearchDlg(uint32_t ip, uint16_t port, QWidget* parent = nullptr);

    uint32_t Ip() const { return ip_; }
    uint16_t Port() const { return port_; }

    void accept() override;

private:
    uint32_t ip_;
    uint16_t port_;
    EndpointFields endpoint_;
};

}  // namespace tavrin
