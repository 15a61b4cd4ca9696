#pragma once

#include <QObject>
#include <memory>
#include <mutex>

#include "publish/mqtt_publisher.h"

namespace tavrin {

// Turns the publisher's status reports, which come on its own thread, into one Changed signal
// on this object's thread with the latest status. Reports that come faster than the window
// thread takes them are merged into one: the latest state, with the lost events of all.
class BrokerStatusRelay : public QObject {
    Q_OBJECT
public:
    explicit BrokerStatusRelay(QObject* parent = nullptr);
    // The publisher may report after this (its last, "stopped"): the report is then dropped.
    ~BrokerStatusRelay() override;

    // What the publisher is made with.
    MqttPublisher::StatusCallback Callback() const;

signals:
    void Changed(const tavrin::BrokerStatus& status);

private:
    // Shared with the callback, which may outlive the relay.
    struct Link {
        std::mutex mutex;
        BrokerStatusRelay* relay = nullptr;
        bool posted = false;
        BrokerStatus latest;
    };

    std::shared_ptr<Link> link_;
};

}  // namespace tavrin
