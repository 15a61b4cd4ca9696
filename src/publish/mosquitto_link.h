#pragma once

#include <optional>
#include <string>

#include "publish/broker_link.h"

struct mosquitto;

namespace tavrin {

// What is known of a failed try or a dropped link, for ClassifyLinkFailure.
struct LinkFailure {
    int code = 0;         // the library's error code
    int refusal = -1;     // the broker's CONNACK refusal code, when it answered with one
    int systemError = 0;  // errno, for the library's system errors
    bool wasUp = false;   // the broker had accepted the connection
    std::string words;    // the library's text for code (or refusal)
    std::string log;      // the library's error lines of this link (TLS details)
};

// Puts a failure into the station's terms: a refusal of the user or password, no broker at
// the address, an untrusted certificate, a lost link, or anything else with its words.
BrokerResult ClassifyLinkFailure(const LinkFailure& failure);

// A link over libmosquitto, MQTT 3.1.1, clean session, driven through its socket without the
// library's own thread. Each link is a fresh client: nothing of a previous one (messages in
// flight, its session) is carried over; the publisher does that itself.
class MosquittoLink final : public BrokerLink {
public:
    MosquittoLink();
    ~MosquittoLink() override;
    MosquittoLink(const MosquittoLink&) = delete;
    MosquittoLink& operator=(const MosquittoLink&) = delete;

    std::optional<BrokerResult> Open(const MqttSettings& settings,
                                     const LinkOptions& options) override;
    int Socket() const override;
    bool WantsWrite() const override;
    LinkProgress Service(bool readable) override;
    int Publish(const std::string& topic, const std::string& payload, int qos,
                bool retain) override;
    void Close() override;

    // The most messages in flight the library lets out at once.
    static constexpr int kInFlightLimit = 100;

private:
    static void OnConnect(mosquitto*, void* self, int refusal);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnPublish(mosquitto*, void* self, int messageId);
    static void OnLog(mosquitto*, void* self, int level, const char* line);

    std::optional<BrokerResult> Configure(const MqttSettings& settings, const LinkOptions& options);
    // Ends the link after a failure of the library call that returned `code`.
    BrokerResult Fail(int code);
    void Destroy();

    mosquitto* client_ = nullptr;
    bool up_ = false;
    LinkProgress progress_;  // what the callbacks reported during the present call
    int refusal_ = -1;
    std::string log_;
};

}  // namespace tavrin
