// The sensors panel window (refreshes on notifications, paging on its timer, closing on any
// key) and its settings dialog.
#include "ui/sensors/sensors_panel_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "engine/engine.h"
#include "engine/notification_ids.h"
#include "support/fake_sensor_source.h"
#include "support/recording_prompts.h"
#include "support/temp_dir.h"
#include "ui/platform/control_id.h"
#include "ui/sensors/sensor_box_source.h"
#include "ui/sensors/sensors_panel_settings_dlg.h"
#include "ui/window_messages.h"

namespace tavrin {
namespace {

// Stands in for the monitor window: records what the panel posts to it.
class Owner : public PostedMessageWindow<QObject> {
public:
    std::vector<uint32_t> messages;

protected:
    void OnPostedMessage(uint32_t id, uintptr_t, intptr_t) override { messages.push_back(id); }
};

constexpr QSize kScreen(1280, 800);

}  // namespace

class SensorsPanelWindowTest : public QObject {
    Q_OBJECT

private:
    // The test moves this clock by hand and calls OnTimer() itself, so the paging checks do not
    // depend on real time.
    FakeClock clock_;
    Owner owner_;
    // Not owned: Open() gives the source away to the panel and keeps this pointer for changing
    // sensors afterwards. Use it only while the panel from the latest Open() is alive.
    test::FakeSensorSource* source_ = nullptr;

    // A panel over 13 sensors of controller 1 and 2 of controller 2, 3 x 2 boxes a page.
    std::unique_ptr<SensorsPanelWindow> Open(PanelSettings settings = {}, bool canShow = true) {
        // The 13 + 2 sensors fill pages of 6, 6 and 3 boxes. The last page mixes controllers: box
        // 0 is sensor index 12 of controller 1, boxes 1 and 2 are indexes 0 and 1 of controller 2.
        // Several tests rely on this layout.
        auto source = std::make_unique<test::FakeSensorSource>();
        source->canShow = canShow;
        source->Add(1, 13);
        source->Add(2, 2);
        // Must come before the move below, which leaves the local pointer empty.
        source_ = source.get();
        auto panel = std::make_unique<SensorsPanelWindow>(owner_.Handle(), settings,
                                                          std::move(source), clock_, kScreen);
        panel->show();
        QCoreApplication::processEvents();
        return panel;
    }
    // The address travels as the last message parameter. Events are processed before returning, so
    // the caller can check the panel's reaction straight away.
    void Notify(SensorsPanelWindow& panel, uint32_t id, uintptr_t wParam, uint8_t address) {
        panel.PostToSelf(id, wParam, address);
        QCoreApplication::processEvents();
    }
    // Samples the top edge of a box, one pixel in from its left corner, where the state colour
    // shows. The geometry is taken from page 0 whatever page is shown, so the result means
    // something only while page 0 is on screen.
    QRgb BoxTop(const SensorsPanelWindow& panel, int box) {
        const BoxRect& r = panel.PanelPages()[0][static_cast<size_t>(box)].geometry.box;
        return panel.Image().pixel(r.left + 1, r.top);
    }

private slots:
    // Qt Test runs this before each test function. One fixture object serves them all, so messages
    // and clock time left by the previous test have to be reset here.
    void init() {
        owner_.messages.clear();
        clock_.SetTick(1000);
    }

    void opensOnTheFirstPageDrawn() {
        auto panel = Open();
        QCOMPARE(panel->size(), kScreen);
        QCOMPARE(panel->Image().size(), kScreen);
        QCOMPARE(panel->PanelPages().size(), size_t(3));
        QCOMPARE(panel->CurrentPage(), 0);
        QCOMPARE(BoxTop(*panel, 0), SensorsPanelRenderer::kNormalLight);
        QVERIFY(owner_.messages.empty());
    }

    void timerTurnsThePagesEverySwitchPeriod() {
        PanelSettings settings;
        settings.switchPeriod = 5;
        auto panel = Open(settings);
        // The period is in seconds and the clock in milliseconds: 4800 is short of 5 x 1000, and
        // the further 200 reaches it exactly, which is already enough to turn the page.
        clock_.Advance(4800);
        panel->OnTimer();
        QCOMPARE(panel->CurrentPage(), 0);
        clock_.Advance(200);
        panel->OnTimer();
        QCOMPARE(panel->CurrentPage(), 1);
        // Page 1's first box is sensor 07 of controller 1, drawn in its cell.
        const SensorBoxAssignment& first = panel->PanelPages()[1][0];
        // Indexes count from zero: page 0 takes 0 to 5, so page 1 starts at 6.
        QCOMPARE(first.index, 6);
        QCOMPARE(panel->Image().pixel(first.geometry.box.left + 1, first.geometry.box.top),
                 SensorsPanelRenderer::kNormalLight);
    }

    void anAlarmComesFirstAndIsDrawnRed() {
        auto panel = Open();
        // Changing the source alone is not what is tested; the panel is expected to react to the
        // notification that follows.
        source_->Sensor(2, 1).status = 0x24;  // threshold 2 on the last page
        Notify(*panel, NOTIFY_CONTROLLER_DATA, 0, 2);
        // The panel jumps from page 0 straight to the page of the alarm, without waiting for the
        // timer.
        QCOMPARE(panel->CurrentPage(), 2);
        const SensorBoxAssignment& box = panel->PanelPages()[2][2];
        QCOMPARE(box.state, QString("превышен порог 2"));
        QCOMPARE(panel->Image().pixel(box.geometry.box.left + 1, box.geometry.box.top),
                 SensorsPanelRenderer::kAlarmLight);
        // Screen readers are told what the shown page holds, a line per box.
        const QStringList told = panel->accessibleDescription().split(u'\n');
        // Page 2 holds the three boxes left over from 15 sensors, hence three lines.
        QCOMPARE(told.size(), qsizetype(3));
        QCOMPARE(told[2], box.name + u' ' + box.reading + u' ' + box.state);
        // A page with an alarm is held however long the switch period has run.
        clock_.Advance(60000);
        panel->OnTimer();
        QCOMPARE(panel->CurrentPage(), 2);
    }

    void lostLinkRefreshesOnlyThatController() {
        auto panel = Open();
        source_->controllers[1].ready = false;
        // The 0 goes with a lost link; the test below sends 1 for a link coming up.
        Notify(*panel, NOTIFY_CONTROLLER_STATE, 0, 1);
        QCOMPARE(panel->PanelPages()[0][0].state, QString("нет соединения"));
        QCOMPARE(BoxTop(*panel, 0), SensorsPanelRenderer::kAlarmLight);
        // Box 1 of the last page belongs to controller 2 although box 0 beside it belongs to
        // controller 1, so the refresh has to go by controller and not by page.
        QCOMPARE(panel->PanelPages()[2][1].alarm, 0);  // controller 2 untouched
    }

    void sensorTableChangeRebuildsThePages() {
        auto panel = Open();
        // These steps bring the panel to its last page, so that the rebuild below removes the page
        // being shown.
        clock_.Advance(10000);
        panel->OnTimer();
        panel->OnTimer();
        clock_.Advance(5000);
        panel->OnTimer();
        QCOMPARE(panel->CurrentPage(), 2);
        // Leaves indexes 0 to 4 of controller 1. With controller 2 emptied as well, five boxes fit
        // on one page and current page 2 no longer exists, so the panel must fall back to page 0.
        for (int i = 5; i < 13; ++i) {
            source_->controllers[1].sensors.erase(i);
        }
        source_->controllers[2].sensors.clear();
        // Names controller 1 only, yet the boxes of controller 2 must go too: 5 + 2 would still
        // need two pages. A table change therefore rebuilds the whole set.
        Notify(*panel, NOTIFY_SENSOR_TABLE, 0, 1);
        QCOMPARE(panel->PanelPages().size(), size_t(1));
        QCOMPARE(panel->CurrentPage(), 0);
        // A link coming up brings the sensors read meanwhile.
        source_->Add(3, 4);
        Notify(*panel, NOTIFY_CONTROLLER_STATE, 1, 3);
        QCOMPARE(panel->PanelPages().size(), size_t(2));
        // Notifications for controllers without boxes change nothing.
        Notify(*panel, NOTIFY_CONTROLLER_DATA, 0, 99);
        QCOMPARE(panel->PanelPages().size(), size_t(2));
    }

    void anyKeyAsksTheOwnerOnce() {
        auto panel = Open();
        // Two keys arrive before the owner's message is processed; the second must not post
        // another request.
        QTest::keyClick(panel.get(), Qt::Key_Space);
        QTest::keyClick(panel.get(), Qt::Key_F11);
        QCoreApplication::processEvents();
        // A second round gives a late duplicate the chance to arrive before the list is compared.
        QCoreApplication::processEvents();
        QCOMPARE(owner_.messages, (std::vector<uint32_t>{MSG_SENSORS_PANEL_CLOSED}));
        QVERIFY(panel->IsClosing());
    }

    void closesAtOnceWithoutPolling() {
        auto panel = Open({}, false);
        QCoreApplication::processEvents();
        QCOMPARE(owner_.messages, (std::vector<uint32_t>{MSG_SENSORS_PANEL_CLOSED}));
        // The panel gave up before drawing, so no image was ever created.
        QVERIFY(panel->Image().isNull());
    }

    void engineSourceFollowsTheConnectionList() {
        NullWindowPoster poster;
        Engine engine(poster);
        Settings settings;
        // Address 5 stands before 2 on purpose: the order checked below is that of the list, not
        // of the addresses.
        settings.connections = {{5, "", "", 0, 502}, {2, "", "", 0, 502}};
        settings.comPort = 999;  // no such port: the list is built, polling does not start
        engine.Start(settings);
        ControllerData data;
        data.ApplyModel(*FindModelProperties(kModel8));
        data.measurementRunning = 1;
        // Slots 1 and 2 stay empty between the two sensors, so the second box must carry index 3
        // and not 1.
        for (int slot : {0, 3}) {
            data.sensors[static_cast<size_t>(slot)] = test::FakeSensor::EmptyRecord();
            data.sensorStatus[static_cast<size_t>(slot)] = 0x24;
            data.sensorValue[static_cast<size_t>(slot)] = 2.0f;
        }
        engine.Events().OnControllerImage(5, true, true, true, data);  // as the poll thread would

        EngineSensorBoxSource source(engine, settings);
        QVERIFY(!source.CanShow());  // polling does not run
        QCOMPARE(source.ControllerOrder(), (std::vector<uint8_t>{5, 2}));
        const Pages pages = BuildPages(source, BuildPanelGeometry(1280, 800, 0), true);
        QCOMPARE(pages.size(), size_t(1));
        QCOMPARE(pages[0].size(), size_t(2));  // controller 2 was never read: no boxes
        QCOMPARE(pages[0][1].index, 3);
        QCOMPARE(pages[0][1].state, QString("превышен порог 2"));
        QCOMPARE(pages[0][1].reading, QString("2.000 "));
        QVERIFY(source.Snapshot(5).IsCompactModel());
        // The record has no name, so the box shows the sensor number, slot 3 counted from one.
        QCOMPARE(pages[0][1].name, QString("04"));
    }

    // The rule behind the rows: skip leading blanks, take an optional sign and the digits up to
    // the first other character, then clamp to 1..300. No leading digits gives 1.
    void periodParsing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("period");
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-3" << 1;
        QTest::newRow("too long") << "500" << 300;
        QTest::newRow("not a number") << "abc" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("blanks, sign and a tail") << "  +12 сек" << 12;
        QTest::newRow("digits after a letter") << "x5" << 1;
        // Too big for a 64-bit integer, so the parser has to saturate; wrapping round could give
        // any period.
        QTest::newRow("huge") << "99999999999999999999" << 300;
        QTest::newRow("huge negative") << "-99999999999999999999" << 1;
        QTest::newRow("upper bound") << "300" << 300;
    }
    void periodParsing() {
        QFETCH(QString, typed);
        QTEST(SensorsPanelSettingsDlg::ParsePeriod(typed), "period");
    }

    void settingsDialogStoresWhatWasTyped() {
        test::TempDir dir;
        // Captures the prompts, so that the end of the test can show that correcting bad input
        // raised no message.
        test::ScopedRecordingPrompts prompts;
        Settings settings;
        settings.filePath = dir / "TavrinMonitorSettings.ini";
        settings.panelConfig = 2;
        settings.switchPeriod = 7;
        SensorsPanelSettingsDlg dialog(settings);
        auto* config = FindControl<QComboBox>(&dialog, SensorsPanelSettingsDlg::IDC_CONFIG);
        auto* period = FindControl<QLineEdit>(&dialog, SensorsPanelSettingsDlg::IDC_SWITCH_PERIOD);
        auto* alert =
            FindControl<QLineEdit>(&dialog, SensorsPanelSettingsDlg::IDC_ALERT_SWITCH_PERIOD);
        auto* tlv = FindControl<QCheckBox>(&dialog, SensorsPanelSettingsDlg::IDC_SHOW_TLV);
        // The lookups may yield null, so they are checked before the first use.
        QVERIFY(config && period && alert && tlv);
        QCOMPARE(config->count(), 8);
        QCOMPARE(config->itemText(7), QString("8 x 8"));
        QCOMPARE(config->currentIndex(), 2);
        QCOMPARE(period->text(), QString("7"));
        // The alert period and the check box were not set above, so these two checks show the
        // defaults of Settings.
        QCOMPARE(alert->text(), QString("1"));
        QVERIFY(tlv->isChecked());

        // Nothing changed: nothing written.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!std::filesystem::exists(settings.filePath));

        // Each field gets a value that differs from the stored one: 500 is clamped to 300, "abc"
        // becomes 1 and the cleared box becomes 0, giving {7, 300, 1, 0} below.
        config->setCurrentIndex(7);
        period->setText("500");
        alert->setText("abc");
        tlv->setChecked(false);
        dialog.accept();
        // Read back into a fresh object to prove what reached the file; the caller's settings are
        // then compared with it, since accept() has to update both.
        Settings again;
        again.LoadSettingsFrom(settings.filePath);
        QCOMPARE(again.Panel(), (PanelSettings{7, 300, 1, 0}));
        QCOMPARE(settings.Panel(), again.Panel());
        QVERIFY(prompts.prompts.messages.empty());
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::SensorsPanelWindowTest)
#include "sensors_panel_window_test.moc"
