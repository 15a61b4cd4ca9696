#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>

namespace tavrin {

class HistoryStore;

// Turns the store's change calls, which come on its writer thread, into one Changed signal on
// this object's thread. The store keeps a single listener, so one relay serves every window
// that follows the journal (the status line, the journal window). A burst of commits posts
// one event until that event is delivered.
class HistoryChangeRelay : public QObject {
    Q_OBJECT
public:
    explicit HistoryChangeRelay(HistoryStore& store, QObject* parent = nullptr);
    // The store may call its listener a last time after this: the listener then does nothing.
    ~HistoryChangeRelay() override;

signals:
    void Changed();

private:
    // Shared with the store's listener, which may outlive the relay.
    struct Link {
        std::mutex mutex;
        HistoryChangeRelay* relay = nullptr;
        std::atomic<bool> posted{false};
    };

    std::shared_ptr<Link> link_;
};

}  // namespace tavrin
