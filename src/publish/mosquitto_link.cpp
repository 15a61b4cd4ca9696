/*
 * Drives one libmosquitto client by hand, through its socket. Open makes and configures the client
 * and starts connecting; Service then reads, writes and does the timed work, and while it runs the
 * library calls back into static functions that leave their news in progress_, refusal_, up_ and
 * log_. Service returns that news to its caller. On an error Fail gathers what is known, destroys
 * the client and has it put into the station's terms. A null client_ means there is no link, and
 * Open may be called again.
 */
#include "publish/mosquitto_link.h"

#include <mosquitto.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "config/settings.h"

namespace tavrin {

namespace {

// The library must be initialised before its other calls; call_once keeps links made on different
// threads from doing it twice or at the same time.
void InitialiseLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

bool IsNoBrokerError(int systemError) {
    switch (systemError) {
        case ECONNREFUSED:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EHOSTDOWN:
        case ETIMEDOUT:
        case EADDRNOTAVAIL:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The order of the tests decides. A refusal comes first because it also arrives with an error
// code. wasUp comes before the address errors, so ETIMEDOUT on an accepted link is kLost, while
// the same error before acceptance is kNoBroker.
BrokerResult ClassifyLinkFailure(const LinkFailure& failure) {
    if (failure.refusal >= 0) {
        // MQTT 3.1.1: 4 bad user name or password, 5 not authorised (what a broker that
        // wants a password says to a client without one, or with a wrong one).
        if (failure.refusal == 4 || failure.refusal == 5) {
            return {BrokerOutcome::kRefused, failure.words};
        }
        return {BrokerOutcome::kOther, failure.words};
    }
    if (failure.code == MOSQ_ERR_TLS || failure.code == MOSQ_ERR_TLS_HANDSHAKE) {
        // OpenSSL says why only in the library's log.
        if (failure.log.find("certificate verify failed") != std::string::npos) {
            return {BrokerOutcome::kTlsUntrusted, failure.log};
        }
        return {BrokerOutcome::kOther, failure.log.empty() ? failure.words : failure.log};
    }
    if (failure.wasUp) {
        return {BrokerOutcome::kLost, failure.words};
    }
    if (failure.code == MOSQ_ERR_EAI || failure.code == MOSQ_ERR_LOOKUP ||
        (failure.code == MOSQ_ERR_ERRNO && IsNoBrokerError(failure.systemError))) {
        return {BrokerOutcome::kNoBroker, failure.words};
    }
    return {BrokerOutcome::kOther, failure.words};
}

MosquittoLink::MosquittoLink() {
    InitialiseLibraryOnce();
}

MosquittoLink::~MosquittoLink() {
    Destroy();
}

// May be called repeatedly. It leaves refusal_ and log_ as they are; Open resets those for the
// next link.
void MosquittoLink::Destroy() {
    if (client_ != nullptr) {
        mosquitto_destroy(client_);
        client_ = nullptr;
    }
    up_ = false;
}

// Must run before connecting, since the will and the credentials travel in the CONNECT packet and
// TLS starts ahead of it. The first setting that fails ends it, and Open then destroys the client.
std::optional<BrokerResult> MosquittoLink::Configure(const MqttSettings& settings,
                                                     const LinkOptions& options) {
    mosquitto_connect_callback_set(client_, &MosquittoLink::OnConnect);
    mosquitto_disconnect_callback_set(client_, &MosquittoLink::OnDisconnect);
    mosquitto_publish_callback_set(client_, &MosquittoLink::OnPublish);
    mosquitto_log_callback_set(client_, &MosquittoLink::OnLog);
    // Small messages leave at once rather than wait for more to fill a segment.
    mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_int_option(client_, MOSQ_OPT_SEND_MAXIMUM, kInFlightLimit);
    if (!options.willTopic.empty()) {
        // QoS 1 and retained, so someone who subscribes after the station has gone still gets the
        // will's message.
        const int code = mosquitto_will_set(client_, options.willTopic.c_str(),
                                            static_cast<int>(options.willPayload.size()),
                                            options.willPayload.data(), 1, true);
        if (code != MOSQ_ERR_SUCCESS) {
            return BrokerResult{BrokerOutcome::kOther, mosquitto_strerror(code)};
        }
    }
    if (settings.mqttTls != 0) {
        int code = MOSQ_ERR_SUCCESS;
        if (settings.mqttCaFile.empty()) {
            code = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else if (::access(settings.mqttCaFile.c_str(), R_OK) != 0) {
            // Tried ahead of the library so that the result can carry the file's path rather than
            // a general error text.
            return BrokerResult{BrokerOutcome::kCaFileUnreadable, settings.mqttCaFile};
        } else {
            code = mosquitto_tls_set(client_, settings.mqttCaFile.c_str(), nullptr, nullptr,
                                     nullptr, nullptr);
        }
        if (code != MOSQ_ERR_SUCCESS) {
            return BrokerResult{BrokerOutcome::kOther, mosquitto_strerror(code)};
        }
    }
    if (!settings.mqttUser.empty()) {
        // A null password sends the user name alone; an empty string would send a password of zero
        // length.
        const int code = mosquitto_username_pw_set(
            client_, settings.mqttUser.c_str(),
            settings.mqttPassword.empty() ? nullptr : settings.mqttPassword.c_str());
        if (code != MOSQ_ERR_SUCCESS) {
            return BrokerResult{BrokerOutcome::kOther, mosquitto_strerror(code)};
        }
    }
    return std::nullopt;
}

std::optional<BrokerResult> MosquittoLink::Open(const MqttSettings& settings,
                                                const LinkOptions& options) {
    Destroy();
    progress_ = {};
    refusal_ = -1;
    log_.clear();
    if (settings.mqttHost.empty()) {
        return BrokerResult{BrokerOutcome::kNoHost, {}};
    }
    // Without an id the library makes one up, which it allows only with a clean session (the
    // `true`). `this` comes back as `self` in the callbacks, so the object must stay at its
    // address while the client lives.
    client_ =
        mosquitto_new(options.clientId.empty() ? nullptr : options.clientId.c_str(), true, this);
    if (client_ == nullptr) {
        return BrokerResult{BrokerOutcome::kOther, mosquitto_strerror(MOSQ_ERR_NOMEM)};
    }
    if (std::optional<BrokerResult> failed = Configure(settings, options)) {
        Destroy();
        return failed;
    }
    // The name is looked up here, on the caller's thread; connecting goes on in Service.
    const int code = mosquitto_connect_async(client_, settings.mqttHost.c_str(), settings.mqttPort,
                                             settings.mqttKeepAlive);
    if (code != MOSQ_ERR_SUCCESS) {
        return Fail(code);
    }
    return std::nullopt;
}

int MosquittoLink::Socket() const {
    return client_ != nullptr ? mosquitto_socket(client_) : -1;
}

bool MosquittoLink::WantsWrite() const {
    return client_ != nullptr && mosquitto_want_write(client_);
}

// Call it straight after the failing library call: errno is saved before any other call can
// overwrite it. Everything is copied before Destroy, which clears up_; otherwise a dropped link
// would look like one that never connected.
BrokerResult MosquittoLink::Fail(int code) {
    LinkFailure failure;
    failure.code = code;
    failure.systemError = errno;
    failure.refusal = refusal_;
    failure.wasUp = up_;
    failure.words = refusal_ >= 0
                        ? mosquitto_connack_string(refusal_)
                        : (code == MOSQ_ERR_ERRNO ? std::string(std::strerror(failure.systemError))
                                                  : mosquitto_strerror(code));
    failure.log = log_;
    Destroy();
    return ClassifyLinkFailure(failure);
}

LinkProgress MosquittoLink::Service(bool readable) {
    // Starts each round empty, so an acknowledgement or a connection is reported in one result
    // only.
    progress_ = {};
    if (client_ == nullptr) {
        progress_.closed = BrokerResult{BrokerOutcome::kLost, {}};
        return std::move(progress_);
    }
    int code = MOSQ_ERR_SUCCESS;
    if (readable) {
        code = mosquitto_loop_read(client_, 1);
    }
    // Asked after the read, because what was read may have queued an answer that can leave in this
    // same round.
    if (code == MOSQ_ERR_SUCCESS && client_ != nullptr && mosquitto_want_write(client_)) {
        code = mosquitto_loop_write(client_, 1);
    }
    // Sends the keep-alive ping when due and notices a missing answer, so it has to run even in
    // rounds without input. A socket that is already gone is left to the check below.
    if (code == MOSQ_ERR_SUCCESS && mosquitto_socket(client_) >= 0) {
        code = mosquitto_loop_misc(client_);
    }
    // A refusal reaches OnConnect, and the library's call may still return success; this turns it
    // into an error so that the link closes.
    if (code == MOSQ_ERR_SUCCESS && refusal_ > 0) {
        code = MOSQ_ERR_CONN_REFUSED;
    }
    // The socket can vanish without an error code; that counts as a lost connection. `connected`
    // is cleared so that one result never says both accepted and over.
    if (code != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) {
        progress_.connected = false;
        progress_.closed = Fail(code != MOSQ_ERR_SUCCESS ? code : MOSQ_ERR_CONN_LOST);
    }
    return std::move(progress_);
}

int MosquittoLink::Publish(const std::string& topic, const std::string& payload, int qos,
                           bool retain) {
    if (client_ == nullptr) {
        return -1;
    }
    int messageId = -1;
    const int code =
        mosquitto_publish(client_, &messageId, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), qos, retain);
    // The listed codes are about the message itself and would come back on any link, so it is
    // rejected for good. Other errors, such as having no connection, give -1: the same message may
    // pass later.
    switch (code) {
        case MOSQ_ERR_SUCCESS:
            return messageId;
        case MOSQ_ERR_INVAL:
        case MOSQ_ERR_PAYLOAD_SIZE:
        case MOSQ_ERR_MALFORMED_UTF8:
        case MOSQ_ERR_OVERSIZE_PACKET:
            return kRejected;
        default:
            return -1;
    }
}

// Only a DISCONNECT makes the broker discard the will; just dropping the socket would have it
// published. A link not yet accepted is destroyed without one.
void MosquittoLink::Close() {
    if (client_ != nullptr && up_) {
        mosquitto_disconnect(client_);
        // The DISCONNECT is tiny and the socket takes it at once; a few tries at most.
        for (int i = 0; i < 10 && mosquitto_want_write(client_); ++i) {
            if (mosquitto_loop_write(client_, 1) != MOSQ_ERR_SUCCESS) {
                break;
            }
        }
    }
    Destroy();
}

// Runs inside a library call that Service made, on the same thread, so the fields need no lock. A
// refusal is only noted here, as the client must not be destroyed within its own callback.
void MosquittoLink::OnConnect(mosquitto*, void* self, int refusal) {
    auto* link = static_cast<MosquittoLink*>(self);
    if (refusal == 0) {
        link->up_ = true;
        link->progress_.connected = true;
    } else {
        link->refusal_ = refusal;
    }
}

void MosquittoLink::OnDisconnect(mosquitto*, void*, int) {
    // The call that brought it returns an error, or the socket is gone: Service ends the link.
}

void MosquittoLink::OnPublish(mosquitto*, void* self, int messageId) {
    static_cast<MosquittoLink*>(self)->progress_.acknowledged.push_back(messageId);
}

void MosquittoLink::OnLog(mosquitto*, void* self, int level, const char* line) {
    auto* link = static_cast<MosquittoLink*>(self);
    // `level` is a bit mask. The length is tested before appending, so the text can pass 1000 by
    // one line, after which further lines are dropped.
    if ((level & MOSQ_LOG_ERR) != 0 && link->log_.size() < 1000) {
        if (!link->log_.empty()) {
            link->log_ += "; ";
        }
        link->log_ += line;
    }
}

}  // namespace tavrin
