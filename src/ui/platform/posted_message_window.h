#pragma once

#include <QEvent>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "ui/platform/posted_message_event.h"
#include "ui/platform/window_registry.h"

namespace tavrin {

// Makes a QObject/QWidget/QDialog one of the station's windows: it gets a registry handle for
// its whole life and receives posted messages through OnPostedMessage on its own thread.
//   class MonitorWindow : public PostedMessageWindow<QWidget> { ... };
template <class Base>
class PostedMessageWindow : public Base {
public:
    // Forwards to the base's constructors; never stands in for a copy or move (windows are
    // neither).
    template <class... Args>
    requires(!(std::is_base_of_v<PostedMessageWindow, std::remove_cvref_t<Args>> ||
               ...)) explicit PostedMessageWindow(Args&&... args)
        : Base(std::forward<Args>(args)...), handle_(WindowRegistry::Instance().Register(this)) {}

    // Leaves the registry before the QObject part goes, so later posts are skipped.
    ~PostedMessageWindow() override { WindowRegistry::Instance().Unregister(handle_); }

    PostedMessageWindow(const PostedMessageWindow&) = delete;
    PostedMessageWindow& operator=(const PostedMessageWindow&) = delete;

    WindowHandle Handle() const { return handle_; }

    // Queues a message to this window itself (handled after the current event).
    void PostToSelf(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) {
        WindowRegistry::Instance().Post(handle_, id, wParam, lParam);
    }

protected:
    virtual void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
        (void)id;
        (void)wParam;
        (void)lParam;
    }

    bool event(QEvent* e) override {
        if (e->type() == PostedMessageEvent::EventType()) {
            const auto* message = static_cast<const PostedMessageEvent*>(e);
            OnPostedMessage(message->Id(), message->WParam(), message->LParam());
            return true;
        }
        return Base::event(e);
    }

private:
    WindowHandle handle_;
};

}  // namespace tavrin
