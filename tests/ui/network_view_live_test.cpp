// The network view against the Engine polling a simulated plant: the view shows the plant,
// its tables change in place while polling, and a command runs its dialog through to the
// controller. With TAVRIN_SCREENSHOTS set to a directory, pictures of the view for both
// controller models are saved there.
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "support/plant_station.h"
#include "support/recording_prompts.h"
#include "support/when_modal.h"
#include "ui/dialogs/measure_control_dlg.h"
#include "ui/draw/indicator_wnd.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/dialogs/network_dialogs.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_sensors_list_window.h"
#include "ui/network/network_view_content_window.h"
#include "ui/network/network_view_controller_window.h"
#include "ui/network/network_view_int_relays_window.h"
#include "ui/network/network_view_relays_window.h"
#include "ui/network/network_view_sensors_window.h"

namespace tavrin {
namespace {

// Script for the simulated plant that both tests start from. Controller 1 is running, controller 2
// starts with running=0 so that the second test has something to switch on. The rows are picked to
// give distinct table cells: relay1=1 is expected as "001", relay2=i3 as "i03", lower=1 as a "< "
// prefix, passive=1 as its own state text. noise=0 keeps the readings constant, which the check
// for no changes during polling relies on.
const char* const kPlant = R"(
controller address=1 model=64 firmware=0x10003 firmware-text="1.03" password=1234 history=0 display=1
sensor slot=0 cas=630-08-0 name=CO-1 base=5 noise=0 relay1=1 sound=1
sensor slot=1 cas=7783-06-4 name=H2S base=1 noise=0 relay2=i3
sensor slot=2 cas=7782-44-7 name=O2 base=20.9 noise=0 lower=1
sensor slot=3 cas=630-08-0 name=Spare passive=1
sensor slot=63 cas=630-08-0 name=Last base=5 noise=0
relay number=1 name=Fan
relay number=2 name=Siren condition=faulty
relay number=247 name=Last
controller address=2 model=8 firmware=0x10004 firmware-text="2.04" password=1234 history=0 running=0
sensor slot=0 cas=630-08-0 name=CO base=4 noise=0
sensor slot=1 cas=7783-06-4 name=H2S passive=1
relay number=3 name=Pump
)";

// Collects one column from top to bottom, so a single comparison covers row count, order and text.
// value() gives an empty string for a missing cell, which shows up as a mismatch rather than an
// assertion; an empty model gives an empty list.
QStringList Column(const ReportListModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.RowCount(); ++row) {
        texts << model.Row(row).cells.value(column);
    }
    return texts;
}

// Does nothing while the variable is unset or empty, so an ordinary run writes no files.
void SaveShot(QWidget& view, const QString& name) {
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOTS");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        view.grab().save(dir + "/" + name);
    }
}

}  // namespace

// Each test builds its own station, so a fault set or a controller started in one cannot leak into
// the other.
class NetworkViewLiveTest : public QObject {
    Q_OBJECT

private slots:
    void theViewShowsThePlantAndUpdatesInPlace() {
        test::PlantStation station(kPlant);
        station.Start();
        // Both controllers must be ready, not just the one shown first: the switch to controller 2
        // below is checked at once, with no polling in between.
        QVERIFY(station.RunUntil([&] {
            return station.engine.Snapshot(1).IsControllerReady() &&
                   station.engine.Snapshot(2).IsControllerReady();
        }));
        QWidget host;
        host.resize(1100, 700);
        // Declared after its parent, so it is destroyed first and detaches itself; in the reverse
        // order the host would try to delete an object on the stack.
        NetworkViewContentWindow view(&host, 1, station.clock);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        NetworkViewControllerWindow* panel = view.ControllerPanel();
        QCOMPARE(panel->State(), int(NetworkViewControllerWindow::kRunning));
        QCOMPARE(panel->MeasureButton()->text(), QString("Остановить"));
        QVERIFY(panel->BoardIndicator()->Green());
        // This reference and the two below are taken once and read again after SetController(2),
        // so the lists have to keep the same model objects when the controller changes.
        const ReportListModel& sensors = view.SensorsPanel()->List()->Model();
        QCOMPARE(Column(sensors, 0), QStringList({"01", "02", "03", "04", "65"}));
        QCOMPARE(sensors.Row(0).cells.at(8), QString("001"));
        QCOMPARE(sensors.Row(1).cells.at(9), QString("i03"));
        QVERIFY(sensors.Row(2).cells.at(6).startsWith("< "));
        QCOMPARE(Column(sensors, 12),
                 QStringList({"активный", "активный", "активный", "пассивный", "активный"}));
        const ReportListModel& relays = view.RelaysPanel()->List()->Model();
        QCOMPARE(Column(relays, 0), QStringList({"001", "002", "247"}));
        QCOMPARE(relays.Row(1).cells.at(2), QString("реле неисправно"));
        const ReportListModel& builtIn = view.IntRelaysPanel()->List()->Model();
        QCOMPARE(builtIn.RowCount(), 15);  // 16 built-in relays: i02..i16
        SaveShot(host, "network-view-64.png");

        // Polling goes on: no table is rebuilt, the changed state is redrawn in place.
        QSignalSpy sensorResets(&sensors, &QAbstractItemModel::modelReset);
        // The spies are created after the first fill, so only later resets and changes are
        // counted.
        QSignalSpy relayResets(&relays, &QAbstractItemModel::modelReset);
        QSignalSpy sensorChanges(&sensors, &QAbstractItemModel::dataChanged);
        station.RunFor(12000);
        QCOMPARE(sensorChanges.count(), 0);
        // Slot 1 is also row 1 here, because slots 0 to 3 are filled without a gap.
        station.Controller(1).SetSensorCondition(1, SimCondition::kFaulty);
        station.Controller(1).Refresh();
        QVERIFY(station.RunUntil(
            [&] { return sensors.Row(1).cells.at(12) == QString("датчик неисправен"); }, 20000));
        QCOMPARE(sensorResets.count(), 0);
        QCOMPARE(relayResets.count(), 0);
        QVERIFY(sensorChanges.count() >= 1);
        // Argument 0 of dataChanged is the top left index; row 1 means the update began at the
        // faulty sensor and no other row was touched first.
        for (const QList<QVariant>& change : sensorChanges) {
            QCOMPARE(change[0].toModelIndex().row(), 1);
        }

        // The compact controller: stopped, its own menu and its 17 built-in relays.
        view.SetController(2);
        QCOMPARE(panel->State(), int(NetworkViewControllerWindow::kStopped));
        QVERIFY(panel->MeasureButton()->isEnabled());
        QVERIFY(FindMenuCommand(panel->NetworkButton()->Menu(), ID_ADD_SENSOR));
        QCOMPARE(Column(sensors, 0), QStringList({"01", "02"}));
        QCOMPARE(Column(relays, 0), QStringList({"003"}));
        // One row fewer than the 17 relays, just as 16 gave 15 above.
        QCOMPARE(builtIn.RowCount(), 16);
        SaveShot(host, "network-view-8.png");
    }

    void theMeasureButtonRunsItsDialogThroughToTheController() {
        test::ScopedRecordingPrompts prompts;
        test::PlantStation station(kPlant);
        // Must come before the click, which relies on the installed openers to bring up the
        // dialog.
        InstallNetworkDialogOpeners();
        station.Start();
        QVERIFY(station.RunUntil([&] { return station.engine.Snapshot(2).IsControllerReady(); }));
        QWidget host;
        host.resize(800, 600);
        NetworkViewContentWindow view(&host, 2, station.clock);
        NetworkViewControllerWindow* panel = view.ControllerPanel();
        QCOMPARE(panel->State(), int(NetworkViewControllerWindow::kStopped));

        // The dialog is confirmed; the station polls while it waits for the outcome.
        QTimer poll;
        // A zero interval fires whenever the event loop is idle, including a dialog's nested loop,
        // so the plant keeps answering while the test itself is waiting.
        connect(&poll, &QTimer::timeout, [&] { station.Tick(); });
        poll.start(0);
        bool shown = false;
        // Registered before the click so that it is in place when the dialog appears. A dialog for
        // another address leaves shown false and fails the wait below.
        test::WhenModal<MeasureControlDlg>([&](MeasureControlDlg* dialog) {
            shown = dialog->Address() == 2;
            dialog->accept();
            return true;
        });
        panel->MeasureButton()->click();
        QTRY_VERIFY(shown);
        // From here RunUntil alone drives the station.
        poll.stop();
        QVERIFY(station.RunUntil(
            [&] { return panel->State() == NetworkViewControllerWindow::kRunning; }, 20000));
        QCOMPARE(panel->MeasureButton()->text(), QString("Остановить"));
        // Asks the simulated controller itself, so the test does not pass on the panel's display
        // alone.
        QVERIFY(station.Controller(2).State().running);
    }
};

}  // namespace tavrin

// Supplies main() with the application object that widgets need and runs the private slots. The
// .moc include is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tavrin::NetworkViewLiveTest)
#include "network_view_live_test.moc"
