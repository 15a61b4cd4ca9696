#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrin {

// Turns a core part's change calls, which come on its own thread, into one Changed signal on
// this object's thread. The part keeps a single listener, so one relay serves every window
// that follows it. A burst of changes posts one event until that event is delivered.
class ChangeRelay : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void()>;
    // listen: hands the relay's listener to the part (its SetOnChanged).
    explicit ChangeRelay(const std::function<void(Listener)>& listen, QObject* parent = nullptr);
    // The part may call its listener a last time after this: the listener then does nothing.
    ~ChangeRelay() override;

signals:
    void Changed();

private:
    // Shared with the part's listener, which may outlive the relay.
    struct Link {
        std::mutex mutex;
        ChangeRelay* relay = nullptr;
        std::atomic<bool> posted{false};
    };

    std::shared_ptr<Link> link_;
};

}  // namespace tavrin
