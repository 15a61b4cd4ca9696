/*
 * Tries a broker connection once and turns broker results, states and refused settings into the
 * operator's Russian texts. CheckBroker drives its own link on the calling thread and blocks until
 * the link connects, closes or the time runs out. The text functions keep no state;
 * BrokerStatusText builds on BrokerResultText for the reason of a lost connection.
 */
#include "publish/broker_check.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "config/settings.h"
#include "platform/clock.h"
#include "publish/mosquitto_link.h"

namespace tavrin {

BrokerResult CheckBroker(const MqttSettings& settings, uint32_t timeoutMs) {
    SystemClock& clock = SystemClock::Instance();
    MosquittoLink link;
    // The library's own client id: the station's would take the running publisher's session.
    if (std::optional<BrokerResult> failed = link.Open(settings, LinkOptions{})) {
        return *failed;
    }
    const uint32_t start = clock.TickCount();
    while (TicksSince(start, clock.TickCount()) < timeoutMs) {
        // The wait is cut to the time left: with a timeout of 250 and a silent broker the waits
        // are about 100, 100 and 50 ms. While the link has something to write they are at most 10
        // ms, so output is not held up by a wait for input.
        const uint32_t left = timeoutMs - TicksSince(start, clock.TickCount());
        const int ready =
            clock.WaitForInput(link.Socket(), std::min(left, link.WantsWrite() ? 10u : 100u));
        // Service runs on each pass, also after a wait that brought nothing; a result of -1 is
        // passed on as ready, like a positive one.
        LinkProgress progress = link.Service(ready > 0 || ready == -1);
        if (progress.connected) {
            link.Close();
            return {BrokerOutcome::kConnected, {}};
        }
        if (progress.closed) {
            return *progress.closed;
        }
    }
    return {BrokerOutcome::kNoBroker, "no answer"};
}

// The detail is shown only for an unreadable CA file and for kOther, so the "no answer" from
// CheckBroker does not appear in the text.
std::string BrokerResultText(const BrokerResult& result) {
    switch (result.outcome) {
        case BrokerOutcome::kConnected:
            return "Соединение установлено";
        case BrokerOutcome::kRefused:
            return "Брокер отказал: неверное имя пользователя или пароль";
        case BrokerOutcome::kNoBroker:
            return "Брокер по этому адресу не найден";
        case BrokerOutcome::kTlsUntrusted:
            return "Сертификат TLS брокера не признан доверенным";
        case BrokerOutcome::kNoHost:
            return "Адрес брокера не задан";
        case BrokerOutcome::kCaFileUnreadable:
            return "Не удаётся прочитать файл сертификата центра сертификации: " + result.detail;
        case BrokerOutcome::kLost:
            return "Связь с брокером потеряна";
        case BrokerOutcome::kOther:
            break;
    }
    return result.detail.empty() ? "Не удалось соединиться с брокером"
                                 : "Не удалось соединиться с брокером: " + result.detail;
}

std::string BrokerStatusText(const BrokerStatus& status) {
    switch (status.state) {
        case BrokerState::kConnecting:
            return "MQTT: соединение с брокером…";
        case BrokerState::kConnected:
            return "MQTT: брокер на связи";
        case BrokerState::kDisconnected:
            // Only this state uses the reason and the retry time: kLost with 5 seconds reads
            // "MQTT: нет связи с брокером (Связь с брокером потеряна), повтор через 5 с".
            return "MQTT: нет связи с брокером (" + BrokerResultText(status.reason) +
                   "), повтор через " + std::to_string(status.retryInSeconds) + " с";
        case BrokerState::kStopped:
            break;
    }
    return "MQTT: публикация остановлена";
}

std::string LostEventsText(uint64_t count) {
    return "MQTT: очередь событий переполнилась, не отправлено событий: " + std::to_string(count);
}

// Names the first unusable setting in the order prefix, port, keep-alive; nullopt means none of
// the three stands in the way. An empty prefix is not refused.
std::optional<std::string> PublishingRefusal(const MqttSettings& settings) {
    const auto refused = [](const char* what, const std::string& value) {
        return "Публикация отключена: недопустимый " + std::string(what) + " '" + value + "'";
    };
    // Quotes the setting's text when there is one, so the operator sees what was typed; with an
    // empty text and the value 0 the message shows '0'.
    const auto asWritten = [](const std::string& text, int value) {
        return text.empty() ? std::to_string(value) : text;
    };
    if (!settings.mqttTopicPrefix.empty() && !IsUsableTopicPrefix(settings.mqttTopicPrefix)) {
        return refused("префикс темы", settings.mqttTopicPrefix);
    }
    if (!IsUsableMqttPort(settings.mqttPort)) {
        return refused("порт брокера", asWritten(settings.mqttPortText, settings.mqttPort));
    }
    if (!IsUsableMqttKeepAlive(settings.mqttKeepAlive)) {
        return refused("интервал keep-alive",
                       asWritten(settings.mqttKeepAliveText, settings.mqttKeepAlive));
    }
    return std::nullopt;
}

}  // namespace tavrin
