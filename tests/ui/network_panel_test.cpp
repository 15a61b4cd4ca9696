// The network view's layout and its controller panel: states, indicators, buttons, the
// clock, and the commands that open the controller's dialogs.
#include <cstdio>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "engine/notification_ids.h"
#include "support/image_probe.h"
#include "support/network_station.h"
#include "ui/draw/indicator_wnd.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/frame/controller_selector_window.h"
#include "ui/frame/monitor_view_window.h"
#include "ui/network/network_layout.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_view_content_window.h"
#include "ui/network/network_view_controller_window.h"
#include "ui/network/network_view_int_relays_window.h"
#include "ui/network/network_view_relays_window.h"
#include "ui/network/network_view_sensors_window.h"
#include "ui/platform/registry_poster.h"
#include "ui/view_contents.h"
#include "ui/window_messages.h"

namespace tavrin {
namespace {

// Controller 5 is the one under test, and kAddress + 1 serves where a second controller is needed.
// Since uint8_t + int gives int, that sum needs a cast wherever the exact type matters.
constexpr uint8_t kAddress = 5;

// The three flags are independent and not one enumerated state, because a stopping measurement is
// expected to be green and blinking at once. All three false is what the tests expect from a lamp
// with nothing to report.
struct LampState {
    bool red, green, blink;
};

// Takes a copy of the flags, so the result stays usable after the panel has dropped its lamps. The
// pointer must not be null, and without a link the panel returns null lamps, so check for a link
// first.
LampState Lamp(const TIndicatorWnd* lamp) {
    return {lamp->Red(), lamp->Green(), lamp->Blink()};
}

// QWidget::grab renders the widget even when it was never shown, so most tests here need no
// show(). The conversion to RGB32 makes the pixels opaque, which lets them be compared exactly
// with plain colours.
QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts exact matches, so the blended edge pixels of smoothed text are left out. QImage::copy
// fills whatever lies outside the image with zero pixels, which are black here, so keep the area
// inside the image when black is counted.
int CountIn(const QImage& image, const QRect& area, const QColor& colour) {
    return test::CountPixels(image.copy(area), colour);
}

// Triggers the menu item of a command, wherever it sits in the menu.
void Choose(QMenu& menu, int command) {
    // FindMenuCommand returns null for a command the menu lacks. The check below then leaves this
    // helper alone, not the calling test, which goes on to its own comparisons.
    QAction* action = FindMenuCommand(menu, command);
    QVERIFY2(action != nullptr, qPrintable(QString::number(command)));
    // Submenu items are triggered through their own menu, which reports to the top one.
    action->trigger();
    // The panel runs a command once the menu has returned.
    QCoreApplication::processEvents();
}

}  // namespace

// Most tests fill the controller's image in a NetworkStation, build a panel on it and compare what
// the panel shows. The model must be ready before the panel is built, because the constructor
// already reads it. Later changes to the image become visible through Deliver, which sends the
// notification the panel listens to. The station is declared ahead of the windows, so the windows
// are destroyed first.
class NetworkPanelTest : public QObject {
    Q_OBJECT

private slots:
    // EdgeRect takes left, top, right and bottom, not sizes: 12, 24, 788, 104 is 776 wide and 80
    // high. The fixed heights add up to 24 + 80 + 16 + 16 + 12 = 148. The sensors table gets two
    // thirds of the rest, 2 * (600 - 148) / 3 = 301, and the lower tables get the remaining 151.
    void contentLayoutFollowsTheFormulas_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QRect>("controller");
        QTest::addColumn<QRect>("sensors");
        QTest::addColumn<QRect>("relays");
        QTest::addColumn<QRect>("intRelays");
        // 800 wide: b = 776, x = 12; the relays table keeps its 530 pixels, built-in 234.
        // e = (1200 - 296) / 3 = 301, c = 600 - 301 - 148 = 151.
        QTest::newRow("800") << 800 << 600 << EdgeRect(12, 24, 788, 104)
                             << EdgeRect(12, 120, 788, 421) << EdgeRect(12, 437, 542, 588)
                             << EdgeRect(554, 437, 788, 588);
        // 1024 wide: b = 1000, x = 12; relays 748, built-in 240.
        // e = (1400 - 296) / 3 = 368, c = 700 - 368 - 148 = 184.
        QTest::newRow("1024") << 1024 << 700 << EdgeRect(12, 24, 1012, 104)
                              << EdgeRect(12, 120, 1012, 488) << EdgeRect(12, 504, 760, 688)
                              << EdgeRect(772, 504, 1012, 688);
        // 1920 wide: the tables follow the window, b = 1896; the built-in relays keep 240.
        QTest::newRow("1920") << 1920 << 700 << EdgeRect(12, 24, 1908, 104)
                              << EdgeRect(12, 120, 1908, 488) << EdgeRect(12, 504, 1656, 688)
                              << EdgeRect(1668, 504, 1908, 688);
        // Too small: the tables keep their 80-pixel minimum heights.
        QTest::newRow("small") << 500 << 200 << EdgeRect(12, 24, 612, 104)
                               << EdgeRect(12, 120, 612, 200) << EdgeRect(12, 216, 542, 296)
                               << EdgeRect(554, 216, 612, 296);
    }
    // Runs on plain numbers without any window, so a failure here points at the formulas and not
    // at the widgets. In the "small" row the right edge stays at 612 although the window is 500
    // wide: the layout overruns a window that is too narrow instead of shrinking with it.
    void contentLayoutFollowsTheFormulas() {
        QFETCH(int, width);
        QFETCH(int, height);
        const NetworkContentLayout layout = ComputeNetworkContentLayout(width, height);
        QTEST(layout.controller, "controller");
        QTEST(layout.sensors, "sensors");
        QTEST(layout.relays, "relays");
        QTEST(layout.intRelays, "intRelays");
        // The extra width is what goes beyond the 1000 pixels that a 1024-wide window leaves
        // between its margins. It is 1920 - 24 - 1000 = 896 for the widest row, and 0 for the
        // others, where the difference is zero or negative.
        QCOMPARE(layout.extraWidth, std::max(width - 24 - 1000, 0));
    }

    // The expected rectangles are relative to the panel itself, not to the view around it, so they
    // start at 0 and end at 776 and 80.
    void controllerPanelLayoutFollowsTheFormulas() {
        // The panel of an 800-wide view: 776 x 80; l = min(317, 250) = 250, l2 = 125.
        const ControllerPanelLayout layout = ComputeControllerPanelLayout(776, 80);
        // The text band is 20 pixels high around y = 52, the middle of the body, which reaches
        // from 24 to 80. The framed body is drawn from y = 24 as well, as the test without a link
        // checks.
        QCOMPARE(layout.noLinkText, EdgeRect(0, 42, 776, 62));
        QCOMPARE(layout.version, EdgeRect(676, 4, 776, 18));
        QCOMPARE(layout.measurementText, EdgeRect(30, 30, 256, 48));
        // The lamp starts at 268, the same left edge as the network button below it, and the board
        // text follows after a gap of 12.
        QCOMPARE(layout.boardIndicator, EdgeRect(268, 27, 280, 51));
        QCOMPARE(layout.boardText, EdgeRect(292, 30, 518, 48));
        // The measure button is l = 250 wide from x = 6. The two menu buttons are l2 = 125 wide
        // with gaps of 12: 256 + 12 = 268 to 393, then 393 + 12 = 405 to 530. Both panel widths
        // tried here agree with l = (width - 142) / 2, capped at 250: 776 gives 317 and so 250,
        // 542 gives 200.
        QCOMPARE(layout.measureButton, EdgeRect(6, 56, 256, 80));
        QCOMPARE(layout.networkButton, EdgeRect(268, 56, 393, 80));
        QCOMPARE(layout.settingsButton, EdgeRect(405, 56, 530, 80));
        QCOMPARE(layout.time, EdgeRect(676, 59, 776, 80));
        // A narrow panel shrinks l below 250.
        QCOMPARE(ComputeControllerPanelLayout(542, 80).measureButton, EdgeRect(6, 56, 206, 80));
    }

    // The state column holds plain numbers, 2 for stopped, 3 for running and 4 for stopping, so
    // renumbering the panel's states means changing these rows too.
    void panelStatesDriveIndicatorsAndButtons_data() {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("stopping");
        QTest::addColumn<bool>("activeSensor");
        QTest::addColumn<bool>("board");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<bool>("networkEnabled");
        QTest::addColumn<QString>("lamp");  // measurement: red green blink as "rgb" / "-"
        QTest::addColumn<QString>("boardLamp");
        // With no active sensor there is nothing to measure, so the start button is disabled and
        // its lamp stays unlit. The network may still be changed, because no measurement is
        // running.
        QTest::newRow("stopped, every sensor passive") << true << false << false << false << false
                                                       << 2 << "Запустить" << false << true << "---"
                                                       << "---";
        // An active sensor makes starting possible and turns the measurement lamp red. The board
        // is connected here, yet its lamp stays unlit: the board is judged while measuring, not
        // while stopped.
        QTest::newRow("stopped, an active sensor")
            << true << false << false << true << true << 2 << "Запустить" << true << true << "r--"
            << "---";
        // While running the button stops the measurement, and the network button is disabled until
        // that has happened.
        QTest::newRow("running, board connected")
            << true << true << false << true << true << 3 << "Остановить" << true << false << "-g-"
            << "-g-";
        // The need for an active sensor applies to starting. A running measurement can still be
        // stopped when every sensor is passive, so the button stays enabled. A missing board shows
        // red now that the controller measures.
        QTest::newRow("running, every sensor passive, no board")
            << true << true << false << false << false << 3 << "Остановить" << true << false
            << "-g-"
            << "r--";
        // Running and stopping are both set: the stopping flag wins over the running one for the
        // state. The button keeps its stop text but is disabled, so the request cannot be sent
        // twice, and the lamp blinks green.
        QTest::newRow("stopping") << true << true << true << true << true << 4 << "Остановить"
                                  << false << false << "-gb"
                                  << "-g-";
    }
    void panelStatesDriveIndicatorsAndButtons() {
        QFETCH(bool, ready);
        QFETCH(bool, running);
        QFETCH(bool, stopping);
        QFETCH(bool, activeSensor);
        QFETCH(bool, board);
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.imageReady = ready;
        c.image.measurementRunning = running;
        c.image.measurementStopping = stopping;
        c.image.displayBoardConnected = board;
        // Slot 0 is the one sensor in the table, so its passive flag alone decides between "an
        // active sensor" and "every sensor passive".
        c.image.sensors[0] = test::Sensor("CO");
        if (!activeSensor) {
            c.image.sensors[0].flags |= kSensorPassive;
        }
        // No notification is delivered in this test. What is compared below is what the
        // constructor took from the image, so the fields above have to be set first.
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        QTEST(panel.State(), "state");
        // The getters return null when the panel has no controls. This check ends the test before
        // the lines below would follow such a pointer.
        QVERIFY(panel.MeasureButton() && panel.NetworkButton() && panel.SettingsButton());
        QTEST(panel.MeasureButton()->text(), "buttonText");
        QTEST(panel.MeasureButton()->isEnabled(), "buttonEnabled");
        QTEST(panel.NetworkButton()->isEnabled(), "networkEnabled");
        // A greyed button says what would make it available; an enabled one says nothing.
        QCOMPARE(panel.NetworkButton()->toolTip(),
                 panel.NetworkButton()->isEnabled()
                     ? QString()
                     : QStringLiteral("Остановите измерения, чтобы изменить сеть"));
        // The wording of this hint is left open. What is checked is that a disabled measure button
        // has one and an enabled button has none.
        QCOMPARE(panel.MeasureButton()->toolTip().isEmpty(), panel.MeasureButton()->isEnabled());
        QVERIFY(panel.SettingsButton()->isEnabled());
        // Packs the flags into one string with a fixed place for each letter, so green and
        // blinking gives "-gb" and a mismatch can be read directly in the test output.
        auto code = [](LampState s) {
            return QString("%1%2%3").arg(s.red ? "r" : "-", s.green ? "g" : "-",
                                         s.blink ? "b" : "-");
        };
        QTEST(code(Lamp(panel.MeasurementIndicator())), "lamp");
        QTEST(code(Lamp(panel.BoardIndicator())), "boardLamp");
    }

    // A controller that answers but does not measure says so on its tab, whole; one without
    // a link is not marked (its views say that), and the mark goes when measuring resumes.
    void aStoppedControllerSaysSoOnItsTab() {
        test::NetworkStation station;
        station.engine.Add(1).image.measurementRunning = 1;
        station.engine.Add(2).image.measurementRunning = 0;
        // For the third controller the missing link decides, so the measurement flag is left as
        // Add set it.
        station.engine.Add(3).linkUp = 0;
        QWidget view;
        view.resize(1000, 600);
        ControllerSelectorWindow tabs(&view, 0);
        QCOMPARE(tabs.tabText(0), QStringLiteral("Контроллер 1"));
        QCOMPARE(tabs.tabText(1), QStringLiteral("Контроллер 2: измерения остановлены"));
        QCOMPARE(tabs.tabText(2), QStringLiteral("Контроллер 3"));
        // The tab has to be strictly wider than its text, because the tab's own margins need room
        // as well. A tab that is too narrow would cut the text.
        QVERIFY(tabs.tabRect(1).width() > tabs.fontMetrics().horizontalAdvance(tabs.tabText(1)));
        // The new flag is picked up by the direct call below, without a notification. The mark is
        // taken off the same tab, and the tab bar is not rebuilt.
        station.engine.Of(2).image.measurementRunning = 1;
        tabs.RefreshMeasurementMarks();
        QCOMPARE(tabs.tabText(1), QStringLiteral("Контроллер 2"));
    }

    // Unlike the test where the link is lost later, the controller is without a link from the
    // start, so the panel must not create controls in its constructor.
    void withoutLinkThePanelShowsTheRedFrameAndNoControls() {
        test::NetworkStation station;
        station.engine.Add(kAddress).linkUp = 0;
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        QCOMPARE(panel.State(), int(NetworkViewControllerWindow::kNoLink));
        QVERIFY(!panel.MeasureButton() && !panel.NetworkButton() && !panel.SettingsButton());
        QVERIFY(!panel.MeasurementIndicator() && !panel.BoardIndicator());
        const QImage image = Grab(panel);
        const QColor red(200, 0, 0);
        // The one-pixel frame around the body, and the red bold text in the middle.
        QCOMPARE(image.pixelColor(0, 50), red);
        // Pixel 775, 79 is the last one of a 776 x 80 image and lies in the bottom right corner of
        // the frame. The pixel at 400, 24 lies on its top edge, below the strip that holds the
        // version.
        QCOMPARE(image.pixelColor(775, 79), red);
        QCOMPARE(image.pixelColor(400, 24), red);
        QVERIFY(CountIn(image, panel.Layout().noLinkText, red) > 20);
        // A controller outside the Engine's list is no link either.
        NetworkViewControllerWindow unknown(nullptr, QRect(0, 0, 776, 80), 77);
        QCOMPARE(unknown.State(), int(NetworkViewControllerWindow::kNoLink));
    }

    // One panel lives through the whole test, and each step starts from the state the previous one
    // left behind, so the steps cannot be reordered. Buttons and lamps are fetched anew for each
    // check, because losing the link discards them.
    void notificationsFollowTheController() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.sensors[0] = test::Sensor("CO");
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        // This fixes the starting point: a controller fresh from Add has a link and is stopped,
        // and an active sensor makes the start button available.
        QVERIFY(panel.MeasureButton()->isEnabled());

        // The only active sensor goes passive: 4047 disables "Запустить", the lamp goes grey.
        c.image.sensors[0].flags |= kSensorPassive;
        // Writing to the image alone does not reach the panel. The notification makes it read the
        // sensor flags again.
        station.engine.Deliver(NOTIFY_SENSOR_TABLE, kAddress);
        QVERIFY(!panel.MeasureButton()->isEnabled());
        QVERIFY(!panel.MeasurementIndicator()->Red());

        // Another controller's notification is not ours.
        c.linkUp = 0;
        // The link is already down in the image, so a refresh at this moment would show kNoLink.
        // That the panel still says kStopped proves it ignored the notification for the other
        // address.
        station.engine.Deliver(NOTIFY_CONTROLLER_STATE, kAddress + 1, 0);
        QCOMPARE(panel.State(), int(NetworkViewControllerWindow::kStopped));
        // Link lost: the controls go.
        station.engine.Deliver(NOTIFY_CONTROLLER_STATE, kAddress, 0);
        QCOMPARE(panel.State(), int(NetworkViewControllerWindow::kNoLink));
        QVERIFY(!panel.MeasureButton());
        // Back, running: 4045 on a changed state refreshes the whole panel.
        c.linkUp = 1;
        // The flags are set before the notification, so that the panel goes from no link straight
        // to running in one step. The data notification is enough for this, without a separate one
        // for the link.
        c.image.measurementRunning = 1;
        c.image.displayBoardConnected = 1;
        station.engine.Deliver(NOTIFY_CONTROLLER_DATA, kAddress);
        QCOMPARE(panel.State(), int(NetworkViewControllerWindow::kRunning));
        QVERIFY(panel.BoardIndicator()->Green());
        // The board goes away while running: 4045 with an unchanged state turns its lamp red.
        c.image.displayBoardConnected = 0;
        station.engine.Deliver(NOTIFY_CONTROLLER_DATA, kAddress);
        QVERIFY(panel.BoardIndicator()->Red() && !panel.BoardIndicator()->Green());
    }

    // The limit is inclusive and the same on both sides: 60 seconds off is still accepted, 61 is
    // not. The rows stand on either side of that edge.
    void theClockTurnsRedBeyondSixtySeconds_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("red");
        QTest::newRow("in step") << 0 << false;
        QTest::newRow("60 s behind") << -60 << false;
        QTest::newRow("60 s ahead") << 60 << false;
        QTest::newRow("61 s behind") << -61 << true;
        QTest::newRow("61 s ahead") << 61 << true;
    }
    void theClockTurnsRedBeyondSixtySeconds() {
        QFETCH(int, offset);
        QFETCH(bool, red);
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        // Read 10 s ago with the given offset; the shown clock has advanced since.
        c.image.hostTimeAtRead = station.clock.Now() - 10;
        // The shown time is the controller's time at the read plus what has passed on the host
        // since. With an offset of -61 the controller read now - 71, ten seconds have passed, and
        // the panel shows now - 61.
        c.image.controllerTime = c.image.hostTimeAtRead + offset;
        // The panel gets the station's clock as its last argument, so the panel and the
        // comparisons below take their time from the same source, not from the system.
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress, station.clock);
        int64_t shown = 0;
        QVERIFY(panel.ShownClock(shown));
        QCOMPARE(shown, station.clock.Now() + offset);
        const QImage image = Grab(panel);
        // This red, 220, differs from the 200 of the frame without a link, so a count of it cannot
        // pick up the frame.
        const QColor offColour(220, 0, 0);
        const int redDate = CountIn(image, panel.Layout().date, offColour);
        const int redTime = CountIn(image, panel.Layout().time, offColour);
        // Two checks are needed, because date and time must change colour together. If just one of
        // them were red while none should be, the first comparison would still pass and the second
        // would fail.
        QCOMPARE(redDate > 0 && redTime > 0, red);
        QCOMPARE(redDate == 0 && redTime == 0, !red);
        // Black text is drawn in either case: the clock is there.
        QVERIFY(CountIn(image, panel.Layout().time, red ? offColour : QColor(Qt::black)) > 0);
    }

    void theClockShowsTheControllersTimeWithoutZoneConversion() {
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        c.image.hostTimeAtRead = station.clock.Now();
        // Host and controller times are deliberately far apart, which shows that the clock starts
        // from the controller's own value. The host's time contributes the seconds since the read
        // and nothing else.
        c.image.controllerTime = 1700000000;  // 2023-11-14 22:13:20 UTC
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress, station.clock);
        // The clock is advanced in milliseconds, while the shown time counts seconds: 5000 gives
        // 1700000000 + 5.
        station.clock.Advance(5000);
        int64_t shown = 0;
        QVERIFY(panel.ShownClock(shown));
        QCOMPARE(shown, int64_t{1700000005});
        // Without a clock (never read) nothing is drawn there.
        ControllerExternals& other = station.engine.Add(kAddress + 1);
        // A controller that was never connected has no time to start from. ShownClock reports this
        // by returning false, so its output value must not be used then.
        other.everConnected = 0;
        NetworkViewControllerWindow none(nullptr, QRect(0, 0, 776, 80), kAddress + 1);
        QVERIFY(!none.ShownClock(shown));
    }

    void eachControllersVersionFitsItsArea() {
        // The view serves every controller in turn: a longer version than the one shown
        // before must not run out of its area.
        test::NetworkStation station;
        // The firmware text is a fixed array, so snprintf limits the copy to its size and always
        // ends it with a zero. The "%s" format keeps a percent sign in a version from being read
        // as a format.
        const auto addWithVersion = [&](uint8_t address, const char* version) {
            ControllerExternals& c = station.engine.Add(address);
            std::snprintf(c.image.firmwareText.data(), c.image.firmwareText.size(), "%s",
                          version);
        };
        addWithVersion(kAddress, "2.3 demo");
        addWithVersion(kAddress + 1, "3.1 compact 2024");
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        // The order matters: short, long, short again, so that the text area is checked after
        // growing and after shrinking. The casts are there because a braced list in a range-for
        // needs elements of one type.
        for (const uint8_t address : {kAddress, uint8_t(kAddress + 1), kAddress}) {
            panel.SetController(address);
            // The image is dropped. The grab is there to make the panel paint itself for this
            // address before its text rectangle is read.
            Grab(panel);
            QVERIFY2(panel.Layout().version.contains(panel.VersionTextRect()),
                     qPrintable(QString::number(address)));
        }
    }

    // Both controllers exist before the panel is built, and SetController then switches one panel
    // between them. The compact model offers relays and single sensors as separate commands, where
    // the other has one command for all devices.
    void theNetworkMenuFollowsTheModel() {
        test::NetworkStation station;
        station.engine.Add(kAddress);
        station.engine.Add(kAddress + 1).image.recordFormat68 = 1;  // compact model
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        // The reference is kept across SetController below, so the panel must refill this same
        // menu object. A menu created anew for each controller would leave the reference dangling.
        QMenu& menu = panel.NetworkButton()->Menu();
        QVERIFY(FindMenuCommand(menu, ID_ADD_DEVICES)->text() == "Добавить устройства");
        QVERIFY(!FindMenuCommand(menu, ID_ADD_SENSOR));
        panel.SetController(kAddress + 1);
        QVERIFY(FindMenuCommand(menu, ID_ADD_DEVICES)->text() == "Добавить реле");
        QVERIFY(FindMenuCommand(menu, ID_ADD_SENSOR)->text() == "Добавить датчик");
        QVERIFY(FindMenuCommand(menu, ID_NEW_NETWORK)->text() == "Новая сеть реле");
        QCOMPARE(FindMenuCommand(panel.SettingsButton()->Menu(), ID_SET_TIME)->text(),
                 QString("Коррекция времени"));
    }

    void everyPanelCommandOpensItsDialogForTheController_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("dialog");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("fromSettings");
        // Takes the dialog as its enum, so a wrong value does not compile, and stores it as int to
        // match the column. Rows use the network menu unless the last argument says settings.
        auto row = [](const char* name, int command, NetworkDialog dialog, int mode,
                      bool fromSettings = false) {
            QTest::newRow(name) << command << int(dialog) << mode << fromSettings;
        };
        row("time", ID_SET_TIME, NetworkDialog::SetTime, 0, true);
        row("journals", ID_CLEAR_JOURNALS, NetworkDialog::ClearJournal, 0, true);
        row("password", ID_SET_PASSWORD, NetworkDialog::SetPassword, 0, true);
        row("diagnostics", ID_DIAGNOSTICS, NetworkDialog::Diagnostics, 0);
        // Five commands share the ClearLists dialog and differ in the mode alone, which is why the
        // mode is compared as well as the dialog.
        row("links", ID_CLEAR_LINKS, NetworkDialog::ClearLists, kClearListsLinks);
        row("passive", ID_CLEAR_PASSIVE, NetworkDialog::ClearLists, kClearListsPassive);
        row("all", ID_CLEAR_ALL, NetworkDialog::ClearLists, kClearListsAll);
        row("sensors", ID_CLEAR_SENSORS, NetworkDialog::ClearLists, kClearListsSensors);
        row("relays", ID_CLEAR_RELAYS, NetworkDialog::ClearLists, kClearListsRelays);
        row("reset", ID_RESET_RELAYS, NetworkDialog::ResetRelays, 0);
    }
    void everyPanelCommandOpensItsDialogForTheController() {
        QFETCH(int, command);
        QFETCH(bool, fromSettings);
        test::NetworkStation station;
        station.engine.Add(kAddress);
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        Choose(fromSettings ? panel.SettingsButton()->Menu() : panel.NetworkButton()->Menu(),
               command);
        // The station records the requests, so no real dialog opens here. A count of exactly one
        // also shows that a choice in the menu is not handled twice.
        QCOMPARE(station.dialogs.opened.size(), size_t(1));
        QTEST(int(station.dialogs.opened[0].dialog), "dialog");
        QTEST(station.dialogs.opened[0].mode, "mode");
        QCOMPARE(station.dialogs.opened[0].address, kAddress);
    }

    // The link drops while a dialog opened from one of the panel's buttons is open: the
    // buttons and their menus go, but never while the click or the menu that opened the
    // dialog is still running.
    void theLinkDropsWhileAPanelDialogIsOpen_data() {
        QTest::addColumn<int>("button");  // control id of the button
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("dialog");
        // The measure button has no menu, so its own control id stands in both columns and the
        // command is not looked up in any menu.
        QTest::newRow("measurement") << int(ID_MEASURE_CONTROL) << int(ID_MEASURE_CONTROL)
                                     << int(NetworkDialog::MeasureControl);
        // The rows cover the menus of the model that Add creates by default. ID_ADD_SENSOR is
        // absent because that menu does not contain it; it belongs to the compact model.
        const struct {
            const char* name;
            int button;
            int command;
            NetworkDialog dialog;
        } menuRows[] = {
            {"time", ID_SETTINGS_MENU, ID_SET_TIME, NetworkDialog::SetTime},
            {"journals", ID_SETTINGS_MENU, ID_CLEAR_JOURNALS, NetworkDialog::ClearJournal},
            {"password", ID_SETTINGS_MENU, ID_SET_PASSWORD, NetworkDialog::SetPassword},
            {"diagnostics", ID_NETWORK_MENU, ID_DIAGNOSTICS, NetworkDialog::Diagnostics},
            {"new network", ID_NETWORK_MENU, ID_NEW_NETWORK, NetworkDialog::CreateNetwork},
            {"add devices", ID_NETWORK_MENU, ID_ADD_DEVICES, NetworkDialog::UpdateNetwork},
            {"links", ID_NETWORK_MENU, ID_CLEAR_LINKS, NetworkDialog::ClearLists},
            {"passive", ID_NETWORK_MENU, ID_CLEAR_PASSIVE, NetworkDialog::ClearLists},
            {"all", ID_NETWORK_MENU, ID_CLEAR_ALL, NetworkDialog::ClearLists},
            {"sensors", ID_NETWORK_MENU, ID_CLEAR_SENSORS, NetworkDialog::ClearLists},
            {"relays", ID_NETWORK_MENU, ID_CLEAR_RELAYS, NetworkDialog::ClearLists},
            {"reset", ID_NETWORK_MENU, ID_RESET_RELAYS, NetworkDialog::ResetRelays},
        };
        for (const auto& row : menuRows) {
            QTest::newRow(row.name) << row.button << row.command << int(row.dialog);
        }
    }
    void theLinkDropsWhileAPanelDialogIsOpen() {
        QFETCH(int, button);
        QFETCH(int, command);
        test::NetworkStation station;
        ControllerExternals& c = station.engine.Add(kAddress);
        // An active sensor is needed for the measurement row: without one the measure button is
        // disabled, and the check on the sender would fail.
        c.image.sensors[0] = test::Sensor("CO");
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        // The panel has to be on screen, because isVisible() near the end is true only for a
        // widget whose parents are shown too.
        panel.show();

        // Every dialog of the panel is a modal window here; the link drops while it is open.
        std::vector<NetworkDialog> shown;
        // Replaces the openers for all values from 0 up to RelaySettings. A dialog added to the
        // enum after RelaySettings would keep its previous opener, so the bound must then move.
        for (int d = 0; d <= static_cast<int>(NetworkDialog::RelaySettings); ++d) {
            NetworkDialogOpenerFor(static_cast<NetworkDialog>(d)) =
                [&](QWidget* parent, NetworkDialogRequest& request) {
                    shown.push_back(request.dialog);
                    QDialog dialog(parent);
                    // The callback is set up before exec(), because exec() blocks in its own event
                    // loop until the dialog closes. The link drops and the panel hears of it
                    // before reject(), so the panel loses its controls while the command that
                    // opened the dialog is still on the stack.
                    test::WhenModal<QDialog>([&](QDialog* open) {
                        c.linkUp = 0;
                        station.engine.Deliver(NOTIFY_CONTROLLER_STATE, kAddress, 0);
                        open->reject();
                        return true;
                    });
                    return dialog.exec();
                };
        }

        ViewButton* sender = button == ID_MEASURE_CONTROL ? panel.MeasureButton()
                             : button == ID_NETWORK_MENU  ? panel.NetworkButton()
                                                          : panel.SettingsButton();
        QVERIFY(sender != nullptr && sender->isEnabled());
        // QPointer turns null by itself when the button is deleted, so it can be asked later,
        // where a plain pointer would dangle.
        const QPointer<ViewButton> alive(sender);
        if (auto* dropDown = qobject_cast<ViewDropDownButton*>(sender)) {
            QAction* action = FindMenuCommand(dropDown->Menu(), command);
            QVERIFY(action != nullptr);
            // Triggered directly and not through Choose, which would process events before
            // returning. The check below needs the moment right after the handler, before the
            // delayed command and the deletion have had a turn.
            action->trigger();
        } else {
            sender->click();
        }
        // The button (and its menu) outlived its own handler.
        QVERIFY(!alive.isNull());
        // The command runs from the event loop after the handler has returned, so this waits for
        // it. The whole dialog, including the loss of the link, takes place inside this wait.
        QTRY_COMPARE(shown.size(), size_t(1));
        QTEST(int(shown[0]), "dialog");
        QCOMPARE(panel.State(), int(NetworkViewControllerWindow::kNoLink));
        QVERIFY(!panel.MeasureButton() && !panel.NetworkButton() && !panel.SettingsButton());
        // The panel forgets its buttons at once but deletes them later, so the getters above are
        // already null while the old button may still exist. This waits until it is really gone
        // and not merely hidden.
        QTRY_VERIFY(alive.isNull());

        // The link comes back with fresh controls that work.
        c.linkUp = 1;
        station.engine.Deliver(NOTIFY_CONTROLLER_STATE, kAddress, 1);
        QCOMPARE(panel.State(), int(NetworkViewControllerWindow::kStopped));
        // Qt does not show a child that is created after its parent became visible, so the new
        // buttons must be shown explicitly. Checking the pointer alone would miss that.
        QVERIFY(panel.SettingsButton() != nullptr && panel.SettingsButton()->isVisible());
        Choose(panel.SettingsButton()->Menu(), ID_SET_TIME);
        // The replaced opener is still in place, so this second dialog drops the link again. That
        // is why the test stops here and does not use the buttons any further.
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[1], NetworkDialog::SetTime);
    }

    void theMeasureButtonAndTheCompactMenuOpenTheirDialogs() {
        test::NetworkStation station;
        // The compact format brings the command for adding a sensor into the menu. The active
        // sensor below enables the measure button, as click() does nothing on a disabled one.
        station.engine.Add(kAddress).image.recordFormat68 = 1;
        station.engine.Of(kAddress).image.sensors[0] = test::Sensor("CO");
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        panel.MeasureButton()->click();
        // The click also delays its command until the handler has returned. Processing events here
        // puts the measurement dialog in front of the sensor dialog in the recorded order.
        QCoreApplication::processEvents();
        Choose(panel.NetworkButton()->Menu(), ID_ADD_SENSOR);
        QCOMPARE(station.dialogs.opened.size(), size_t(2));
        QCOMPARE(station.dialogs.opened[0].dialog, NetworkDialog::MeasureControl);
        QCOMPARE(station.dialogs.opened[1].dialog, NetworkDialog::SensorEnterInsert);
        QCOMPARE(station.dialogs.opened[1].address, kAddress);
    }

    void aNewNetworkExploresWithTheSavedSensorsAfterConfirmation() {
        test::NetworkStation station;
        // Slot 3 is used with empty slots around it, to show that the records keep their places
        // and are not packed together.
        station.engine.Add(kAddress).image.sensors[3] = test::Sensor("H2S", "S0000777");
        NetworkViewControllerWindow panel(nullptr, QRect(0, 0, 776, 80), kAddress);
        auto& opened = station.dialogs.opened;

        // Cancelled: no exploration.
        panel.OnCommand(ID_NEW_NETWORK);
        // The station's default answer is not an acceptance, so the confirmation is the one dialog
        // recorded and no exploration follows it.
        QCOMPARE(opened.size(), size_t(1));
        QCOMPARE(opened[0].dialog, NetworkDialog::CreateNetwork);
        QVERIFY(opened[0].keepLinks);  // offered ticked

        // Confirmed keeping the links: mode 1 with the 64 records as they were.
        station.dialogs.answer = QDialog::Accepted;
        opened.clear();
        panel.OnCommand(ID_NEW_NETWORK);
        QCOMPARE(opened.size(), size_t(2));
        QCOMPARE(opened[1].dialog, NetworkDialog::ExploreNetwork);
        QCOMPARE(opened[1].mode, int(kExploreNewKeepingLinks));
        QCOMPARE(opened[1].savedRecords.size(), size_t(64));
        // The serial is compared with an explicit length of 8, the full length of the text, so no
        // terminating zero is relied on.
        QCOMPARE(std::string(opened[1].savedRecords[3].serial, 8), std::string("S0000777"));
        QVERIFY(opened[1].savedRecords[4].IsEmpty());

        // Confirmed without the links: mode 0.
        station.dialogs.keepLinksAnswer = false;
        opened.clear();
        panel.OnCommand(ID_NEW_NETWORK);
        // The answer is still Accepted from the step before; just the tick for keeping the links
        // has changed, and with it the mode.
        QCOMPARE(opened[1].mode, int(kExploreNew));

        // Adding devices: the update question, then mode 2 without saved records.
        opened.clear();
        panel.OnCommand(ID_ADD_DEVICES);
        // Again two dialogs, the question and then the exploration. Adding devices does not
        // replace the network, so there is nothing to restore and the list of records is empty,
        // not 64 blank ones.
        QCOMPARE(opened.size(), size_t(2));
        QCOMPARE(opened[0].dialog, NetworkDialog::UpdateNetwork);
        QCOMPARE(opened[1].mode, int(kExploreAdd));
        QVERIFY(opened[1].savedRecords.empty());
    }

    void theViewHasTabsOnlyForSeveralControllersAndSwitchesInPlace() {
        test::NetworkStation station;
        station.engine.Add(kAddress);
        RegisterViewContents();
        // This index is shared by the whole process, so it is set here and not left to what ran
        // before.
        SelectedControllerIndex() = 0;
        QWidget host;
        host.resize(800, 600);
        {
            // The inner scope destroys this shell before the second one is built on the same host,
            // so the two never share it.
            ControllerViewShell view(&host, ViewContentFactory(kViewNetwork));
            QVERIFY(view.Selector() == nullptr);
            auto* content = qobject_cast<NetworkViewContentWindow*>(view.Content());
            QVERIFY(content != nullptr);
            QCOMPARE(content->geometry(), QRect(0, 0, 800, 600));
            QCOMPARE(content->ControllerPanel()->geometry(), EdgeRect(12, 24, 788, 104));
            QCOMPARE(content->IntRelaysPanel()->geometry(), EdgeRect(554, 437, 788, 588));
        }
        station.engine.Add(9).linkUp = 0;
        // The host grows by 27 pixels, the height of the tab strip, so that the content below it
        // keeps its 800 x 600.
        host.resize(800, 627);
        ControllerViewShell view(&host, ViewContentFactory(kViewNetwork));
        QVERIFY(view.Selector() != nullptr);
        auto* content = qobject_cast<NetworkViewContentWindow*>(view.Content());
        QCOMPARE(content->geometry(), QRect(0, 27, 800, 600));
        QCOMPARE(content->Address(), kAddress);
        NetworkViewControllerWindow* panel = content->ControllerPanel();
        view.Selector()->setCurrentIndex(1);
        // The switch may need the event loop, so this waits for the new address before the panels
        // are compared.
        QTRY_COMPARE(content->Address(), uint8_t{9});
        QCOMPARE(panel, content->ControllerPanel());  // the same windows, reloaded
        QCOMPARE(panel->State(), int(NetworkViewControllerWindow::kNoLink));
        QCOMPARE(content->SensorsPanel()->Address(), uint8_t{9});
        QCOMPARE(content->RelaysPanel()->Address(), uint8_t{9});
        // The factories are process-wide, so they are emptied again and the registration does not
        // outlast this test. On a failed check above, the function returns early and these lines
        // are not reached.
        ViewContentFactory(kViewNetwork) = nullptr;
        ViewContentFactory(kViewReadings) = nullptr;
    }
};

}  // namespace tavrin

// Supplies main() with a QApplication, which the widgets need. Since the Q_OBJECT class is
// declared in this .cpp, its generated moc code must be included after it.
QTEST_MAIN(tavrin::NetworkPanelTest)
#include "network_panel_test.moc"
