#pragma once

#include <QEvent>
#include <cstdint>

namespace tavrin {

// A window message as the station's windows receive it: queued on the receiver's thread
// and delivered in posting order.
class PostedMessageEvent final : public QEvent {
public:
    PostedMessageEvent(uint32_t id, uintptr_t wParam, intptr_t lParam);

    // The event type, registered with Qt once per process.
    static QEvent::Type EventType();

    uint32_t Id() const { return id_; }
    uintptr_t WParam() const { return wParam_; }
    intptr_t LParam() const { return lParam_; }

private:
    uint32_t id_;
    uintptr_t wParam_;
    intptr_t lParam_;
};

}  // namespace tavrin
