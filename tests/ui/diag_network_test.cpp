// Network diagnostics against the Engine polling a simulated plant with configuration errors:
// the tree's groups and sensors, the buttons, rebuilding as the table changes, and closing
// once the last error is mended.
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "support/pumped_station.h"
#include "support/recording_prompts.h"
#include "ui/dialogs/device_remove_dlg.h"
#include "ui/dialogs/diag_network_dlg.h"
#include "ui/dialogs/sensor_settings_dlg.h"
#include "ui/platform/control_id.h"

namespace tavrin {

using namespace test;

namespace {

const QString kCaption = QStringLiteral("Диагностика сети");
const QString kNoErrors = QStringLiteral("Ошибок конфигурации сети не обнаружено.");

// Reads the whole scenario file into one string. A file that cannot be opened gives an empty
// string here without an error, so the trouble shows only in the test that uses it.
std::string ConfigErrorsPlant() {
    std::ifstream file(TAVRIN_SCENARIO_DIR "/config-errors.txt");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

QTreeWidget* Tree(const DiagNetworkDlg& dialog) {
    return FindControl<QTreeWidget>(&dialog, DiagNetworkDlg::kTree);
}

// Top-level texts, each followed by its children's texts indented.
QStringList TreeTexts(const DiagNetworkDlg& dialog) {
    // Only column 0 is read, and only two levels deep. The list's size is therefore groups plus
    // sensor lines: four groups holding six lines give 10 entries.
    QStringList texts;
    QTreeWidget* tree = Tree(dialog);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* group = tree->topLevelItem(i);
        texts << group->text(0);
        for (int j = 0; j < group->childCount(); ++j) {
            texts << "  " + group->child(j)->text(0);
        }
    }
    return texts;
}

// Both indexes are zero-based and must exist in the tree, since neither lookup is checked before
// it is used.
QTreeWidgetItem* Child(const DiagNetworkDlg& dialog, int group, int child) {
    return Tree(dialog)->topLevelItem(group)->child(child);
}

bool ButtonsEnabled(const DiagNetworkDlg& dialog) {
    const bool settings =
        FindControl<QPushButton>(&dialog, DiagNetworkDlg::kSettingsButton)->isEnabled();
    const bool remove =
        FindControl<QPushButton>(&dialog, DiagNetworkDlg::kRemoveButton)->isEnabled();
    if (settings != remove) {
        // QVERIFY returns without a value, so it cannot be used in a function returning bool.
        // qFatal ends the whole test program instead.
        qFatal("the two sensor buttons go together");
    }
    return settings;
}

}  // namespace

// Each test starts a station for controller 1 and constructs the dialog afterwards. Tests that
// inspect an open dialog use open(), which returns at once; those that need the dialog's final
// result use exec(). Message boxes go to the recording hook, which has to exist before anything
// can raise one.
class DiagNetworkTest : public QObject {
    Q_OBJECT

private slots:

    void everyKindOfErrorIsListed() {
        ScopedRecordingPrompts hook;
        PumpedStation station(ConfigErrorsPlant());
        QVERIFY(station.Start({1}));
        DiagNetworkDlg dialog(1);
        dialog.open();
        QVERIFY(!dialog.IsClosed());
        QCOMPARE(dialog.windowTitle(), kCaption);
        // Sensor 02 appears twice, under the first and the third group, because a sensor is listed
        // once for each kind of error it has. The number in a group's text counts the lines under
        // it.
        QCOMPARE(TreeTexts(dialog),
                 (QStringList{
                     "Не установлен порог измерения (датчиков 2)",
                     "  Датчик 02: не установлен порог 2", "  Датчик 05: не установлен порог 1, 2",
                     "Не задано реле при установленном пороге (датчиков 1)",
                     "  Датчик 03: не задано реле порога 1, 2",
                     "Задано реле при неустановленном пороге (датчиков 1)",
                     "  Датчик 02: лишнее реле порога 2", "Задано неизвестное реле (датчиков 2)",
                     "  Датчик 01: неизвестное реле Т", "  Датчик 04: неизвестное реле 2"}));
        for (int i = 0; i < Tree(dialog)->topLevelItemCount(); ++i) {
            QVERIFY(!Tree(dialog)->topLevelItem(i)->isExpanded());
        }
        QVERIFY(hook.prompts.messages.empty());

        // The sensor buttons act only on a sensor's line.
        QVERIFY(!ButtonsEnabled(dialog));
        Tree(dialog)->setCurrentItem(Tree(dialog)->topLevelItem(1));
        QVERIFY(!ButtonsEnabled(dialog));
        Tree(dialog)->setCurrentItem(Child(dialog, 3, 1));
        QVERIFY(ButtonsEnabled(dialog));
        QCOMPARE(dialog.SelectedSlot(), 3);
    }

    void settingsButtonOpensTheSelectedSensor() {
        ScopedRecordingPrompts hook;
        PumpedStation station(ConfigErrorsPlant());
        QVERIFY(station.Start({1}));
        DiagNetworkDlg dialog(1);
        dialog.open();
        Tree(dialog)->setCurrentItem(Child(dialog, 0, 1));  // sensor 05
        QString opened;
        // The watcher must be in place before the click: the settings dialog is opened and
        // rejected while click() is still running, and the captured title is compared straight
        // afterwards.
        auto watch = WatchModal<SensorSettingsDlg>([&opened](SensorSettingsDlg* settings) {
            opened = settings->windowTitle();
            settings->reject();
            return true;
        });
        FindControl<QPushButton>(&dialog, DiagNetworkDlg::kSettingsButton)->click();
        QCOMPARE(opened, QStringLiteral("Настройка датчика 05, CO"));
    }

    // Another window mends sensor 05; the tree follows the sensor table.
    void treeFollowsTheSensorTable() {
        ScopedRecordingPrompts hook;
        PumpedStation station(ConfigErrorsPlant());
        QVERIFY(station.Start({1}));
        DiagNetworkDlg dialog(1);
        dialog.open();
        SensorRecord record;
        // Slot 4 is sensor 05. Starting from its current record keeps the fields that are not
        // being mended as they were.
        QVERIFY(station.engine->Snapshot(1).GetSensorRecord(4, record));
        record.threshold1 = 20.0f;
        record.threshold2 = 100.0f;
        // Each link takes ten bits: 1 in bits 0 to 9, 12 in bits 10 to 19 and 1023, all ten bits
        // set, in bits 20 to 29.
        record.relayLinks = 1 | 12u << 10 | 1023u << 20;
        PasswordBytes password{};
        QVERIFY(station.engine->GetPassword(1, password));
        QVERIFY(station.engine->Poll().RequestWriteSensorRecord(1, 4, record, password));
        // The write is only requested above, so the station has to run until its effect shows.
        // Handling Qt's events in the condition lets the dialog update before the tree is read.
        // Losing sensor 05's line takes the list from 10 entries to 9; its group stays, because
        // sensor 02 is still in it.
        QVERIFY(station.RunUntil([&] {
            QApplication::processEvents();
            return TreeTexts(dialog).size() == 9;
        }));
        QCOMPARE(TreeTexts(dialog).mid(0, 2),
                 (QStringList{"Не установлен порог измерения (датчиков 1)",
                              "  Датчик 02: не установлен порог 2"}));
        QVERIFY(!dialog.IsClosed());
    }

    void removingTheLastFaultySensorClosesTheDialog() {
        ScopedRecordingPrompts hook;
        PumpedStation station(
            "controller address=1 model=64 password=1234\n"
            "timing command-ms=300\n"
            "sensor slot=0 cas=630-08-0 relay1=1 relay2=1\n"
            "sensor slot=4 cas=630-08-0 t1=none t2=none\n"
            "relay number=1\n");
        QVERIFY(station.Start({1}));
        auto confirm = WatchModal<DeviceRemoveDlg>([](DeviceRemoveDlg* remove) {
            remove->accept();
            return true;
        });
        // Both watchers are set before exec(), which blocks. This one selects the sensor and
        // presses the remove button; the one above accepts the confirmation that the press brings
        // up.
        auto choose = WatchModal<DiagNetworkDlg>([](DiagNetworkDlg* dialog) {
            Tree(*dialog)->setCurrentItem(Child(*dialog, 0, 0));
            FindControl<QPushButton>(dialog, DiagNetworkDlg::kRemoveButton)->click();
            return true;
        });
        // exec() does not return to the test until the dialog ends, so the pump has to drive the
        // station meanwhile.
        station.StartPump();
        DiagNetworkDlg dialog(1);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        station.StopPump();

        QVERIFY(!station.engine->Snapshot(1).IsSensorInstalled(4));
        // The removal is reported first, then the absence of errors, which is what closes the
        // dialog.
        QCOMPARE(hook.prompts.messages.size(), size_t(2));
        QCOMPARE(hook.prompts.messages[0].text,
                 QStringLiteral("Удаление датчика из таблицы выполнено успешно."));
        QCOMPARE(hook.prompts.messages.back().caption, kCaption);
        QCOMPARE(hook.prompts.messages.back().text, kNoErrors);
        QCOMPARE(int(hook.prompts.messages.back().icon), int(MessageIcon::Information));
    }

    void healthyNetworkIsReportedWithoutOpening() {
        ScopedRecordingPrompts hook;
        PumpedStation station(
            "controller address=1 model=64 password=1234\n"
            "sensor slot=0 cas=630-08-0 relay1=i3 relay2=1\n"
            "relay number=1\n");
        QVERIFY(station.Start({1}));
        DiagNetworkDlg dialog(1);
        // No pump runs and no watcher answers, so exec() can return only because the dialog ends
        // by itself. The link relay1=i3 counts as correct although the scenario defines relay 1
        // alone.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(hook.prompts.messages.size(), size_t(1));
        QCOMPARE(hook.prompts.messages[0].caption, kCaption);
        QCOMPARE(hook.prompts.messages[0].text, kNoErrors);
    }
};

}  // namespace tavrin

// The class is declared in a source file, so its generated meta-object code has to be included
// here, after the class.
QTEST_MAIN(tavrin::DiagNetworkTest)
#include "diag_network_test.moc"
