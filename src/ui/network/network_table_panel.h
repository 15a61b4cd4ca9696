#pragma once

#include <QBasicTimer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <initializer_list>

#include "ui/draw/common_text_draw.h"
#include "ui/platform/posted_message_window.h"

namespace tavrin {

class ReportListView;

// The white, arrow-cursor face of the network view's windows.
void SetNetworkViewLook(QWidget& window);

// A table panel of the network view: its title above its list, the Engine's notifications
// of its controller, and the periodic timer that fits the list's last column after a resize.
class NetworkTablePanel : public PostedMessageWindow<QWidget> {
    Q_OBJECT

public:
    static constexpr int kTimerMs = 500;

    ~NetworkTablePanel() override;

    uint8_t Address() const { return address_; }
    // Width the panel has beyond its width at the frame's default size; its table's growing
    // columns share it.
    void SetExtraWidth(int pixels);

protected:
    NetworkTablePanel(QWidget* parent, const QRect& rect, uint8_t address, QString title);

    void SetAddress(uint8_t address) { address_ = address; }
    // Registers for the notifications and starts the timer, once the list exists.
    void StartListening(std::initializer_list<uint32_t> notifications);

    virtual ReportListView* TableList() const = 0;
    // Moves the children to the panel's current size.
    virtual void PlaceChildren() = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    uint8_t address_;
    QString title_;
    QString faceName_;
    TCommonTextDraw titleDraw_;
    QBasicTimer timer_;
};

}  // namespace tavrin
