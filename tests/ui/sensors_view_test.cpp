// The readings view against the Engine polling a simulated plant: rows, classes, colours,
// filters, the banner, the update in place and the export.
#include <QSignalSpy>
#include <QTest>

#include "engine/notification_ids.h"
#include "model/controller_model.h"
#include "recording/csv_format.h"
#include "support/plant_station.h"
#include "support/recording_prompts.h"
#include "ui/draw/indicator_wnd.h"
#include "ui/draw/view_button.h"
#include "ui/sensors/sensors_view_content_window.h"
#include "ui/sensors/sensors_view_filter_combo.h"
#include "ui/sensors/sensors_view_list_window.h"

namespace tavrin {
namespace {

// Controller 5 (64 sensors): a named CO sensor, a faulty one without a name, a passive one,
// one over threshold 1 and sensor 65. Controller 6 (8 sensors): overflow and short circuit.
// Controller 7: no sensors.
const char* const kPlant = R"(
controller address=5 model=64 firmware=0x10003 password=1234 history=0
sensor slot=0 cas=630-08-0 name=CO-1 base=5 noise=0
sensor slot=2 cas=630-08-0 condition=faulty base=5
sensor slot=4 cas=7783-06-4 name=H2S passive=1 base=1
sensor slot=5 cas=630-08-0 name=Hot base=50 noise=0
sensor slot=63 cas=630-08-0 name=Last base=5 noise=0
controller address=6 model=8 firmware=0x10004 password=1234 history=0
sensor slot=0 cas=630-08-0 name=A condition=overflow
sensor slot=1 cas=630-08-0 name=B condition=short
controller address=7 model=64 firmware=0x10003 password=1234 history=0
)";

// Text colour expected for values that are stale, missing or unnamed; the same grey as QColor(128,
// 128, 128).
constexpr uint32_t kGreyRgb = 0x808080;

// Reads the row through the display role, so the tests compare the text the list shows and not the
// internal row data.
QStringList Cells(const ReportListModel& model, int row) {
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column) {
        cells << model.data(model.index(row, column), Qt::DisplayRole).toString();
    }
    return cells;
}

// The sensor numbers in row order, which makes both the choice of rows and their order checkable
// in one comparison.
QStringList FirstColumn(const ReportListModel& model) {
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids << model.data(model.index(row, 0), Qt::DisplayRole).toString();
    }
    return ids;
}

// An invalid variant means that the list paints with its own colour. It is returned as nullopt, so
// that "no colour set" cannot be mistaken for a colour that happens to look the same.
std::optional<QColor> Colour(const ReportListModel& model, int row, int column, int role) {
    const QVariant value = model.data(model.index(row, column), role);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.value<QBrush>().color();
}

// A snapshot of one installed sensor for the rule tables.
SensorsSnapshot OneSensor(bool compact, uint8_t status, bool passive, bool ready = true,
                          bool running = true) {
    // Just slot 3 is filled, so the rule tests can call the row and filter functions directly,
    // without an engine or a window.
    SensorsSnapshot sensors;
    sensors.ready = ready;
    sensors.running = running;
    sensors.compact = compact;
    sensors.installed[3] = true;
    SensorRecord& record = sensors.records[3];
    // Zeroing comes first: the copies below write bare characters without a terminator and rely on
    // the zeros that follow them.
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.cas, "630-08-0", 8);
    std::memcpy(record.name, "N", 1);
    record.flags = passive ? uint32_t{kSensorPassive} : 0u;
    sensors.status[3] = status;
    // The snapshot keeps readings as raw 32-bit patterns, hence the bit cast and not a numeric
    // conversion, which would store 12.
    sensors.valueBits[3] = std::bit_cast<uint32_t>(12.5f);
    return sensors;
}

}  // namespace

class SensorsViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PlantStation> station;
    // Parent of the content window and so its owner: resetting it deletes the window, and pointers
    // returned by Open() dangle from then on.
    std::unique_ptr<QWidget> host;

    // Opens the view at 1200 x 700, the size theLayoutFollowsTheFormulas counts from. A second
    // call in one test would replace the host and delete the first view.
    SensorsViewContentWindow* Open(uint8_t address) {
        host = std::make_unique<QWidget>();
        host->resize(1200, 700);
        auto* content = new SensorsViewContentWindow(host.get(), address);
        content->setGeometry(0, 0, 1200, 700);
        host->show();
        return content;
    }
    const ReportListModel& Model(SensorsViewContentWindow* content) {
        return content->List()->Model();
    }

private slots:
    void init() {
        // A new plant for each test, because tests silence controllers, stop measurements and
        // change sensor scripts.
        station = std::make_unique<test::PlantStation>(kPlant);
        station->Start();
        // The views are opened on data already read. Without this wait the first rows and the
        // banner would depend on how far polling had come.
        QVERIFY(station->RunUntil([&] {
            return station->engine.Snapshot(5).IsControllerReady() &&
                   station->engine.Snapshot(6).IsControllerReady() &&
                   station->engine.Snapshot(7).IsControllerReady();
        }));
    }
    // The windows go first, since they show data of the engine that the station holds.
    void cleanup() {
        host.reset();
        station.reset();
    }

    // The low bits of itemData hold the slot and the higher ones are flags: 0x0100 no name, 0x0400
    // no reading, 0x0800 alarm or fault, 0x1000 new or passive. The faulty sensor in slot 2
    // without a name thus gives 0x0100 + 0x0400 + 0x0800 + 2 = 0x0D02.
    void rowsOfBothModels_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<uint32_t>("itemData");
        QTest::newRow("named") << 5 << 0
                               << QStringList{"01", "CO-1", "CO", "5.000  мг/м3", "активный"}
                               << 0x0000u;
        QTest::newRow("faulty, no name")
            << 5 << 1 << QStringList{"03", "<не установлено>", "CO", "н/д", "датчик неисправен"}
            << (0x0100u | 0x0400u | 0x0800u | 2u);
        QTest::newRow("passive") << 5 << 2 << QStringList{"05", "H2S", "H2S", "н/д", "пассивный"}
                                 << (0x0400u | 0x1000u | 4u);
        QTest::newRow("threshold 1")
            << 5 << 3 << QStringList{"06", "Hot", "CO", "50.00  мг/м3", "превышен порог 1"}
            << (0x0800u | 5u);
        // The number shown is normally the slot plus one, but the last slot appears as 65, while
        // itemData still keeps slot 63.
        QTest::newRow("slot 63 is 65")
            << 5 << 4 << QStringList{"65", "Last", "CO", "5.000  мг/м3", "активный"} << 63u;
        QTest::newRow("compact overflow")
            << 6 << 0 << QStringList{"01", "A", "CO", "н/д", "переполнение"} << (0x0400u | 0x0800u);
        QTest::newRow("compact short circuit")
            << 6 << 1 << QStringList{"02", "B", "CO", "н/д", "короткое замыкание"}
            << (0x0400u | 0x0800u | 0x1000u | 1u);
    }
    void rowsOfBothModels() {
        QFETCH(int, address);
        QFETCH(int, row);
        QFETCH(QStringList, cells);
        QFETCH(uint32_t, itemData);
        SensorsViewContentWindow* content = Open(static_cast<uint8_t>(address));
        // Rows exist for installed sensors only, so row and slot differ: on controller 5 the rows
        // 0 to 4 are slots 0, 2, 4, 5 and 63.
        QCOMPARE(Model(content).rowCount(), address == 5 ? 5 : 2);
        QCOMPARE(Cells(Model(content), row), cells);
        QCOMPARE(Model(content).Row(row).itemData, itemData);
        // With the link up and the measurement running, the blinking green indicator is shown and
        // the banner is not.
        QVERIFY(!content->BannerShown());
        QVERIFY(content->Indicator() != nullptr);
        QVERIFY(content->Indicator()->Green() && content->Indicator()->Blink());
        QVERIFY(content->SaveButton()->isEnabled());
    }

    // Bits 6 and 7 are faults on the compact model and new devices on the other.
    void classesByModel_data() {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("state");
        QTest::addColumn<uint32_t>("classBits");
        QTest::addColumn<int>("filter");  // the one filter besides "все" that shows it
        QTest::newRow("64: new sensor")
            << false << int(kSensorShortOrNewSensor) << false << "новый сенсор" << 0x1000u << 3;
        QTest::newRow("64: new serial") << false << int(kSensorOverflowOrNewSerial) << false
                                        << "новый серийный номер" << 0x1000u << 3;
        // Carries both class bits, 0x0800 and 0x1000, but must pass only the fault filter. The
        // filter therefore cannot simply test the 0x1000 bit.
        QTest::newRow("8: short circuit") << true << int(kSensorShortOrNewSensor) << false
                                          << "короткое замыкание" << 0x1800u << 2;
        QTest::newRow("8: overflow")
            << true << int(kSensorOverflowOrNewSerial) << false << "переполнение" << 0x0800u << 2;
        QTest::newRow("not answering")
            << false << int(kSensorNotAnswering) << false << "датчик не отвечает" << 0x0800u << 2;
        // A passive sensor is not reported as an alarm even with a threshold bit set in its
        // status.
        QTest::newRow("passive wins over a threshold")
            << false << int(kSensorThreshold1) << true << "пассивный" << 0x1000u << 3;
        // Both threshold bits are set and the higher one decides the text.
        QTest::newRow("threshold 2") << false << int(kSensorThreshold2 | kSensorThreshold1) << false
                                     << "превышен порог 2" << 0x0800u << 1;
        // Filter 0 here means that none of the filters 1 to 3 shows the sensor.
        QTest::newRow("normal") << false << int(kSensorReadingValid) << false << "активный" << 0u
                                << 0;
    }
    void classesByModel() {
        QFETCH(bool, compact);
        QFETCH(int, status);
        QFETCH(bool, passive);
        QFETCH(QString, state);
        QFETCH(uint32_t, classBits);
        QFETCH(int, filter);
        const SensorsSnapshot sensors = OneSensor(compact, uint8_t(status), passive);
        const ReportRow row = MakeSensorsViewRow(sensors, 3);
        QCOMPARE(row.cells.at(4), state);
        // The mask leaves just the two class bits; the slot number 3 and the other flags in
        // itemData are not compared here.
        QCOMPARE(row.itemData & 0x1800u, classBits);
        // Each of the three narrowing filters is tried, so a sensor that slips into a second class
        // fails the test as well as one missing from its own.
        for (int other = 1; other <= 3; ++other) {
            QCOMPARE(PassesSensorsFilter(sensors, 3, other), other == filter);
        }
        QVERIFY(PassesSensorsFilter(sensors, 3, kSensorsFilterAll));
    }

    // The flags combine: 0x4000 marks a stopped measurement and 0x6000 a controller that is not
    // ready. Columns count from 0: number, name, component, reading, state.
    void coloursOfTheRules_data() {
        QTest::addColumn<int>("filter");
        QTest::addColumn<uint32_t>("itemData");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("text");        // RGB, -1 = the list's own
        QTest::addColumn<int>("background");  // RGB, -1 = the list's own
        QTest::newRow("alarm") << 0 << 0x0800u << 1 << 0xFFFFFF << 0xFF0000;
        // 0x4800 is an alarm on a stopped controller. The old alarm no longer paints the row, and
        // the next case shows its state text in grey.
        QTest::newRow("alarm, stopped") << 0 << 0x4800u << 1 << -1 << -1;
        QTest::newRow("alarm, stopped, state") << 0 << 0x4800u << 4 << int(kGreyRgb) << -1;
        QTest::newRow("new") << 0 << 0x1000u << 2 << 0x000000 << 0xC8C8C8;
        QTest::newRow("new, stopped, state") << 0 << 0x5000u << 4 << int(kGreyRgb) << -1;
        // Even the number column turns grey here, whereas a mere stop greys the reading and the
        // state.
        QTest::newRow("not ready") << 0 << 0x6000u << 0 << int(kGreyRgb) << -1;
        QTest::newRow("no name") << 0 << 0x0100u << 1 << int(kGreyRgb) << -1;
        QTest::newRow("no name, other column") << 0 << 0x0100u << 2 << -1 << -1;
        QTest::newRow("stopped reading") << 0 << 0x4000u << 3 << int(kGreyRgb) << -1;
        // Under a filter the rows shown share a class, so the alarm colour moves from the
        // background to the text of the reading and state columns.
        QTest::newRow("filtered alarm reading") << 1 << 0x0800u << 3 << 0xDC0000 << -1;
        QTest::newRow("filtered alarm state") << 2 << 0x0800u << 4 << 0xDC0000 << -1;
        QTest::newRow("filtered stopped state") << 2 << 0x4800u << 4 << int(kGreyRgb) << -1;
        QTest::newRow("filtered new state") << 3 << 0x1000u << 4 << 0x000000 << -1;
        // 0x0C00 joins the alarm with a missing reading; grey wins over red, as there is no value
        // to stress.
        QTest::newRow("filtered no reading") << 2 << 0x0C00u << 3 << int(kGreyRgb) << -1;
        QTest::newRow("filtered id") << 2 << 0x0800u << 0 << -1 << -1;
    }
    void coloursOfTheRules() {
        QFETCH(int, filter);
        QFETCH(uint32_t, itemData);
        QFETCH(int, column);
        QFETCH(int, text);
        QFETCH(int, background);
        // The colour rules need nothing but itemData, so the row has no cells.
        ReportRow row;
        row.itemData = itemData;
        const ReportCellColours colours = SensorsViewColours(filter, row, column);
        // rgb() carries the alpha in its top byte; the mask removes it. A masked value cannot be
        // negative, which leaves -1 free to mean "not set".
        QCOMPARE(colours.text ? int(colours.text->rgb() & 0xFFFFFF) : -1, text);
        QCOMPARE(colours.background ? int(colours.background->rgb() & 0xFFFFFF) : -1, background);
    }

    void theFiltersKeepTheirClasses() {
        SensorsViewContentWindow* content = Open(5);
        SensorsViewFilterCombo* filter = content->FilterCombo();
        QCOMPARE(filter->count(), 4);
        QCOMPARE(filter->itemText(1), QStringLiteral("с превыш. порогов"));
        // Of the five sensors only slot 5, reading 50, is over a threshold.
        filter->setCurrentIndex(1);
        QCOMPARE(FirstColumn(Model(content)), QStringList({"06"}));
        // Filtered colours: the alarm reading in red, no background.
        QCOMPARE(Colour(Model(content), 0, 3, Qt::ForegroundRole), QColor(220, 0, 0));
        QVERIFY(!Colour(Model(content), 0, 3, Qt::BackgroundRole));
        filter->setCurrentIndex(2);
        QCOMPARE(FirstColumn(Model(content)), QStringList({"03"}));
        filter->setCurrentIndex(3);
        QCOMPARE(FirstColumn(Model(content)), QStringList({"05"}));
        filter->setCurrentIndex(0);
        QCOMPARE(FirstColumn(Model(content)), QStringList({"01", "03", "05", "06", "65"}));
        // Unfiltered, the classes show as backgrounds again: row 1 is the faulty sensor 03 in red,
        // row 2 the passive 05 in grey.
        QCOMPARE(Colour(Model(content), 1, 0, Qt::BackgroundRole), QColor(255, 0, 0));
        QCOMPARE(Colour(Model(content), 2, 0, Qt::BackgroundRole), QColor(200, 200, 200));

        // On the compact model the faults are bits 6 and 7.
        content->SwitchController(6);
        QCOMPARE(filter->currentIndex(), 0);
        // Overflow and short circuit both count as faults, so both sensors of controller 6 stay.
        filter->setCurrentIndex(2);
        QCOMPARE(FirstColumn(Model(content)), QStringList({"01", "02"}));
        // Sensor 02 has the 0x1000 bit in its itemData and still must not appear here.
        filter->setCurrentIndex(3);
        QCOMPARE(Model(content).rowCount(), 0);
    }

    void aLostLinkGreysTheListAndShowsTheRedBanner() {
        SensorsViewContentWindow* content = Open(5);
        // A filter other than the first is chosen beforehand; otherwise the return to index 0
        // checked below would prove nothing.
        content->FilterCombo()->setCurrentIndex(2);
        station->Controller(5).Faults().silent = true;
        // Silence alone changes nothing at once: the engine has to poll and give up on the
        // controller before its snapshot stops being ready.
        QVERIFY(
            station->RunUntil([&] { return !station->engine.Snapshot(5).IsControllerReady(); }));
        // The engine's notification is a posted message; it has to be delivered before the window
        // can react.
        test::PlantStation::Deliver();
        // 4044 went back to "все" and rebuilt.
        QCOMPARE(content->FilterCombo()->currentIndex(), 0);
        const ReportListModel& model = Model(content);
        // The sensors stay listed with their last values; only the state texts are emptied, since
        // nothing current is known.
        QCOMPARE(model.rowCount(), 5);
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(Cells(model, row).at(4), QString());
            for (int column = 0; column < 5; ++column) {
                QCOMPARE(Colour(model, row, column, Qt::ForegroundRole), QColor(128, 128, 128));
                QVERIFY(!Colour(model, row, column, Qt::BackgroundRole));
            }
        }
        QVERIFY(content->BannerShown());
        QCOMPARE(content->BannerText(),
                 QStringLiteral("Нет соединения с контроллером. Отображаются последние "
                                "полученные значения."));
        QCOMPARE(content->BannerColour(), QColor(200, 0, 0));
        // The indicator stands for a running measurement, so the banner replaces it.
        QCOMPARE(content->Indicator(), nullptr);
        // The banner pushes the list down by 54 px, from 48 to 102.
        QCOMPARE(content->List()->geometry().top(), 102);
    }

    void stoppedMeasurementShowsTheGreyBanner() {
        SensorsViewContentWindow* content = Open(5);
        QCOMPARE(content->List()->geometry().top(), 48);
        // Changed on the simulated device, so the view can learn of it only through the engine's
        // polling.
        station->Controller(5).State().running = false;
        QVERIFY(
            station->RunUntil([&] { return !station->engine.Snapshot(5).IsMeasurementRunning(); }));
        // The wait above ends when the engine knows of the stop; the extra run gives the view time
        // to be notified and refreshed.
        station->RunFor(6000);
        QVERIFY(content->BannerShown());
        QCOMPARE(
            content->BannerText(),
            QStringLiteral("Измерения остановлены. Отображаются последние полученные значения."));
        QCOMPARE(content->BannerColour(), QColor(96, 96, 96));
        QCOMPARE(content->Indicator(), nullptr);
        QCOMPARE(content->List()->geometry().top(), 102);
        // The state column stays, "активный" goes with the running measurement.
        QCOMPARE(Cells(Model(content), 0).at(4), QString());
        // Unlike after a lost link, a fault text survives the stop, so the state column must not
        // be cleared as a whole.
        QCOMPARE(Cells(Model(content), 1).at(4), QStringLiteral("датчик неисправен"));
    }

    void theLayoutFollowsTheFormulas() {
        SensorsViewContentWindow* content = Open(5);
        // 1200 wide: the column follows the window, 12 px each side; the names and the states
        // share the 176 px beyond the default size.
        QCOMPARE(content->List()->geometry(), QRect(12, 48, 1176, 700 - 42 - 48));
        // The filter and the button end at the list's right edge, x = 1188: 1053 + 135 and 1063 +
        // 125.
        QCOMPARE(content->FilterCombo()->geometry().topLeft(), QPoint(1188 - 135, 22));
        QCOMPARE(content->SaveButton()->geometry(), QRect(1063, 664, 125, 24));
        QCOMPARE(content->Indicator()->geometry(), QRect(12, 24, 8, 18));
        // Column widths are set on the timer and not by the resize itself, so OnTimer() has to run
        // before they are checked.
        content->OnTimer();
        // The extra width is 1200 - 1024 = 176, and the name column gets half of it, 88.
        QCOMPARE(content->List()->columnWidth(1), 220 + 88);
        content->resize(1024, 700);  // the default size: the widths as designed
        QCOMPARE(content->List()->geometry(), QRect(12, 48, 1000, 700 - 42 - 48));
        content->OnTimer();
        QCOMPARE(content->List()->columnWidth(1), 220);
        content->resize(700, 500);
        QCOMPARE(content->List()->geometry(), QRect(12, 48, 676, 500 - 42 - 48));
        // 560 - 24 would give 536, under the minimum of 600. The list keeps 600 and so runs past
        // the right edge of the window, to x = 612.
        content->resize(560, 500);  // the column keeps 600 px, 12 px from the left at least
        QCOMPARE(content->List()->geometry(), QRect(12, 48, 600, 500 - 42 - 48));
        // The last column fills the list's client width on the timer.
        content->OnTimer();
        // The last column takes whatever the fixed columns leave, measured on the client width, so
        // the frame and a scroll bar do not count.
        QCOMPARE(content->List()->columnWidth(4),
                 content->List()->ClientWidth() - SensorsViewListWindow::kFixedColumnsWidth);
    }

    void anUpdateInPlaceSetsOnlyTheChangedCells() {
        SensorsViewContentWindow* content = Open(5);
        // The spies are attached after Open(), so the first filling of the list is not counted.
        QSignalSpy changed(&content->List()->Model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&content->List()->Model(), &QAbstractItemModel::modelReset);
        // Nothing changes on the plant: data notifications change no cell.
        station->RunFor(12000);
        QCOMPARE(changed.count(), 0);
        // Sensor 01 reads 7 now.
        SimSensorScript script = station->Controller(5).State().sensors[0].script;
        script.base = 7;
        station->Controller(5).SetSensorScript(0, script);
        QVERIFY(station->RunUntil(
            [&] { return Cells(Model(content), 0).at(3) == QStringLiteral("7.000  мг/м3"); }));
        // One signal whose top left and bottom right are the same index means that a single cell,
        // the reading of row 0, was touched.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), Model(content).index(0, 3));
        QCOMPARE(changed[0][1].toModelIndex(), Model(content).index(0, 3));
        // A model reset would make an attached view drop its selection and current item, so an
        // update in place must avoid it.
        QCOMPARE(reset.count(), 0);
    }

    // The whole list, its flags and its banner come from one copy of the controller taken
    // under one lock, whichever notification asks for the refresh.
    void aRefreshTakesOneSnapshotOfItsController() {
        // The returned pointer is not needed: the open window itself is what reacts to the
        // notifications.
        Open(5);
        for (uint32_t id : {NOTIFY_CONTROLLER_DATA, NOTIFY_SENSOR_TABLE, NOTIFY_CONTROLLER_STATE}) {
            // Opening the view and the previous round took snapshots too, so the count starts
            // afresh for each notification.
            station->stepped->snapshotsTaken.clear();
            station->engine.Notifications().Notify(id, 0, 5);
            test::PlantStation::Deliver();
            // One entry shows that no other controller was read; the next line checks that this
            // one was read once.
            QCOMPARE(int(station->stepped->snapshotsTaken.size()), 1);
            QCOMPARE(station->stepped->snapshotsTaken[5], 1);
        }
    }

    void aControllerWithoutSensors() {
        SensorsViewContentWindow* content = Open(7);
        // The controller is connected and measuring, so an empty list is no reason for a banner,
        // but there is nothing to save.
        QCOMPARE(Model(content).rowCount(), 0);
        QVERIFY(!content->BannerShown());
        QVERIFY(!content->SaveButton()->isEnabled());
    }

    void theExportSplitsReadingAndUnits() {
        test::ScopedRecordingPrompts prompts;
        const QString path = QString::fromStdString((station->dir / "m.csv").string());
        // One answer for each of the two clicks below. Both name the same file, so the second
        // export has to replace the first.
        prompts.prompts.saveFileAnswers = {path, path};
        SensorsViewContentWindow* content = Open(5);
        QTest::mouseClick(content->SaveButton(), Qt::LeftButton);
        // The suggested name carries the controller address padded to three digits.
        QCOMPARE(prompts.prompts.saveFileQuestions.at(0).start,
                 QStringLiteral("measurements-005.csv"));
        // The cell "5.000  мг/м3" becomes two fields, "5,000" and "мг/м3". The decimal comma does
        // not clash because fields are split by semicolons. A reading of "н/д" leaves the unit
        // field empty.
        QCOMPARE(test::ReadFile(station->dir / "m.csv"),
                 CsvBytes({"Адрес;Название;Компонент;Показания;Ед.изм.;Состояние",
                           "01;CO-1;CO;5,000;мг/м3;активный",
                           "03;<не установлено>;CO;н/д;;датчик неисправен",
                           "05;H2S;H2S;н/д;;пассивный", "06;Hot;CO;50,00;мг/м3;превышен порог 1",
                           "65;Last;CO;5,000;мг/м3;активный"}));
        // Under a filter only its rows.
        content->FilterCombo()->setCurrentIndex(1);
        QTest::mouseClick(content->SaveButton(), Qt::LeftButton);
        // The whole file is compared, so rows left over from the longer first export would show up
        // here.
        QCOMPARE(test::ReadFile(station->dir / "m.csv"),
                 CsvBytes({"Адрес;Название;Компонент;Показания;Ед.изм.;Состояние",
                           "06;Hot;CO;50,00;мг/м3;превышен порог 1"}));
        QVERIFY(prompts.prompts.messages.empty());
    }

    void notificationsOfOtherControllersAreIgnored() {
        SensorsViewContentWindow* content = Open(5);
        // The filter serves as the probe: a state notification for the shown controller sets it
        // back to 0, so an untouched 1 means the message was ignored.
        content->FilterCombo()->setCurrentIndex(1);
        // Posted straight to the window and not through the engine, so the window's own check of
        // the address is what is tested.
        PostWindowMessage(content->Handle(), NOTIFY_CONTROLLER_STATE, 1, 6);
        test::PlantStation::Deliver();
        QCOMPARE(content->FilterCombo()->currentIndex(), 1);
        // The same message with the view's own address must take effect, which shows that the
        // first one was dropped for its address alone.
        PostWindowMessage(content->Handle(), NOTIFY_CONTROLLER_STATE, 1, 5);
        test::PlantStation::Deliver();
        QCOMPARE(content->FilterCombo()->currentIndex(), 0);
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::SensorsViewTest)
#include "sensors_view_test.moc"
