/*
 * Checks how link failures and connection states become what the user is told, with no broker or
 * network involved. ClassifyLinkFailure reduces a mosquitto error to a BrokerOutcome plus a
 * detail; the text functions turn outcomes and states into Russian sentences. The cases are mostly
 * table rows whose structs are filled by position, so the order of fields matters.
 */
#include <gtest/gtest.h>
#include <mosquitto.h>

#include <cerrno>
#include <string>

#include "publish/broker_check.h"
#include "publish/mosquitto_link.h"

namespace tavrin {
namespace {

TEST(LinkFailureTest, FailuresAreToldInTheStationsTerms) {
    // LinkFailure takes, in order, the mosquitto code, the broker's reply to the connect (-1 when
    // there was none), errno, whether the link was up, and two texts, the second holding the TLS
    // error.
    struct Case {
        const char* what;
        LinkFailure failure;
        BrokerOutcome outcome;
    };
    const std::string untrusted =
        "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed";
    // In MQTT 3.1.1, replies 4 and 5 concern credentials and give kRefused, while 2 gives kOther.
    // ECONNREFUSED means kNoBroker before the link is up but kLost afterwards. The two TLS rows
    // differ only in the error text, so that text decides.
    const Case cases[] = {
        {"bad user or password",
         {MOSQ_ERR_CONN_REFUSED, 4, 0, false, "", ""},
         BrokerOutcome::kRefused},
        {"not authorised", {MOSQ_ERR_CONN_REFUSED, 5, 0, false, "", ""}, BrokerOutcome::kRefused},
        {"identifier rejected",
         {MOSQ_ERR_CONN_REFUSED, 2, 0, false, "", ""},
         BrokerOutcome::kOther},
        {"nothing listening",
         {MOSQ_ERR_ERRNO, -1, ECONNREFUSED, false, "", ""},
         BrokerOutcome::kNoBroker},
        {"no route", {MOSQ_ERR_ERRNO, -1, EHOSTUNREACH, false, "", ""}, BrokerOutcome::kNoBroker},
        {"unknown name", {MOSQ_ERR_EAI, -1, 0, false, "", ""}, BrokerOutcome::kNoBroker},
        {"untrusted certificate",
         {MOSQ_ERR_TLS, -1, 0, false, "", untrusted},
         BrokerOutcome::kTlsUntrusted},
        {"not TLS at all",
         {MOSQ_ERR_TLS, -1, 0, false, "", "OpenSSL Error[0]: unexpected eof while reading"},
         BrokerOutcome::kOther},
        {"dropped while up", {MOSQ_ERR_CONN_LOST, -1, 0, true, "", ""}, BrokerOutcome::kLost},
        {"reset while up", {MOSQ_ERR_ERRNO, -1, ECONNRESET, true, "", ""}, BrokerOutcome::kLost},
        {"refused while up is still lost",
         {MOSQ_ERR_ERRNO, -1, ECONNREFUSED, true, "", ""},
         BrokerOutcome::kLost},
        {"protocol", {MOSQ_ERR_PROTOCOL, -1, 0, false, "", ""}, BrokerOutcome::kOther},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyLinkFailure(c.failure).outcome, c.outcome) << c.what;
    }
    // Index 6 is the untrusted certificate row; a row inserted above it shifts this index.
    EXPECT_EQ(ClassifyLinkFailure(cases[6].failure).detail, untrusted);
}

TEST(LinkFailureTest, TheWordsForTheStatusLineAndTheDialog) {
    const std::pair<BrokerStatus, std::string> cases[] = {
        {{BrokerState::kConnecting, {}, 0, 0}, "MQTT: соединение с брокером…"},
        {{BrokerState::kConnected, {BrokerOutcome::kConnected, {}}, 0, 0}, "MQTT: брокер на связи"},
        {{BrokerState::kDisconnected, {BrokerOutcome::kNoBroker, "no answer"}, 8, 0},
         "MQTT: нет связи с брокером (Брокер по этому адресу не найден), повтор через 8 с"},
        {{BrokerState::kDisconnected, {BrokerOutcome::kOther, "Lookup error."}, 1, 0},
         "MQTT: нет связи с брокером (Не удалось соединиться с брокером: Lookup error.), "
         "повтор через 1 с"},
        {{BrokerState::kStopped, {}, 0, 0}, "MQTT: публикация остановлена"},
    };
    for (const auto& [status, words] : cases) {
        EXPECT_EQ(BrokerStatusText(status), words);
    }
    // The outcome decides whether the detail is shown: the CA file's path is, the text of a lost
    // connection is not, and an empty detail for kOther drops the colon as well.
    EXPECT_EQ(BrokerResultText({BrokerOutcome::kCaFileUnreadable, "/etc/ca.pem"}),
              "Не удаётся прочитать файл сертификата центра сертификации: /etc/ca.pem");
    EXPECT_EQ(BrokerResultText({BrokerOutcome::kLost, "The connection was lost."}),
              "Связь с брокером потеряна");
    EXPECT_EQ(BrokerResultText({BrokerOutcome::kOther, ""}), "Не удалось соединиться с брокером");
    EXPECT_EQ(LostEventsText(12), "MQTT: очередь событий переполнилась, не отправлено событий: 12");
}

}  // namespace
}  // namespace tavrin
