// What the connection dialog tests share: a station on a fresh directory, a simulated line,
// acting on modal dialogs, reading the list and the recorded messages.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "controls.h"
#include "recording_prompts.h"
#include "sim_plant.h"
#include "sim_rtu_server.h"
#include "sim_scenario.h"
#include "support/temp_dir.h"
#include "ui/monitor_context.h"
#include "ui/platform/control_id.h"
#include "ui/platform/registry_poster.h"
#include "when_modal.h"

namespace tavrin::test {

inline const QString kError = QStringLiteral("Ошибка!");
inline const QString kAttention = QStringLiteral("Внимание!");
inline const QString kSearch = QStringLiteral("Поиск");
inline const QString kNothingNew = QStringLiteral("Новых контроллеров не обнаружено.");
inline const QString kNewFound = QStringLiteral(
    "Обнаружены новые контроллеры. При необходимости задайте название и пароль доступа к ним.");

constexpr uint32_t Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{c} << 8 | d;
}

inline ControllerConnection Entry(uint8_t id, const char* title = "", const char* phrase = "",
                                  uint32_t ip = 0, uint16_t port = 502) {
    return {id, title, phrase, ip, port};
}

inline void SetText(const QWidget* dialog, int id, const QString& text) {
    Control<QLineEdit>(dialog, id)->setText(text);
}

// The station's model on a fresh station directory: settings backed by a file there, an
// Engine whose COM<n> links live there and whose notifications reach real windows. The
// Engine's clock is fake: the master's pauses cost nothing, and a read pass looks at the
// real line for a few milliseconds only, so a silent address costs little real time.
struct Station {
    TempDir dir;
    RegistryPoster poster;
    FakeClock clock;
    MonitorContext context{poster, clock, dir.Path()};
    Settings& settings = context.settings;
    Engine& engine = context.engine;

    Station() {
        settings.filePath = dir / "TavrinMonitorSettings.ini";
        PublishContext(&context);
    }
    ~Station() {
        engine.Stop();
        PublishContext(nullptr);
    }
    bool Written() const { return std::filesystem::exists(settings.filePath); }
    Settings Reloaded() const {
        Settings again;
        again.LoadSettingsFrom(settings.filePath);
        return again;
    }
    // A usable serial configuration: COM7 and the given controllers.
    void UseSerial(std::vector<ControllerConnection> connections) {
        settings.comPort = 7;
        settings.connections = std::move(connections);
    }
};

inline QTableWidget* List(const QWidget* dialog) {
    return Control<QTableWidget>(dialog, 1014);
}

inline QStringList Row(const QWidget* dialog, int row) {
    QStringList texts;
    QTableWidget* list = List(dialog);
    for (int column = 0; column < list->columnCount(); ++column) {
        texts << list->item(row, column)->text();
    }
    return texts;
}

inline QStringList Headers(const QWidget* dialog) {
    QStringList texts;
    QTableWidget* list = List(dialog);
    for (int column = 0; column < list->columnCount(); ++column) {
        texts << list->horizontalHeaderItem(column)->text();
    }
    return texts;
}

inline std::vector<uint8_t> Addresses(const std::vector<ControllerConnection>& connections) {
    std::vector<uint8_t> addresses;
    for (const ControllerConnection& c : connections) {
        addresses.push_back(c.id);
    }
    return addresses;
}

inline void ExpectOneMessage(const RecordingPrompts& prompts, const QString& caption,
                             const QString& text, MessageIcon icon) {
    QCOMPARE(prompts.messages.size(), size_t(1));
    QCOMPARE(prompts.messages[0].caption, caption);
    QCOMPARE(prompts.messages[0].text, text);
    QCOMPARE(int(prompts.messages[0].icon), int(icon));
}

// Small controllers of the 8-sensor model on a simulated line or endpoint.
inline std::string Plant(std::initializer_list<int> addresses) {
    std::string text;
    for (int address : addresses) {
        text += "controller address=" + std::to_string(address) +
                " model=8 firmware=0x10004 password=1234 history=20\n"
                "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0.5\n";
    }
    return text;
}

// The simulated line of the search tests: COM7 in the station directory leads to a
// pseudo-terminal where controllers 2, 9 and 130 answer.
struct SimLine {
    SimPlant plant{SystemClock::Instance()};
    SimRtuServer server{plant};

    explicit SimLine(Station& station) {
        SimBuildPlant(plant, SimParseScenario(Plant({2, 9, 130})).scenario);
        std::string error;
        if (!server.Start(error) || !server.MakeLink((station.dir / "COM7").string(), error)) {
            qFatal("simulated line: %s", error.c_str());
        }
    }
};

}  // namespace tavrin::test
