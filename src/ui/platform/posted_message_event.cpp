/*
 * Carries three message values unchanged in a QEvent whose type number is taken from Qt on first
 * use and then shared by every instance.
 */
#include "ui/platform/posted_message_event.h"

namespace tavrin {

PostedMessageEvent::PostedMessageEvent(uint32_t id, uintptr_t wParam, intptr_t lParam)
    : QEvent(EventType()), id_(id), wParam_(wParam), lParam_(lParam) {}

QEvent::Type PostedMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace tavrin
