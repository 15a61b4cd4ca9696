// Building and extending a sensor network against a simulated plant: the confirmations, the
// exploration's stages, the analysis of what was found, address changes and the summary.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "engine/notification_ids.h"
#include "model/text_forms.h"
#include "support/pumped_station.h"
#include "support/recording_prompts.h"
#include "ui/dialogs/create_network_dlg.h"
#include "ui/dialogs/exploration_dialog_openers.h"
#include "ui/dialogs/explore_network_dlg.h"
#include "ui/dialogs/select_change_id_dlg.h"
#include "ui/dialogs/update_network_dlg.h"
#include "ui/network/devices_table_filter_combo.h"
#include "ui/network/network_device_list_window.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_view_controller_window.h"
#include "ui/network/network_view_sensors_window.h"
#include "ui/platform/control_id.h"

namespace tavrin {

using namespace test;

namespace {

const QString kSummaryCaption = QStringLiteral("Добавление устройств");

const char* const kTiming = "timing command-ms=300 search-ms=2000\n";

// Puts controller 1 and the common timings ahead of the body. The scenario is read by lines, so
// each line of the body brings its own line break. The first literal is made a std::string because
// two C strings cannot be added.
std::string Plant64(const std::string& body) {
    return std::string("controller address=1 model=64 password=1234\n") + kTiming + body;
}

// Control 1001 shows the current stage as text, for example "производится поиск реле...", which
// lets a test follow the stages from outside the dialog.
QString StatusOf(const ExploreNetworkDlg* dialog) {
    return FindControl<QLabel>(dialog, 1001)->text();
}

// Joins caption and text, so one comparison checks the wording, the number and the order of all
// messages shown.
std::vector<QString> Texts(const RecordingPrompts& prompts) {
    std::vector<QString> texts;
    for (const auto& message : prompts.messages) {
        texts.push_back(message.caption + " | " + message.text);
    }
    return texts;
}

SensorRecord Sensor(PumpedStation& station, int slot) {
    SensorRecord record;
    // The result of GetSensorRecord is ignored, so the record is filled first: any byte the call
    // leaves unwritten is then 0xFF rather than an indeterminate value. Slots count from zero, so
    // the sensor with number 10 is read as slot 9.
    std::memset(&record, 0xFF, sizeof record);
    station.engine->Snapshot(1).GetSensorRecord(slot, record);
    return record;
}

// Runs the exploration of controller 1 in mode 2 to its end with the pump going.
int RunAddDevices(PumpedStation& station) {
    // exec() blocks until the exploration ends, so the pump must be running before it and is
    // stopped after it. Settle() then runs before the callers look at the engine's tables. The
    // dialog is local to this function; hooks reach it through QApplication::activeModalWidget().
    station.StartPump();
    ExploreNetworkDlg dialog(1);
    const int result = dialog.exec();
    station.StopPump();
    station.Settle();
    return result;
}

}  // namespace

// A test describes the plant, starts the station, installs its hooks and then runs the
// exploration, which blocks. Anything that must happen during the run therefore sits in
// BeforeEachStep or WatchModal, set up beforehand. Such hooks are called repeatedly, so each has
// to recognise the right dialog and tolerate being called again. Afterwards the recorded messages,
// the sensor and relay tables and the lists of inserted devices are compared.
class ExploreNetworkTest : public QObject {
    Q_OBJECT

private slots:

    void nothingFoundIsReported() {
        ScopedRecordingPrompts hook;
        PumpedStation station(Plant64("sensor slot=0 cas=630-08-0\n"));
        QVERIFY(station.Start({1}));
        // Leaves a mark from an earlier run, so that the last check can tell a cleared list from
        // one that was never filled.
        station.engine->SetInsertedDevices(1, {7}, {});
        QStringList stages;
        station.BeforeEachStep([&stages] {
            // The hook runs at every step, so a status is stored only when it differs from the
            // last one stored. The cast gives null while no exploration dialog is the active modal
            // window.
            if (auto* dialog = qobject_cast<ExploreNetworkDlg*>(QApplication::activeModalWidget());
                dialog && (stages.isEmpty() || stages.back() != StatusOf(dialog))) {
                stages << StatusOf(dialog);
            }
        });
        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        // Finding nothing gives this warning in place of the summary with its counts, yet the
        // dialog still ends as accepted.
        QCOMPARE(Texts(hook.prompts),
                 std::vector<QString>{"Внимание! | Новых устройств не обнаружено!"});
        QCOMPARE(int(hook.prompts.messages[0].icon), int(MessageIcon::Warning));
        // The sensor search found nothing and the relay search still ran; nothing was read.
        QCOMPARE(stages,
                 (QStringList{"производится поиск датчиков...", "производится поиск реле..."}));
        QVERIFY(!station.engine->HasInsertedSensors(1));  // cleared at the start
    }

    // A link lost while the controller searches ends the exploration, saying why: no outcome
    // of the search will ever come.
    void aLostLinkEndsTheSearchSayingWhy() {
        ScopedRecordingPrompts hook;
        PumpedStation station(Plant64("sensor slot=0 cas=630-08-0\n"));
        QVERIFY(station.Start({1}));
        // The link is cut only once the exploration dialog is up, because Start() needs a
        // controller that answers. Setting the flag again at later steps changes nothing.
        station.BeforeEachStep([&station] {
            if (qobject_cast<ExploreNetworkDlg*>(QApplication::activeModalWidget())) {
                station.plant.Find(1)->Faults().silent = true;
            }
        });
        // A lost link ends as rejected, unlike a completed search that found nothing, which ends
        // as accepted.
        QCOMPARE(RunAddDevices(station), int(QDialog::Rejected));
        QCOMPARE(Texts(hook.prompts),
                 std::vector<QString>{
                     "Ошибка! | Связь с контроллером потеряна. Поиск устройств прерван."});
    }

    void compactModelSearchesOnlyRelays() {
        ScopedRecordingPrompts hook;
        // The sensor waiting at 5 is there to be passed over: this model goes straight to the
        // relay search, so only the relay at 4 may be added. The text is built by hand because
        // Plant64 fixes the address at 1 and the model at 64.
        PumpedStation station("controller address=2 model=8 password=1234\n" +
                              std::string(kTiming) +
                              "sensor slot=0 cas=630-08-0\n"
                              "device kind=sensor bus=5 cas=630-08-0 serial=WAITING5\n"
                              "device kind=relay bus=4 serial=RELAY004\n");
        QVERIFY(station.Start({2}));
        QString firstStatus;
        station.BeforeEachStep([&firstStatus] {
            auto* dialog = qobject_cast<ExploreNetworkDlg*>(QApplication::activeModalWidget());
            // Only the first status is kept. Had a sensor search come first, its text would be
            // caught here.
            if (dialog && firstStatus.isEmpty()) {
                firstStatus = StatusOf(dialog);
            }
        });
        station.StartPump();
        // RunAddDevices works on controller 1 and destroys its dialog, while this test needs
        // controller 2 and asks the dialog for its relays after the run.
        ExploreNetworkDlg dialog(2);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        station.StopPump();
        station.Settle();

        QCOMPARE(firstStatus, QStringLiteral("производится поиск реле..."));
        QCOMPARE(
            Texts(hook.prompts),
            std::vector<QString>{"Добавление устройств | Добавлено новых датчиков: 0, реле: 1"});
        QCOMPARE(dialog.InsertedRelays(), std::vector<uint8_t>{4});
        // Relay number 4 is index 3 in the table, while InsertedRelays() gives the number itself.
        QVERIFY(station.engine->Snapshot(2).IsRelayInstalled(3));
        QVERIFY(!station.engine->HasInsertedSensors(2));
        QVERIFY(station.engine->HasInsertedRelays(2));
    }

    // New sensors take the component's thresholds only when unit and range match within
    // 5 %; relays already in the table are not added again.
    void newDevicesAreAddedWithPresets() {
        ScopedRecordingPrompts hook;
        // The two sensors differ in range alone: 290 is close enough to the component's own range
        // to take its thresholds, 280 is not. Relay 3 answers on the bus with the serial the table
        // already holds, so only relay 200 is new.
        PumpedStation station(
            Plant64("sensor slot=0 cas=630-08-0\n"
                    "relay number=3 serial=RKNOWN03\n"
                    "device kind=sensor bus=10 cas=630-08-0 serial=CO290 range=290\n"
                    "device kind=sensor bus=11 cas=630-08-0 serial=CO280 range=280\n"
                    "device kind=relay bus=3 serial=RKNOWN03\n"
                    "device kind=relay bus=200 serial=R200\n"));
        QVERIFY(station.Start({1}));

        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        QCOMPARE(
            Texts(hook.prompts),
            std::vector<QString>{"Добавление устройств | Добавлено новых датчиков: 2, реле: 1"});
        QCOMPARE(int(hook.prompts.messages[0].icon), int(MessageIcon::Information));

        const SensorRecord in290 = Sensor(station, 9);
        QCOMPARE(FieldText(in290.serial), std::string("CO290"));
        QCOMPARE(in290.threshold1, 20.0f);
        QCOMPARE(in290.threshold2, 100.0f);
        QCOMPARE(in290.flags, kNewSensorFlags);
        // The preset covers thresholds but not relays: even the sensor that received 20 and 100
        // has every bit of its links set.
        QCOMPARE(in290.relayLinks, 0xFFFFFFFFu);
        const SensorRecord in280 = Sensor(station, 10);
        QCOMPARE(FieldText(in280.serial), std::string("CO280"));
        QVERIFY(IsNotSet(in280.threshold1));
        QVERIFY(IsNotSet(in280.threshold2));
        QVERIFY(station.engine->Snapshot(1).IsRelayInstalled(199));

        std::vector<uint8_t> sensors, relays;
        station.engine->GetInsertedDevices(1, sensors, relays);
        // These lists hold device numbers, 10 and 11, while the records above were read from slots
        // 9 and 10. Relay 3 is absent because it was not added in this run.
        QCOMPARE(sensors, (std::vector<uint8_t>{10, 11}));
        QCOMPARE(relays, std::vector<uint8_t>{200});
    }

    void sensorsOffTheTableGetDifferentNumbers() {
        ScopedRecordingPrompts hook;
        PumpedStation station(
            Plant64("sensor slot=0 cas=630-08-0\n"
                    "device kind=sensor bus=64 cas=7783-06-4 serial=AT064\n"
                    "device kind=sensor bus=100 cas=7783-06-4 serial=AT100\n"));
        QVERIFY(station.Start({1}));
        // Number 1 is taken by slot 0, so the first sensor is offered 02. By the time the second
        // is asked about, 02 is occupied and the offer moves on to 03.
        QStringList questions, offered;
        // Each dialog is answered once, with the first number it offers.
        auto watch = WatchModal<SelectChangeIdDlg>([&](SelectChangeIdDlg* dialog) {
            QString question;
            // The label is found by the first word of its text, as the question is the one that
            // starts with it.
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text().startsWith(QStringLiteral("Для"))) {
                    question = label->text();
                }
            }
            // The watcher can meet the same dialog again after it was accepted, while it is still
            // waiting. Skipping a waiting dialog and a question already seen keeps each answer
            // single. Returning false keeps the watch going, and true after the second answer ends
            // it.
            if (dialog->IsWaiting() || questions.contains(question)) {
                return false;
            }
            questions << question;
            offered << FindControl<QComboBox>(dialog, SelectChangeIdDlg::kNumberList)->itemText(0);
            dialog->accept();
            return questions.size() == 2;
        });

        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        QCOMPARE(questions, (QStringList{"Для добавления датчика 064 требуется сменить адрес",
                                         "Для добавления датчика 100 требуется сменить адрес"}));
        QCOMPARE(offered, (QStringList{"02", "03"}));
        QCOMPARE(FieldText(Sensor(station, 1).serial), std::string("AT064"));
        QCOMPARE(FieldText(Sensor(station, 2).serial), std::string("AT100"));
        QCOMPARE(
            Texts(hook.prompts),
            std::vector<QString>{"Добавление устройств | Добавлено новых датчиков: 2, реле: 0"});
    }

    void addingSkipsSensorsAlreadyInTheTable() {
        ScopedRecordingPrompts hook;
        // The sensor at 3 has the same serial as the one in slot 2, so it is recognised as already
        // installed; the one at 7 is new.
        PumpedStation station(
            Plant64("sensor slot=2 cas=630-08-0 serial=SAME03 name=Kotel\n"
                    "device kind=sensor bus=3 cas=630-08-0 serial=SAME03\n"
                    "device kind=sensor bus=7 cas=630-08-0 serial=NEW07\n"));
        QVERIFY(station.Start({1}));

        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        QCOMPARE(
            Texts(hook.prompts),
            std::vector<QString>{"Добавление устройств | Добавлено новых датчиков: 1, реле: 0"});
        // The device line for number 3 carries no name, so "Kotel" survives only if the installed
        // record was left alone.
        QCOMPARE(FieldText(Sensor(station, 2).name), std::string("Kotel"));
        QCOMPARE(FieldText(Sensor(station, 6).serial), std::string("NEW07"));
    }

    void newNetworkRestoresSensorSettingsBySerial_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint32_t>("links");
        QTest::addColumn<float>("threshold1");
        // With settings kept, the links are the plant's own relay1=3 and relay2=3, one in each of
        // the two lowest ten-bit fields, and the threshold is the plant's 15. A fresh record
        // instead has all link bits set and the component's threshold of 20.
        QTest::newRow("keeping settings")
            << true << "Boiler" << uint32_t(3 | 3 << 10 | 1023u << 20) << 15.0f;
        QTest::newRow("fresh") << false << "" << 0xFFFFFFFFu << 20.0f;
    }

    void newNetworkRestoresSensorSettingsBySerial() {
        QFETCH(bool, keep);
        QFETCH(QString, name);
        QFETCH(uint32_t, links);
        QFETCH(float, threshold1);
        ScopedRecordingPrompts hook;
        // No separate device lines are needed: the installed sensor and relay are found on the bus
        // too. Because the network is built anew, both count as added in the summary.
        PumpedStation station(
            Plant64("sensor slot=0 cas=630-08-0 serial=KEEP01 name=Boiler t1=15 t2=30 relay1=3 "
                    "relay2=3 passive=1\n"
                    "relay number=3 serial=RKNOWN03\n"));
        QVERIFY(station.Start({1}));
        auto watch = WatchModal<CreateNetworkDlg>([keep](CreateNetworkDlg* dialog) {
            auto* box = FindControl<QCheckBox>(dialog, CreateNetworkDlg::kKeepSettings);
            if (!box->isEnabled() || !box->isChecked()) {
                // A failed QVERIFY returns without a value, which a lambda returning bool does not
                // allow, so a wrong starting state stops the program.
                qFatal("the box starts ticked and usable on a network with sensors");
            }
            box->setChecked(keep);
            dialog->accept();
            return true;
        });

        // The controller panel's "Новая сеть", as the operator chooses it.
        InstallExplorationDialogs();
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), 1);
        station.StartPump();
        // The command runs the confirmation and the whole exploration before it returns, so the
        // watcher, the dialog openers and the pump all have to be ready by now.
        panel.OnCommand(ID_NEW_NETWORK);
        station.StopPump();
        station.Settle();

        QCOMPARE(
            Texts(hook.prompts),
            std::vector<QString>{"Добавление устройств | Добавлено новых датчиков: 1, реле: 1"});
        const SensorRecord sensor = Sensor(station, 0);
        QCOMPARE(FieldText(sensor.serial), std::string("KEEP01"));
        QCOMPARE(QString::fromStdString(FieldText(sensor.name)), name);
        QCOMPARE(sensor.relayLinks, links);
        QCOMPARE(sensor.threshold1, threshold1);
        // The plant's sensor is passive, but the new record is not in either row: keeping settings
        // restores the name, links and threshold, not this state.
        QVERIFY(!sensor.IsPassive());
        QVERIFY(station.engine->Snapshot(1).IsRelayInstalled(2));
    }

    void panelAddsTheDevicesWaitingOnTheBus() {
        ScopedRecordingPrompts hook;
        PumpedStation station(Plant64("device kind=sensor bus=10 cas=630-08-0 serial=S10\n"));
        QVERIFY(station.Start({1}));
        auto watch = WatchModal<UpdateNetworkDlg>([](UpdateNetworkDlg* dialog) {
            dialog->accept();
            return true;
        });
        InstallExplorationDialogs();
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), 1);
        // The sensors window has to exist before the command, since the checks at the end look at
        // how it reacts to the devices added.
        NetworkViewSensorsWindow sensors(nullptr, QRect(0, 80, 776, 300), 1);
        station.StartPump();
        panel.OnCommand(ID_ADD_DEVICES);
        station.StopPump();
        station.Settle();
        QCOMPARE(Texts(hook.prompts), std::vector<QString>{"Добавление устройств | Добавлено "
                                                           "новых датчиков: 1, реле: 0"});
        QVERIFY(station.engine->Snapshot(1).IsSensorInstalled(9));
        // The sensors table turns to what was added.
        QVERIFY(sensors.Filter()->AddedOnly());
        QCOMPARE(sensors.List()->Model().RowCount(), 1);
        QCOMPARE(sensors.List()->Model().Row(0).cells.at(0), QStringLiteral("10"));
    }

    void abortWhileInsertingEndsWithTheSummarySoFar() {
        ScopedRecordingPrompts hook;
        PumpedStation station(
            Plant64("device kind=sensor bus=10 cas=630-08-0 serial=S10\n"
                    "device kind=sensor bus=11 cas=630-08-0 serial=S11\n"
                    "device kind=sensor bus=12 cas=630-08-0 serial=S12\n"));
        QVERIFY(station.Start({1}));
        // Pressed while the first sensor's insert is pending: that one is still counted.
        station.BeforeEachStep([] {
            auto* dialog = qobject_cast<ExploreNetworkDlg*>(QApplication::activeModalWidget());
            // Control 2 is the abort button. The stage test holds the press back until inserting
            // has begun, and the isEnabled() test avoids pressing a button that has already been
            // disabled.
            auto* abort = dialog ? FindControl<QPushButton>(dialog, 2) : nullptr;
            if (abort && abort->isEnabled() &&
                dialog->CurrentStage() == ExploreNetworkDlg::kInsertSensors) {
                abort->click();
            }
        });

        // An abort during inserting still ends as accepted, with a summary, because one sensor is
        // already in the controller. Sensors 11 and 12 are never tried.
        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        QCOMPARE(
            Texts(hook.prompts),
            std::vector<QString>{"Добавление устройств | Добавлено новых датчиков: 1, реле: 0"});
        QVERIFY(station.engine->Snapshot(1).IsSensorInstalled(9));
        QVERIFY(!station.engine->Snapshot(1).IsSensorInstalled(10));
        QVERIFY(!station.engine->Snapshot(1).IsSensorInstalled(11));
        QVERIFY(station.engine->HasInsertedSensors(1));
    }

    // The demo plant's first controller: the sensor waiting at 17 meets installed sensor 17
    // (another serial), which a controller will not insert over. It is moved to a free number
    // as one off the table would be, or left out; the sensor at 42 and relay 200 go in anyway.
    void demoPlantSensorAtATakenNumberIsMovedOrLeftOut_data() {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("summary");
        QTest::newRow("moved to the first free number")
            << true << "Добавление устройств | Добавлено новых датчиков: 2, реле: 1";
        QTest::newRow("left out") << false
                                  << "Добавление устройств | Добавлено новых датчиков: 1, реле: 1";
    }

    void demoPlantSensorAtATakenNumberIsMovedOrLeftOut() {
        QFETCH(bool, move);
        QFETCH(QString, summary);
        ScopedRecordingPrompts hook;
        PumpedStation station(SimDefaultScenarioText());
        QVERIFY(station.Start({1}));
        // Taken before the run, so the last checks can show that sensor 17 was not overwritten,
        // whichever way the question is answered.
        const std::string installed17 = FieldText(Sensor(station, 16).serial);
        QStringList questions, offered;
        auto watch = WatchModal<SelectChangeIdDlg>([&](SelectChangeIdDlg* dialog) {
            // A waiting dialog has had its answer and is skipped. One question is expected, so the
            // watch ends with the first answer and needs no list of those already handled.
            if (dialog->IsWaiting()) {
                return false;
            }
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text().startsWith(QStringLiteral("Для"))) {
                    questions << label->text();
                }
            }
            offered << FindControl<QComboBox>(dialog, SelectChangeIdDlg::kNumberList)->itemText(0);
            if (move) {
                dialog->accept();
            } else {
                dialog->reject();
            }
            return true;
        });

        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        QCOMPARE(questions, QStringList{"Для добавления датчика 017 требуется сменить адрес"});
        QCOMPARE(offered, QStringList{"20"});  // 1..19 and 65 are installed
        QCOMPARE(Texts(hook.prompts), std::vector<QString>{summary});
        QCOMPARE(FieldText(Sensor(station, 41).serial), std::string("N0100042"));
        // Number 20 is slot 19. When the sensor is left out, that slot must still give an empty
        // serial.
        QCOMPARE(FieldText(Sensor(station, 19).serial), std::string(move ? "N0100017" : ""));
        QCOMPARE(FieldText(Sensor(station, 16).serial), installed17);
        QVERIFY(station.engine->Snapshot(1).IsRelayInstalled(199));
        std::vector<uint8_t> sensors, relays;
        station.engine->GetInsertedDevices(1, sensors, relays);
        // A moved sensor is listed under its new number 20, not under the 17 at which it was
        // found.
        QCOMPARE(sensors, move ? (std::vector<uint8_t>{20, 42}) : std::vector<uint8_t>{42});
        QCOMPARE(relays, std::vector<uint8_t>{200});
    }

    // Relay 003's number holds another relay, so the controller refuses to insert the one
    // found there; relay 200 after it still goes in.
    void aRefusedInsertLeavesTheOthersToGoIn() {
        ScopedRecordingPrompts hook;
        // Relay 3 in the table and the one on the bus have different serials, so the found one
        // counts as new and its insert is attempted. With equal serials it would be passed over
        // without a message.
        PumpedStation station(
            Plant64("relay number=3 serial=RKNOWN03\n"
                    "device kind=sensor bus=10 cas=630-08-0 serial=S10\n"
                    "device kind=relay bus=3 serial=RNEW003\n"
                    "device kind=relay bus=200 serial=R200\n"));
        QVERIFY(station.Start({1}));

        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        // The refusal is reported when it happens, before the summary. The summary counts only
        // what went in, so two relays found give 1.
        QCOMPARE(
            Texts(hook.prompts),
            (std::vector<QString>{"Ошибка! | Не удалось выполнить добавление реле.",
                                  "Добавление устройств | Добавлено новых датчиков: 1, реле: 1"}));
        QVERIFY(station.engine->Snapshot(1).IsSensorInstalled(9));
        QVERIFY(station.engine->Snapshot(1).IsRelayInstalled(199));
        std::vector<uint8_t> sensors, relays;
        station.engine->GetInsertedDevices(1, sensors, relays);
        QCOMPARE(relays, std::vector<uint8_t>{200});
    }

    // "Прервать" while an insert that then fails is pending: what went in before is still
    // summed up and saved.
    void abortWhileAFailingInsertIsPendingStillSavesWhatWasAdded() {
        ScopedRecordingPrompts hook;
        // The same plant as in the test above, so the abort alone makes the difference: the relay
        // count falls from 1 to 0 because relay 200 is no longer tried.
        PumpedStation station(
            Plant64("relay number=3 serial=RKNOWN03\n"
                    "device kind=sensor bus=10 cas=630-08-0 serial=S10\n"
                    "device kind=relay bus=3 serial=RNEW003\n"
                    "device kind=relay bus=200 serial=R200\n"));
        QVERIFY(station.Start({1}));
        station.BeforeEachStep([] {
            auto* dialog = qobject_cast<ExploreNetworkDlg*>(QApplication::activeModalWidget());
            auto* abort = dialog ? FindControl<QPushButton>(dialog, 2) : nullptr;
            // Waiting for the relay stage means sensor 10 is already in. The first insert of that
            // stage is relay 3, which the controller refuses.
            if (abort && abort->isEnabled() &&
                dialog->CurrentStage() == ExploreNetworkDlg::kInsertRelays) {
                abort->click();
            }
        });

        QCOMPARE(RunAddDevices(station), int(QDialog::Accepted));
        QCOMPARE(
            Texts(hook.prompts),
            (std::vector<QString>{"Ошибка! | Не удалось выполнить добавление реле.",
                                  "Добавление устройств | Добавлено новых датчиков: 1, реле: 0"}));
        QVERIFY(station.engine->Snapshot(1).IsSensorInstalled(9));
        QVERIFY(!station.engine->Snapshot(1).IsRelayInstalled(199));
        // The sensor list is saved even though the run ended with an abort and a failed insert;
        // the relay list stays empty because no relay went in.
        QVERIFY(station.engine->HasInsertedSensors(1));
        QVERIFY(!station.engine->HasInsertedRelays(1));
    }

    void abortWhileSearchingClosesWithoutSaving() {
        ScopedRecordingPrompts hook;
        PumpedStation station(Plant64("device kind=sensor bus=10 cas=630-08-0 serial=S10\n"));
        QVERIFY(station.Start({1}));
        // A mark from an earlier run, which must be gone at the end even though this exploration
        // is aborted and adds nothing.
        station.engine->SetInsertedDevices(1, {5}, {});
        bool pressed = false;
        station.BeforeEachStep([&pressed] {
            auto* dialog = qobject_cast<ExploreNetworkDlg*>(QApplication::activeModalWidget());
            // The dialog stays open for some steps after the press, so the flag limits the hook to
            // one click. The checks inside return only from the hook, but a failure is still
            // recorded against the test.
            if (dialog && !pressed) {
                QCOMPARE(dialog->CurrentStage(), ExploreNetworkDlg::kSearchSensors);
                auto* abort = FindControl<QPushButton>(dialog, 2);
                abort->click();
                pressed = true;
                // The button goes off at once, while the dialog is still up, so the abort cannot
                // be requested twice.
                QVERIFY(!abort->isEnabled());
            }
        });

        // Nothing was inserted before the abort, so the dialog ends as rejected and shows no
        // message, unlike an abort during inserting.
        QCOMPARE(RunAddDevices(station), int(QDialog::Rejected));
        QVERIFY(pressed);
        QVERIFY(hook.prompts.messages.empty());
        QVERIFY(!station.engine->Snapshot(1).IsSensorInstalled(9));
        QVERIFY(!station.engine->HasInsertedSensors(1));
    }

    void confirmationTextsFollowTheModel() {
        PumpedStation station(
            "controller address=2 model=8 password=1234\n"
            "controller address=3 model=64 password=1234\n");
        QVERIFY(station.Start({2, 3}));
        // These dialogs are only constructed, never shown: their texts and the state of the box
        // are settled from the controller's model and table in the constructor, so no pump is
        // needed.
        CreateNetworkDlg compact(2);
        QCOMPARE(compact.windowTitle(), QStringLiteral("Новая сеть реле"));
        auto* box = FindControl<QCheckBox>(&compact, CreateNetworkDlg::kKeepSettings);
        QCOMPARE(box->text(), QStringLiteral("Сохранять внутренние связи датчиков"));
        QVERIFY(box->isChecked() && box->isEnabled());
        CreateNetworkDlg empty(3);
        QCOMPARE(empty.windowTitle(), QStringLiteral("Новая сеть"));
        box = FindControl<QCheckBox>(&empty, CreateNetworkDlg::kKeepSettings);
        // Controller 3 has no sensors whose settings could be kept, so the box is clear and
        // disabled. On the compact model it is ticked and usable although the scenario lists no
        // sensors there either.
        QVERIFY(!box->isChecked() && !box->isEnabled());
        QCOMPARE(UpdateNetworkDlg(2).windowTitle(), QStringLiteral("Добавить реле"));
        QCOMPARE(UpdateNetworkDlg(3).windowTitle(), QStringLiteral("Добавить устройства"));
    }
};

}  // namespace tavrin

// Supplies main() with an application object, which the widgets in these tests need before they
// can be created.
QTEST_MAIN(tavrin::ExploreNetworkTest)
#include "explore_network_test.moc"
