// The network view's tables: sensor and relay rows, their colours, the filter, the selection
// across notifications, updates in place, the commands on a row and the exports.
#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include "engine/notification_ids.h"
#include "support/network_station.h"
#include "support/temp_dir.h"
#include "ui/dialogs/controller_dlg.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/network/devices_table_filter_combo.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_relay_rows.h"
#include "ui/network/network_relays_list_window.h"
#include "ui/network/network_sensor_rows.h"
#include "ui/network/network_sensors_list_window.h"
#include "ui/network/network_view_content_window.h"
#include "ui/network/network_view_controller_window.h"
#include "ui/network/network_view_int_relays_window.h"
#include "ui/network/network_view_relays_window.h"
#include "ui/network/network_view_sensors_window.h"

namespace tavrin {
namespace {

// The address also shows up in the suggested names of the exports, padded to three digits: 5
// becomes 005.
constexpr uint8_t kAddress = 5;
const QRect kRect(0, 0, 1000, 300);
// Grey text marks placeholders for values that are not set, and states that are not current.
const QColor kGrey(128, 128, 128);

// Reads the model and not the painted table, so the texts are complete even where a column would
// cut them.
QStringList RowTexts(const ReportListModel& model, int row) {
    return model.Row(row).cells;
}

// An invalid variant means the model leaves the colour to the list. It has to become nullopt,
// because converting it to a brush would yield black, which is also a real colour in these tables.
// Use it with the foreground and background roles, which carry brushes.
std::optional<QColor> Colour(const ReportListModel& model, int row, int column, int role) {
    const QVariant value = model.data(model.index(row, column), role);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.value<QBrush>().color();
}

// Takes the row as currently shown, not the device's slot. With sensors in slots 1 and 4, row 1 is
// slot 4, and a refill or the filter can change which row that is.
void Select(NetworkDeviceListWindow* list, int row) {
    list->selectRow(row);
}

}  // namespace

// These tests fill slots of the controller's image, build one table panel on it and read the rows
// back through the list's model. Slots are zero-based places in the image, rows are places in the
// table, and the first column shows the device number. The tests use gaps between slots so that
// the three cannot be mixed up unnoticed. Changes to the image reach a table through Deliver, and
// commands end up as recorded dialogs or messages in the station.
class NetworkTablesTest : public QObject {
    Q_OBJECT

private slots:
    // One record with values in its fields and one that lacks most of them are compared side by
    // side. They stand in the first and the last sensor slot, so the numbering is checked at both
    // ends.
    void sensorRowsShowTheRecordsTextForms() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = 1;
        SensorRecord oxygen = test::Sensor("O2");
        StoreFieldText(oxygen.cas, "7782-44-7");
        StoreFieldText(oxygen.unitCode, "%vol");
        oxygen.threshold1 = 18.0f;
        // The flag for a lower threshold turns the first comparison sign into "<", while the
        // second threshold, without such a flag, keeps ">". The two sound flags come out together
        // as "П1,2".
        oxygen.flags = kSensorThreshold1Lower | kSensorSoundThreshold1 | kSensorSoundThreshold2;
        oxygen.threshold2 = -1.0f;  // a value, not the all-ones "not set"
        // Three relay links of 10 bits each share this word. 256 shows as i01, a built-in relay,
        // 1023 means no relay and stays blank, and 12 shows as 012.
        oxygen.relayLinks = 256u | 1023u << 10 | 12u << 20;
        c.image.sensors[0] = oxygen;
        SensorRecord bare = test::Sensor("");
        std::memset(bare.cas, 0, sizeof bare.cas);
        // All bits set is the mark for a value that is not there. Writing the bytes directly
        // avoids passing such a pattern through float arithmetic, where it is a NaN and never
        // compares equal, even to itself.
        std::memset(&bare.threshold1, 0xFF, sizeof bare.threshold1);
        std::memset(&bare.threshold2, 0xFF, sizeof bare.threshold2);
        std::memset(&bare.range, 0xFF, sizeof bare.range);
        c.image.sensors[63] = bare;

        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        const ReportListModel& model = panel.SensorsList()->Model();
        // Only slots that hold a record get a row, so the 62 empty slots between the two do not
        // show.
        QCOMPARE(model.RowCount(), 2);
        const QStringList first = RowTexts(model, 0);
        QCOMPARE(first.at(0), QString("01"));
        QCOMPARE(first.at(1), QString("O2"));
        QCOMPARE(first.at(5), QString("2023-11-14"));
        // The thresholds carry four significant digits and a trailing space, which belongs to the
        // text: 18 gives "18.00 " and -1 gives "-1.000 ".
        QCOMPARE(first.at(6), QString("< 18.00 "));
        QCOMPARE(first.at(7), QString("> -1.000 "));
        QCOMPARE(first.mid(8, 3), QStringList({"i01", "", "012"}));
        QCOMPARE(first.at(11), QString("П1,2"));
        QCOMPARE(first.at(12), QString("активный"));
        // Slot 63 is sensor 65; placeholders stand grey where the record has nothing.
        const QStringList last = RowTexts(model, 1);
        // The number is not simply the slot plus one: slot 0 is sensor 01, but slot 63 is sensor
        // 65. Code that needs one from the other has to convert.
        QCOMPARE(last.at(0), QString("65"));
        QCOMPARE(last.at(1), QString("<не установлено>"));
        QCOMPARE(last.at(3), QString("<неизвестный>"));
        QCOMPARE(last.mid(6, 2), QStringList({"н/и", "н/и"}));
        for (int column : {1, 3, 6, 7}) {
            QCOMPARE(Colour(model, 1, column, Qt::ForegroundRole), std::optional(kGrey));
        }
        // The serial number in column 2 is present in the bare record too, so it keeps the list's
        // own colour. So does the name of the complete record.
        QCOMPARE(Colour(model, 1, 2, Qt::ForegroundRole), std::nullopt);
        QCOMPARE(Colour(model, 0, 1, Qt::ForegroundRole), std::nullopt);
        // The row's item value holds the slot in its low bits and flags above it. For slot 63, or
        // 0x3F, with these four flags it is 0xF3F.
        QCOMPARE(model.Row(1).itemData, 0x100u | 0x200u | 0x400u | 0x800u | 63u);
    }

    void sensorStatesAndColours_data() {
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("background");  // invalid: the list's own
        QTest::addColumn<QColor>("text");        // of the state column; invalid: the list's own
        // A default-constructed QColor is invalid, which serves in the rows below as "no colour
        // set by the model".
        const QColor none;
        QTest::newRow("active while measuring")
            << true << true << false << 0 << "активный" << none << none;
        // A fault during measurement colours the whole row red with white text, the strongest mark
        // in the table.
        QTest::newRow("failed while measuring") << true << true << false << 2 << "датчик неисправен"
                                                << QColor(255, 0, 0) << QColor(255, 255, 255);
        // The same kind of fault is still named while stopped, but in grey and without a
        // background, because the status is not being renewed.
        QTest::newRow("not answering while stopped")
            << true << false << false << 1 << "датчик не отвечает" << none << kGrey;
        QTest::newRow("stopped, healthy") << true << false << false << 0 << "" << none << none;
        // Passive takes precedence: the record has a status of 1 as well, yet the row says that
        // the sensor is passive, not that it does not answer.
        QTest::newRow("passive") << true << true << true << 1 << "пассивный"
                                 << QColor(200, 200, 200) << QColor(0, 0, 0);
        // A missing link overrides everything else. The sensor is passive and faulty here, but its
        // state is blank, since nothing current is known about it.
        QTest::newRow("no link") << false << true << true << 2 << "" << none << kGrey;
    }
    void sensorStatesAndColours() {
        QFETCH(bool, link);
        QFETCH(bool, running);
        QFETCH(bool, passive);
        QFETCH(int, status);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.linkUp = link;
        c.image.measurementRunning = running;
        c.image.sensors[2] = test::Sensor("CH4");
        if (passive) {
            c.image.sensors[2].flags |= kSensorPassive;
        }
        // The status lies in an array of its own, matched to the sensor by the slot, so the index
        // must be the same 2 as above.
        c.image.sensorStatus[2] = static_cast<uint8_t>(status);
        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        const ReportListModel& model = panel.SensorsList()->Model();
        QCOMPARE(model.RowCount(), 1);
        QTEST(model.Row(0).cells.at(12), "state");
        // Translates the invalid colour of the data rows into nullopt, the form in which Colour
        // reports that the model sets none.
        auto expect = [](const QColor& colour) {
            return colour.isValid() ? std::optional(colour) : std::nullopt;
        };
        QCOMPARE(Colour(model, 0, 12, Qt::BackgroundRole), expect(background));
        // The background is checked in the first column as well as in the state column, because it
        // applies to the row. The text colour is compared for the state alone.
        QCOMPARE(Colour(model, 0, 0, Qt::BackgroundRole), expect(background));
        QCOMPARE(Colour(model, 0, 12, Qt::ForegroundRole), expect(text));
    }

    void theAddedFilterShowsOnlyExploredSensors() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.sensors[0] = test::Sensor("A");
        c.image.sensors[63] = test::Sensor("B");
        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        NetworkDeviceListWindow* list = panel.List();
        QCOMPARE(list->Model().RowCount(), 2);

        // "добавленные" with an empty added list: an empty table, and an export of the header.
        panel.Filter()->setCurrentIndex(DevicesTableFilterCombo::kAdded);
        // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so the
        // signal is sent by hand to make the panel react.
        emit panel.Filter()->activated(DevicesTableFilterCombo::kAdded);
        // Nothing has been explored yet, so the list of added devices is empty and the filter
        // hides both sensors.
        QCOMPARE(list->Model().RowCount(), 0);
        test::TempDir dir;
        const QString path = QString::fromStdString((dir / "s.csv").string());
        // The answer must be queued before the click, because the click asks for the file name and
        // uses the answer at once.
        station.prompts.prompts.saveFileAnswers.push_back(path);
        panel.SaveButton()->click();
        // An empty table still gives a file with its header line, ended by CR and LF. A hex escape
        // takes in every hex digit that follows it, so a digit right after a letter is written as
        // an escape too, as in \xD0\x31.
        QCOMPARE(test::ReadFile(dir / "s.csv"),
                 std::string("\xC0\xE4\xF0\xE5\xF1;\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5;"
                             "\xD1\xE5\xF0\xE8\xE9\xED\xFB\xE9 \xED\xEE\xEC\xE5\xF0;"
                             "\xCA\xEE\xEC\xEF\xEE\xED\xE5\xED\xF2;\xC5\xE4.\xE8\xE7\xEC.;"
                             "\xC4\xE0\xF2\xE0 \xEA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE8;"
                             "\xCF\xEE\xF0\xEE\xE3 1;\xCF\xEE\xF0\xEE\xE3 2;\xCF\xF0.\xE8\xE7\xEC.;"
                             "\xD0\x31;\xD0\x32;\xD0\xD2;\xC7\xE2\xF3\xEA;"
                             "\xD1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE5\r\n"));

        // An exploration added sensor 65 (slot 63): 4053/1 switches to it by itself...
        panel.Filter()->ShowAll();
        // The filter is set back to all first. Otherwise it would still be on the added devices,
        // and the check after the notification would prove nothing.
        emit panel.Filter()->activated(DevicesTableFilterCombo::kAll);
        // The list of added devices takes sensor numbers, not slots: 65 stands for the record in
        // slot 63.
        station.engine.SetInsertedDevices(kAddress, {65}, {});
        station.engine.Deliver(NOTIFY_INSERTED_DEVICES, kAddress, 1);
        QVERIFY(panel.Filter()->AddedOnly());
        QCOMPARE(list->Model().RowCount(), 1);
        QCOMPARE(list->Model().Row(0).cells.at(0), QString("65"));
        // ... and a link change puts "все" back.
        station.engine.Deliver(NOTIFY_CONTROLLER_STATE, kAddress, 1);
        QVERIFY(!panel.Filter()->AddedOnly());
        QCOMPARE(list->Model().RowCount(), 2);
    }

    void theSelectionIsLostOnLinkChangesAndKeptOnTableChanges() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.sensors[1] = test::Sensor("A");
        c.image.sensors[4] = test::Sensor("B");
        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        NetworkDeviceListWindow* list = panel.List();
        // The settings and operations buttons act on a row, so they start out disabled, and the
        // hint tells the user what to do first.
        QVERIFY(!panel.SettingsButton()->isEnabled());
        QCOMPARE(panel.SettingsButton()->toolTip(), QStringLiteral("Выберите строку в списке"));
        Select(list, 1);
        // Row 1 of the table is slot 4 of the image. The selection is reported as a slot, which
        // stays the same when rows move.
        QCOMPARE(panel.SelectedSlot(), 4);
        QVERIFY(panel.SettingsButton()->isEnabled() && panel.OperationsButton()->isEnabled());
        QVERIFY(panel.OperationsButton()->toolTip().isEmpty());

        // A new sensor in front: 4047 refills and keeps sensor 05, now on row 2.
        c.image.sensors[0] = test::Sensor("C");
        // The refill rebuilds the rows, so the selection has to be found again by its slot. Slots
        // 0, 1 and 4 are filled now, and slot 4 moves from row 1 to row 2.
        station.engine.Deliver(NOTIFY_SENSOR_TABLE, kAddress);
        QCOMPARE(list->Model().RowCount(), 3);
        QCOMPARE(panel.SelectedSlot(), 4);
        QCOMPARE(list->RowOfSlot(4), 2);
        // With 0 as its argument this notification neither switches the filter nor drops the
        // selection, unlike the 1 that follows an exploration.
        station.engine.Deliver(NOTIFY_INSERTED_DEVICES, kAddress, 0);
        QCOMPARE(panel.SelectedSlot(), 4);

        // 4044: refilled without it; the buttons needing a row go grey.
        station.engine.Deliver(NOTIFY_CONTROLLER_STATE, kAddress, 1);
        // No selection is reported as -1, because 0 is a valid slot. Saving works on the whole
        // table and stays available.
        QCOMPARE(panel.SelectedSlot(), -1);
        QVERIFY(!panel.SettingsButton()->isEnabled());
        QVERIFY(panel.SaveButton()->isEnabled());
    }

    // Frequent data notifications must not reset the model, because a reset would lose the
    // selection and the place the user has scrolled to. The spies tell a change in place from a
    // refill.
    void dataRefreshesUpdateOnlyChangedStatesInPlace() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = 1;
        c.image.sensors[0] = test::Sensor("A");
        c.image.sensors[1] = test::Sensor("B");
        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        const ReportListModel& model = panel.SensorsList()->Model();
        Select(panel.List(), 0);
        // The spies are attached after the first fill, so they count what the notifications cause
        // and nothing from the setup.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        station.engine.Deliver(NOTIFY_CONTROLLER_DATA, kAddress);
        // The data is the same as before, so no cell may be reported as changed. This keeps the
        // table from being repainted for nothing.
        QCOMPARE(changed.count(), 0);

        // Sensor 02 fails: its row only (new flags recolour it), nothing else.
        c.image.sensorStatus[1] = 2;
        // A name changed without a table notification stays as shown: only states move here.
        StoreFieldText(c.image.sensors[0].name, "Z");
        station.engine.Deliver(NOTIFY_CONTROLLER_DATA, kAddress);
        // One signal covers the whole change. Its first two arguments are the top left and bottom
        // right cells, and both lie in row 1, so row 0 is left alone.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][1].toModelIndex().row(), 1);
        QCOMPARE(model.Row(1).cells.at(12), QString("датчик неисправен"));
        QCOMPARE(model.Row(0).cells.at(1), QString("A"));
        QCOMPARE(reset.count(), 0);
        // The selected row has survived both notifications, which follows from the model not being
        // reset.
        QCOMPARE(panel.SelectedSlot(), 0);
        QCOMPARE(Colour(model, 1, 3, Qt::BackgroundRole), std::optional(QColor(255, 0, 0)));
    }

    // A maximised frame on a 1920 px screen: the tables take the width, the names and the
    // states share what is beyond the default size, and no state is cut.
    void aWideWindowWidensTheTablesAndShowsStatesWhole() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = 1;
        c.image.sensors[0] = test::Sensor("A");
        // A fault during measurement gives one of the long state texts, which makes it a good case
        // for the width of the column.
        c.image.sensorStatus[0] = 2;
        NetworkViewContentWindow view(nullptr, kAddress);
        view.resize(1916, 960);
        view.show();
        // The sizes of the nested windows are final only once the window is on screen, so the test
        // waits before it measures anything.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        NetworkSensorsListWindow* list = view.SensorsPanel()->SensorsList();
        QTRY_VERIFY(list->width() > 1800);
        // Called directly so that the columns match the current size now and the test does not
        // depend on when the list would do it by itself.
        list->FitIfResized();
        QCOMPARE(list->Model().Row(0).cells.at(kSensorStateColumn), QString("датчик неисправен"));
        const int stateWidth = list->columnWidth(kSensorStateColumn);
        const int nameWidth = list->columnWidth(1);
        QVERIFY2(stateWidth >= list->ContentWidths().at(kSensorStateColumn),
                 qPrintable(QString::number(stateWidth)));
        // The view is 1916 wide, which leaves 1916 - 24 - 1000 = 892 pixels beyond the default
        // size. The names must get more than 300 of them, and the states take a share as well.
        QVERIFY(nameWidth > SensorColumns().at(1).width + 300);
        QCOMPARE(list->columnWidth(2), SensorColumns().at(2).width);  // numbers stay as they were
        QVERIFY(view.RelaysPanel()->RelaysList()->columnWidth(1) >
                RelayColumns().at(1).width + 300);

        view.resize(996, 620);  // back to the default size: the widths of the default size
        // At 996 the tables have 996 - 24 = 972 pixels, less than the default 1000, so there is no
        // extra width to share out.
        QTRY_VERIFY(list->width() < 1000);
        list->FitIfResized();
        QCOMPARE(list->columnWidth(1), SensorColumns().at(1).width);
        // At the default size the state column takes what the fixed columns leave, but never less
        // than its minimum. In a narrow list the columns may therefore be wider than the list.
        QCOMPARE(
            list->columnWidth(kSensorStateColumn),
            std::max(list->ClientWidth() - kSensorFixedColumnsWidth, kSensorStateColumnMinimum));
    }

    // The two guarded commands need opposite conditions: changing an address needs a stopped
    // measurement, a calibration a running one. Removing a sensor and changing its status are
    // tried while running and pass without a warning.
    void sensorCommandsCheckTheMeasurementFirst_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("dialog");  // -1: none, a warning instead
        QTest::addColumn<QString>("warning");
        const QString stopFirst = "Для смены адреса устройства требуется остановить измерения!";
        const QString startFirst = "Для проведения калибровки требуется запустить измерения!";
        QTest::newRow("change id, stopped") << int(ID_SENSOR_CHANGE_ID) << false << false
                                            << int(NetworkDialog::DeviceChangeId) << "";
        QTest::newRow("change id, running")
            << int(ID_SENSOR_CHANGE_ID) << true << false << -1 << stopFirst;
        QTest::newRow("calibration, running") << int(ID_SENSOR_CALIBRATION) << true << true
                                              << int(NetworkDialog::SensorCalibration) << "";
        QTest::newRow("calibration, stopped")
            << int(ID_SENSOR_CALIBRATION) << false << true << -1 << startFirst;
        QTest::newRow("remove") << int(ID_SENSOR_REMOVE) << true << false
                                << int(NetworkDialog::DeviceRemove) << "";
        QTest::newRow("active/passive")
            << int(ID_SENSOR_STATUS) << true << false << int(NetworkDialog::SensorStatus) << "";
        QTest::newRow("settings") << int(ID_DEVICE_SETTINGS) << false << false
                                  << int(NetworkDialog::SensorSettings) << "";
        // The same command leads to a different dialog on the compact model, so the choice depends
        // on the controller and not on the button.
        QTest::newRow("settings, compact") << int(ID_DEVICE_SETTINGS) << false << true
                                           << int(NetworkDialog::SensorEnterEdit) << "";
    }
    void sensorCommandsCheckTheMeasurementFirst() {
        QFETCH(int, command);
        QFETCH(bool, running);
        QFETCH(bool, compact);
        QFETCH(int, dialog);
        QFETCH(QString, warning);
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = running;
        c.image.recordFormat68 = compact;
        c.image.sensors[0] = test::Sensor("A");
        // The second sensor is in slot 6 but in row 1, so a request that carried the row by
        // mistake would be noticed.
        c.image.sensors[6] = test::Sensor("B");
        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        // Without a row nothing happens.
        panel.OnCommand(command);
        // Without a selected row the command ends silently, with no dialog and no warning,
        // whatever the state of the measurement.
        QVERIFY(station.dialogs.opened.empty() && station.prompts.prompts.messages.empty());

        Select(panel.List(), 1);
        // The settings are reached through their own button, the other commands through the
        // context menu. Either way the command is carried out before the call returns, so no
        // events are processed here.
        if (command == ID_DEVICE_SETTINGS) {
            panel.SettingsButton()->click();
        } else {
            QAction* item = FindMenuCommand(panel.ContextMenu(), command);
            QVERIFY(item != nullptr);
            item->trigger();
        }
        if (dialog < 0) {
            QVERIFY(station.dialogs.opened.empty());
            QCOMPARE(station.prompts.prompts.messages.size(), size_t(1));
            QCOMPARE(station.prompts.prompts.messages[0].caption, QString("Внимание!"));
            QCOMPARE(station.prompts.prompts.messages[0].text, warning);
            QCOMPARE(station.prompts.prompts.messages[0].icon, MessageIcon::Warning);
            // A refused command has no request to look at, so the checks below apply to the rows
            // that open a dialog.
            return;
        }
        QCOMPARE(station.dialogs.opened.size(), size_t(1));
        const NetworkDialogRequest& request = station.dialogs.opened[0];
        QCOMPARE(int(request.dialog), dialog);
        QCOMPARE(request.address, kAddress);
        // The dialog gets the slot of the selected sensor, 6, not its row, 1.
        QCOMPARE(request.slot, 6);
        QCOMPARE(request.deviceKind, int(kDeviceSensor));
        QVERIFY(station.prompts.prompts.messages.empty());
    }

    // The item names the state that choosing it would bring about, not the present one, so its
    // text must follow the selection.
    void theStatusItemOffersTheOppositeState() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.sensors[0] = test::Sensor("A");
        c.image.sensors[1] = test::Sensor("B");
        c.image.sensors[1].flags |= kSensorPassive;
        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        Select(panel.List(), 0);
        QCOMPARE(FindMenuCommand(panel.ContextMenu(), ID_SENSOR_STATUS)->text(),
                 QString("Сделать датчик пассивным"));
        Select(panel.List(), 1);
        // The same item is in the context menu and in the menu of the operations button. Both are
        // checked, because updating one of them alone would offer the wrong action in the other.
        for (QMenu* menu : {&panel.ContextMenu(), &panel.OperationsButton()->Menu()}) {
            QCOMPARE(FindMenuCommand(*menu, ID_SENSOR_STATUS)->text(),
                     QString("Сделать датчик активным"));
        }
        QVERIFY(FindMenuCommand(panel.ContextMenu(), ID_SENSOR_CHANGE_ID));
    }

    void theSensorExportWritesTheTableByteForByte() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = 1;
        SensorRecord co = test::Sensor("CO", "12345678");
        co.range = 500.0f;
        co.threshold1 = 20.0f;
        co.threshold2 = 100.0f;
        // The three links are 1, 257 and 1023, ten bits each. In the file they become 001, i02 and
        // a blank field: 256 is the first built-in relay, so 257 is the second.
        co.relayLinks = 1u | 257u << 10 | 1023u << 20;
        co.flags = kSensorSoundThreshold1;
        c.image.sensors[0] = co;
        SensorRecord none = test::Sensor("");
        // A range that is not set is written as "н/д", while the table shows thresholds that are
        // not set as "н/и". The two placeholders must not be swapped.
        std::memset(&none.range, 0xFF, sizeof none.range);
        // Assigning the flags instead of adding to them also clears the sound flags, so the sound
        // field of this row stays empty.
        none.flags = kSensorPassive;
        c.image.sensors[63] = none;
        NetworkViewSensorsWindow panel(nullptr, kRect, kAddress);
        test::TempDir dir;
        station.prompts.prompts.saveFileAnswers.push_back(
            QString::fromStdString((dir / "out.csv").string()));
        panel.OnCommand(ID_DEVICE_SAVE);
        // The suggested name contains the controller's address with three digits, so the lists of
        // different controllers do not overwrite each other by default.
        QCOMPARE(station.prompts.prompts.saveFileQuestions.at(0).start,
                 QString("sensorslist-005.csv"));
        const std::string bytes = test::ReadFile(dir / "out.csv");
        // Skips the header line with its two end characters, as the header is already compared in
        // the filter test. The file holds the range after the thresholds, a field that the table
        // on screen does not have, so the columns after it are shifted by one. The range has a
        // decimal comma and the thresholds a point.
        const std::string lines = bytes.substr(bytes.find("\r\n") + 2);
        // 01;CO;12345678;CO;ppm;2023-11-14;> 20.00 ;> 100.0  ;500,0  ;001;i02;;П1;активный
        // 65;<не установлено>;S0000001;CO;ppm;2023-11-14;> 20.00 ;> 50.00 ;н/д;;;;;пассивный
        QCOMPARE(lines,
                 std::string("01;CO;12345678;CO;ppm;2023-11-14;> 20.00 ;> 100.0  ;500,0  ;001;i02;;"
                             "\xCF\x31;\xE0\xEA\xF2\xE8\xE2\xED\xFB\xE9\r\n"
                             "65;<\xED\xE5 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xEE>;S0000001;"
                             "CO;ppm;2023-11-14;> 20.00 ;> 50.00 ;\xED/\xE4;;;;;"
                             "\xEF\xE0\xF1\xF1\xE8\xE2\xED\xFB\xE9\r\n"));
    }

    // A relay's status is a set of bits: 0x04 says that the state is known, 0x08 that the relay is
    // on, 0x02 that it is faulty. Known without on means switched off, and no bits at all mean
    // that nothing was reported.
    void relayRowsAndColours() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = 1;
        c.image.relays[0] = test::Relay("Vent");
        c.image.relayStatus[0] = 0x04 | 0x08;  // known, on
        c.image.relays[1] = test::Relay("");
        c.image.relayStatus[1] = 0x02;  // faulty
        c.image.relays[2] = test::Relay("Siren");
        c.image.relayStatus[2] = 0x00;  // state not reported
        c.image.relays[246] = test::Relay("Last");
        c.image.relayStatus[246] = 0x04;
        NetworkViewRelaysWindow panel(nullptr, kRect, kAddress);
        const ReportListModel& model = panel.List()->Model();
        // The rows follow the slots 0, 1, 2 and 246, and the number is the slot plus one up to
        // 247, without the gap that the sensors have.
        QCOMPARE(model.RowCount(), 4);
        QCOMPARE(RowTexts(model, 0), QStringList({"001", "Vent", "включено"}));
        QCOMPARE(RowTexts(model, 1), QStringList({"002", "<не установлено>", "реле неисправно"}));
        QCOMPARE(RowTexts(model, 2), QStringList({"003", "Siren", "н/д"}));
        QCOMPARE(RowTexts(model, 3), QStringList({"247", "Last", "отключено"}));
        QCOMPARE(Colour(model, 0, 0, Qt::BackgroundRole), std::optional(QColor(220, 220, 255)));
        QCOMPARE(Colour(model, 1, 0, Qt::BackgroundRole), std::optional(QColor(255, 0, 0)));
        QCOMPARE(Colour(model, 1, 1, Qt::ForegroundRole), std::optional(QColor(255, 255, 255)));
        // A state that was not reported is grey like a placeholder, so it cannot be taken for a
        // relay that is off.
        QCOMPARE(Colour(model, 2, 2, Qt::ForegroundRole), std::optional(kGrey));
        // A relay that is off is the normal case and gets no background, so the marked rows stand
        // out.
        QCOMPARE(Colour(model, 3, 0, Qt::BackgroundRole), std::nullopt);

        // Measurement stopped: the switched-on relay loses its blue, its state turns grey.
        c.image.measurementRunning = 0;
        station.engine.Deliver(NOTIFY_CONTROLLER_DATA, kAddress);
        QCOMPARE(Colour(model, 0, 0, Qt::BackgroundRole), std::nullopt);
        // The grey applies to the state, which is no longer current. The name in column 1 is as
        // valid as before and keeps the list's colour.
        QCOMPARE(Colour(model, 0, 2, Qt::ForegroundRole), std::optional(kGrey));
        QCOMPARE(Colour(model, 0, 1, Qt::ForegroundRole), std::nullopt);
        // No link: names stay, grey, states empty.
        c.linkUp = 0;
        station.engine.Deliver(NOTIFY_CONTROLLER_STATE, kAddress, 0);
        QCOMPARE(RowTexts(model, 0), QStringList({"001", "Vent", ""}));
        // Without a link the names turn grey too, unlike after a mere stop, because the whole
        // table is then the last known one.
        QCOMPARE(Colour(model, 0, 1, Qt::ForegroundRole), std::optional(kGrey));
    }

    void relayCommandsAndExport() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = 1;
        // The relays stand in slots 9 and 10, which are rows 0 and 1 and numbers 010 and 011, so
        // slot, row and number all differ.
        c.image.relays[9] = test::Relay("Fan");
        c.image.relayStatus[9] = 0x04;
        c.image.relays[10] = test::Relay("");
        NetworkViewRelaysWindow panel(nullptr, kRect, kAddress);
        Select(panel.List(), 0);
        // The measurement is running, so the address may not be changed and a warning comes up
        // instead of a dialog. It is the same rule and the same text as for sensors.
        FindMenuCommand(panel.OperationsButton()->Menu(), ID_RELAY_CHANGE_ID)->trigger();
        QCOMPARE(station.prompts.prompts.messages.size(), size_t(1));
        QCOMPARE(station.prompts.prompts.messages[0].text,
                 QString("Для смены адреса устройства требуется остановить измерения!"));
        FindMenuCommand(panel.ContextMenu(), ID_RELAY_REMOVE)->trigger();
        // The double click is sent through the view's signal, without a mouse. It opens the
        // settings of the row it names, here row 0 with slot 9.
        emit panel.List()->doubleClicked(panel.List()->Model().index(0, 1));
        // Two dialogs, for the removal and the settings. The refused change of address has left no
        // request behind.
        QCOMPARE(station.dialogs.opened.size(), size_t(2));
        QCOMPARE(station.dialogs.opened[0].dialog, NetworkDialog::DeviceRemove);
        QCOMPARE(station.dialogs.opened[0].deviceKind, int(kDeviceRelay));
        QCOMPARE(station.dialogs.opened[0].slot, 9);
        QCOMPARE(station.dialogs.opened[1].dialog, NetworkDialog::RelaySettings);
        QCOMPARE(station.dialogs.opened[1].slot, 9);
        // The flag is changed without a notification. The command below succeeds nevertheless, so
        // it looks at the controller at the time of the choice and not at a state kept since the
        // last refresh.
        c.image.measurementRunning = 0;
        FindMenuCommand(panel.ContextMenu(), ID_RELAY_CHANGE_ID)->trigger();
        QCOMPARE(station.dialogs.opened.back().dialog, NetworkDialog::DeviceChangeId);
        QCOMPARE(station.dialogs.opened.back().address, kAddress);

        test::TempDir dir;
        station.prompts.prompts.saveFileAnswers.push_back(
            QString::fromStdString((dir / "r.csv").string()));
        panel.SaveButton()->click();
        QCOMPARE(station.prompts.prompts.saveFileQuestions.at(0).start,
                 QString("relayslist-005.csv"));
        // The second relay has no name and no reported status. Its placeholders go into the file
        // as they stand in the table, so the fields are not left empty.
        QCOMPARE(test::ReadFile(dir / "r.csv"),
                 std::string("\xC0\xE4\xF0\xE5\xF1;\xCD\xE0\xE7\xE2\xE0\xED\xE8\xE5;"
                             "\xD1\xEE\xF1\xF2\xEE\xFF\xED\xE8\xE5\r\n"
                             "010;Fan;\xEE\xF2\xEA\xEB\xFE\xF7\xE5\xED\xEE\r\n"
                             "011;<\xED\xE5 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED\xEE>;"
                             "\xED/\xE4\r\n"));
    }

    // The expected dialogs are given by class name with the namespace, as Qt's meta object reports
    // it. Renaming a class or moving it means changing its row here.
    void theViewOpensTheOperationDialogsForTheChosenDevice_data() {
        QTest::addColumn<int>("panel");  // 0 controller, 1 sensors, 2 relays
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("measurement") << 0 << int(ID_MEASURE_CONTROL) << "tavrin::MeasureControlDlg";
        QTest::newRow("clock") << 0 << int(ID_SET_TIME) << "tavrin::SetTimeDlg";
        QTest::newRow("journals") << 0 << int(ID_CLEAR_JOURNALS) << "tavrin::ClearJournalDlg";
        QTest::newRow("password") << 0 << int(ID_SET_PASSWORD) << "tavrin::SetPasswordDlg";
        QTest::newRow("clear relays") << 0 << int(ID_CLEAR_RELAYS) << "tavrin::ClearListsDlg";
        QTest::newRow("reset") << 0 << int(ID_RESET_RELAYS) << "tavrin::ResetRelaysDlg";
        QTest::newRow("sensor status") << 1 << int(ID_SENSOR_STATUS) << "tavrin::SensorStatusDlg";
        QTest::newRow("sensor address")
            << 1 << int(ID_SENSOR_CHANGE_ID) << "tavrin::DeviceChangeIdDlg";
        QTest::newRow("sensor removal") << 1 << int(ID_SENSOR_REMOVE) << "tavrin::DeviceRemoveDlg";
        QTest::newRow("relay settings")
            << 2 << int(ID_DEVICE_SETTINGS) << "tavrin::RelaySettingsDlg";
        QTest::newRow("relay removal") << 2 << int(ID_RELAY_REMOVE) << "tavrin::DeviceRemoveDlg";
    }
    void theViewOpensTheOperationDialogsForTheChosenDevice() {
        QFETCH(int, panel);
        QFETCH(int, command);
        QFETCH(QString, dialog);
        test::NetworkStation station;
        // Called after the station is set up, so that the commands open the real dialogs and do
        // not end up in the station's list of requests.
        InstallNetworkDialogOpeners();
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.sensors[0] = test::Sensor("A");
        c.image.sensors[4] = test::Sensor("B");
        c.image.relays[0] = test::Relay("R1");
        c.image.relays[8] = test::Relay("R9");
        QString opened;
        uint8_t openedFor = 0;
        // Must be set up before the command runs, because a modal dialog blocks it until it is
        // closed. The callback notes the class and the address while the dialog exists and then
        // rejects it, so nothing is carried out.
        test::WhenModal<ControllerDlg>([&](ControllerDlg* shown) {
            opened = QString::fromLatin1(shown->metaObject()->className());
            openedFor = shown->Address();
            shown->reject();
            return true;
        });
        if (panel == 0) {
            NetworkViewControllerWindow view(nullptr, QRect(0, 0, 776, 80), kAddress);
            view.OnCommand(command);
        } else if (panel == 1) {
            NetworkViewSensorsWindow view(nullptr, kRect, kAddress);
            // Row 1 is selected because the commands on sensors and relays do nothing without a
            // row. The controller's commands above need no selection.
            Select(view.List(), 1);
            view.OnCommand(command);
        } else {
            NetworkViewRelaysWindow view(nullptr, kRect, kAddress);
            Select(view.List(), 1);
            view.OnCommand(command);
        }
        QCOMPARE(opened, dialog);
        // The variable starts at 0, which is not the tested address, so this also fails if no
        // dialog came up at all.
        QCOMPARE(openedFor, kAddress);
        QVERIFY(station.prompts.prompts.messages.empty());
    }

    // The number of built-in relays comes from the controller, so two counts are tried. The table
    // starts with relay 2, and row r shows relay r + 2.
    void builtInRelaysListTwoToN_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        QTest::newRow("17") << 17 << "i17";
        QTest::newRow("16") << 16 << "i16";
    }
    void builtInRelaysListTwoToN() {
        QFETCH(int, count);
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.measurementRunning = 1;
        c.image.builtInRelayCount = static_cast<uint32_t>(count);
        // One bit stands for each relay, with relay 1 in bit 0: 0x3 has bits 0 and 1 set. Relay 1
        // is on but has no row, so one blue row is expected, that of relay 2.
        c.image.builtInRelayStates = 0x3;  // relays 1 and 2 on
        NetworkViewIntRelaysWindow panel(nullptr, QRect(0, 0, 240, 200), kAddress);
        const ReportListModel& model = panel.List()->Model();
        QCOMPARE(model.RowCount(), count - 1);
        QCOMPARE(RowTexts(model, 0), QStringList({"i02", "включено"}));
        // With 17 relays there are 16 rows, and the last one is row 15, or count - 2, with relay
        // i17.
        QTEST(model.Row(count - 2).cells.at(0), "last");
        QCOMPARE(model.Row(count - 2).cells.at(1), QString("отключено"));
        QCOMPARE(Colour(model, 0, 0, Qt::BackgroundRole), std::optional(QColor(220, 220, 255)));
        QCOMPARE(Colour(model, 1, 0, Qt::BackgroundRole), std::nullopt);

        // Relay 3 switches on: one cell changes in place, and its row recolours.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // 0x7 adds bit 2, which is relay 3 and therefore row 1. Relay 2 keeps its bit, so its row
        // must not be reported as changed.
        c.image.builtInRelayStates = 0x7;
        station.engine.Deliver(NOTIFY_CONTROLLER_DATA, kAddress);
        // A single signal for row 1 shows that the table was updated in place and not filled
        // again.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(model.Row(1).cells.at(1), QString("включено"));
        // Stopped: no blue, grey states.
        c.image.measurementRunning = 0;
        station.engine.Deliver(NOTIFY_CONTROLLER_DATA, kAddress);
        QCOMPARE(Colour(model, 0, 0, Qt::BackgroundRole), std::nullopt);
        // After a stop the states turn grey, as in the table of the external relays, while the
        // relay numbers in column 0 keep the list's colour.
        QCOMPARE(Colour(model, 0, 1, Qt::ForegroundRole), std::optional(kGrey));
        QCOMPARE(Colour(model, 0, 0, Qt::ForegroundRole), std::nullopt);
    }
};

}  // namespace tavrin

// Makes this a test program of its own with its own QApplication, so that the process-wide openers
// and factories set here cannot affect the other tests.
QTEST_MAIN(tavrin::NetworkTablesTest)
#include "network_tables_test.moc"
