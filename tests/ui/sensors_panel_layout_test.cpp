// The sensors panel's grid and box geometry, its pages, box refresh and paging.
#include <QTest>

#include "support/fake_sensor_source.h"
#include "ui/sensors/sensors_panel_geometry.h"
#include "ui/sensors/sensors_panel_pages.h"
#include "ui/sensors/sensors_panel_paging.h"

// Checks the panel from its grid arithmetic up to the page on show. Grid and box rectangles are
// compared with pixels worked out by hand; the same cells then go with a fake source into
// BuildPages, and the refresh functions renew the texts and alarm flags of the boxes. The paging
// tests need no source: MakePages supplies bare pages and Shown passes in explicit ticks, so
// nothing waits for real time. PanelPaging carries its page and timing from step to step, so ticks
// must be listed in time order. Each test builds its own objects and can run alone.
Q_DECLARE_METATYPE(tavrin::BoxRect)

namespace tavrin {
namespace {

// Pages of the given sizes, with alarms on the listed pages.
Pages MakePages(std::vector<int> sizes, std::vector<int> alarmPages = {}) {
    Pages pages;
    for (int size : sizes) {
        // Makes a page of that many default boxes; the paging tests need only their number and
        // alarm flags.
        pages.emplace_back(static_cast<size_t>(size));
    }
    for (int page : alarmPages) {
        // One alarmed box is enough to make its page an alarm page. The page number must exist and
        // the page must not be empty, because back() on an empty page is undefined.
        pages[static_cast<size_t>(page)].back().alarm = 1;
    }
    return pages;
}

// The pages the paging shows at the given ticks, one step each.
std::vector<int> Shown(PanelPaging& paging, const Pages& pages, std::vector<uint32_t> ticks) {
    std::vector<int> shown;
    for (uint32_t now : ticks) {
        // The result of Step is dropped here; tests that care whether the page changed call Step
        // themselves.
        paging.Step(pages, now);
        shown.push_back(paging.CurrentPage());
    }
    return shown;
}

}  // namespace

class SensorsPanelLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void gridOfTheLargestConfigurationOnAFullHdScreen() {
        const PanelGrid grid = ComputePanelGrid(1920, 1080, 7);
        QCOMPARE(grid.boxWidth, 200);
        QCOMPARE(grid.boxHeight, 100);
        // The vertical space decides: (1080 - 8 * 100) / 9 = 31 is less than (1920 - 8 * 200) / 9
        // = 35, and both are under the cap of 100 / 2 = 50.
        QCOMPARE(grid.gap, 31);
        // The grid is centred: 1920 - 8 * 200 - 7 * 31 leaves 103, and half of it rounded down is
        // 51. Vertically 63 is left, which gives 31.
        QCOMPARE(grid.x0, 51);
        QCOMPARE(grid.y0, 31);

        const auto cells = BuildPanelGeometry(1920, 1080, 7);
        QCOMPARE(cells.size(), size_t(64));
        QCOMPARE(cells[0].box, (BoxRect{51, 31, 251, 131}));
        // One step right is box width plus gap, 200 + 31 = 231; one step down is 100 + 31 = 131.
        QCOMPARE(cells[1].box, (BoxRect{282, 31, 482, 131}));  // row-major: the next column
        QCOMPARE(cells[8].box, (BoxRect{51, 162, 251, 262}));  // then the next row
        QCOMPARE(cells[63].box,
                 (BoxRect{51 + 7 * 231, 31 + 7 * 131, 51 + 7 * 231 + 200, 31 + 7 * 131 + 100}));
    }

    void gapIsLimitedToHalfTheBoxHeight() {
        // 3 x 2 on 1920 x 1080: gy = 480 / 3 = 160 is cut to 150, gx = 120 / 4 = 30 wins.
        const PanelGrid grid = ComputePanelGrid(1920, 1080, 0);
        QCOMPARE(grid.boxWidth, 600);
        QCOMPARE(grid.boxHeight, 300);
        QCOMPARE(grid.gap, 30);
        // 3 x 2 on a wide, low screen: gx would be large, h / 2 = 95 caps it.
        const PanelGrid low = ComputePanelGrid(3000, 400, 0);
        QCOMPARE(low.boxHeight, (400 - 64 + 32) / 2);
        // In numbers: the height is 368 / 2 = 184, so the candidates are 92 and (400 - 368) / 3 =
        // 10, and a gap of 10 is expected.
        QCOMPARE(low.gap, std::min(low.boxHeight / 2, (400 - 2 * low.boxHeight) / 3));
    }

    void outOfRangeConfigurationIsTheFirst() {
        // 7 is the last valid configuration, so 8 is the first value past the end. Both sides fall
        // back to 0 instead of being clamped to the nearest valid value.
        QCOMPARE(ValidPanelConfig(8), 0);
        QCOMPARE(ValidPanelConfig(-1), 0);
        QCOMPARE(BuildPanelGeometry(1280, 800, 99).size(), size_t(6));
    }

    void innerRectanglesOfASmallBox() {
        // Configuration 7: d = 100, e = 33, f = 8, k = 21, thin line, shadow min(31/3, 8).
        const SensorBoxGeometry g = ComputeBoxGeometry({51, 31, 251, 131}, 31, 7);
        QVERIFY(!g.thickLine);
        QCOMPARE(g.shadowOffset, 8);
        QCOMPARE(g.separatorX1, 59);
        QCOMPARE(g.separatorX2, 243);
        // The separator lies a third of the height below the top, 31 + 33 = 64, and is inset by f
        // = 8 at both ends.
        QCOMPARE(g.separatorY, 64);
        QCOMPARE(g.header, (BoxRect{59, 39, 243, 60}));
        QCOMPARE(g.tlv, (BoxRect{59, 64, 243, 85}));
        QCOMPARE(g.units, g.tlv);
        // The reading alone takes the space under the separator less f on each side: 64 + 8 = 72
        // to 131 - 8 = 123.
        QCOMPARE(g.valueOnly, (BoxRect{59, 72, 243, 123}));
        // A state alone is one text row of k = 21, centred under the separator: 64 + (67 - 21) / 2
        // = 87.
        QCOMPARE(g.stateOnly, (BoxRect{59, 87, 243, 108}));
        // With a reading above it, the state row moves down to f / 2 = 4 from the box's bottom
        // edge, 131 - 4 = 127.
        QCOMPARE(g.stateWithValue, (BoxRect{59, 106, 243, 127}));
        // The reading starts 2 * f under the separator, 64 + 16 = 80, and ends exactly where the
        // state row begins, so the two texts do not share rows.
        QCOMPARE(g.valueWithState, (BoxRect{59, 80, 243, 106}));
    }

    void innerRectanglesOfALargeBox() {
        // Configuration 0: d = 300, e = 75, f = 18, k = 48, thick line, shadow min(30/3, 18).
        const SensorBoxGeometry g = ComputeBoxGeometry({0, 0, 600, 300}, 30, 0);
        QVERIFY(g.thickLine);
        QCOMPARE(g.shadowOffset, 10);
        QCOMPARE(g.header, (BoxRect{18, 18, 582, 66}));
        QCOMPARE(g.stateOnly, (BoxRect{18, 163, 582, 211}));
        QCOMPARE(g.stateWithValue, (BoxRect{18, 243, 582, 291}));
        // The same rules at the larger size: 75 + 2 * 18 = 111 down to the state row's top, 300 -
        // 9 - 48 = 243.
        QCOMPARE(g.valueWithState, (BoxRect{18, 111, 582, 243}));
    }

    void pagesFillTheGridInConfigurationOrder() {
        test::FakeSensorSource source;
        source.Add(3, 13);
        source.Add(1, 2);
        source.Add(2, 4).received = false;  // never read: contributes nothing
        const auto cells = BuildPanelGeometry(1920, 1080, 0);
        const Pages pages = BuildPages(source, cells, true);
        // 13 + 2 = 15 sensors in six cells make pages of 6, 6 and 3. The four sensors of
        // controller 2 would have made a fourth page.
        QCOMPARE(pages.size(), size_t(3));
        QCOMPARE(pages[0].size(), size_t(6));
        QCOMPARE(pages[1].size(), size_t(6));
        QCOMPARE(pages[2].size(), size_t(3));
        QCOMPARE(int(pages[2][0].address), 3);
        // Twelve sensors fill the first two pages, so the thirteenth, index 12, opens the third. A
        // controller may be split between pages, and the next one continues on the same page.
        QCOMPARE(pages[2][0].index, 12);
        QCOMPARE(int(pages[2][1].address), 1);  // the next controller in the list order
        QCOMPARE(pages[2][1].index, 0);
        QCOMPARE(pages[1][0].geometry.box, cells[0].box);  // each page starts at the first cell
        QCOMPARE(pages[2][2].geometry.box, cells[2].box);
    }

    void thirteenSensorsInThreeByTwo() {
        test::FakeSensorSource source;
        source.Add(1, 13);
        const Pages pages = BuildPages(source, BuildPanelGeometry(1280, 800, 0), true);
        QCOMPARE(pages.size(), size_t(3));
        QCOMPARE(pages[2].size(), size_t(1));
    }

    // Qt Test pairs this slot with boxState by the _data suffix and runs boxState once for each
    // row. The column names must match those used in QFETCH and QTEST.
    void boxState_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("alarm");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("reading");
        // Every row except "no data" has bit 0x04 set; the other bits choose the state. The
        // reading stays only in the normal and threshold rows.
        QTest::newRow("normal") << 0x04 << false << 0 << "" << true;
        QTest::newRow("no data") << 0x00 << false << 0 << "нет данных" << false;
        QTest::newRow("not answering") << 0x05 << false << 1 << "не отвечает" << false;
        QTest::newRow("faulty") << 0x06 << false << 1 << "неисправен" << false;
        QTest::newRow("threshold 1") << 0x14 << false << 1 << "превышен порог 1" << true;
        // Both threshold bits, 0x10 and 0x20, are set here, and the higher threshold gives the
        // text.
        QTest::newRow("threshold 2 over 1") << 0x34 << false << 1 << "превышен порог 2" << true;
        QTest::newRow("new serial, large model") << 0x44 << false << 0 << "новый" << false;
        // The same status byte means different things by model: 0x44 is a calm "new" on a large
        // one and an alarm on a compact one. The 0x84 rows differ in the same way.
        QTest::newRow("overflow, compact") << 0x44 << true << 1 << "переполнение" << false;
        QTest::newRow("new sensor, large model") << 0x84 << false << 0 << "новый" << false;
        QTest::newRow("short circuit, compact")
            << 0x84 << true << 1 << "короткое замыкание" << false;
        // 0x26 carries the fault bit 0x02 together with the threshold bit 0x20; the fault wins and
        // also removes the reading.
        QTest::newRow("fault before threshold") << 0x26 << false << 1 << "неисправен" << false;
    }
    void boxState() {
        QFETCH(int, status);
        QFETCH(bool, compact);
        test::FakeSensorSource source;
        source.Add(1, 1).compact = compact;
        source.Sensor(1, 0).status = static_cast<uint8_t>(status);
        source.Sensor(1, 0).value = 12.5f;
        SensorBoxAssignment box;
        box.address = 1;
        RefreshBox(box, source, false, true);
        QTEST(box.alarm, "alarm");
        QTEST(box.state, "state");
        QCOMPARE(int(box.status), status);
        QFETCH(bool, reading);
        // The expected text has two decimals and a trailing space, which is part of the
        // comparison.
        QCOMPARE(box.reading, reading ? QString("12.50 ") : QString());
    }

    // Building the pages reads each controller once, however many sensors it has; a
    // controller's refresh reads that controller once.
    void eachControllerIsReadOncePerRefresh() {
        test::FakeSensorSource source;
        source.Add(1, 20);
        source.Add(2, 3);
        source.Add(3, 64);
        const Pages built = BuildPages(source, BuildPanelGeometry(1280, 800, 0), true);
        // 87 sensors spread over 15 pages still cost one snapshot for each of the three
        // controllers.
        QCOMPARE(source.snapshotsTaken, (std::map<uint8_t, int>{{1, 1}, {2, 1}, {3, 1}}));
        Pages pages = built;
        // Cleared so that the counts from building the pages do not hide what the refresh itself
        // reads.
        source.snapshotsTaken.clear();
        RefreshControllerState(pages, source, 3);
        QCOMPARE(source.snapshotsTaken, (std::map<uint8_t, int>{{3, 1}}));
    }

    void lostLinkTurnsBoxesRedAndKeepsTheirTexts() {
        test::FakeSensorSource source;
        source.Add(1, 2);
        source.Add(2, 1);
        Pages pages = BuildPages(source, BuildPanelGeometry(1280, 800, 0), true);
        QCOMPARE(pages[0][0].alarm, 0);
        source.controllers[1].ready = false;
        // Gives controller 2 a new alarm that must stay unseen: its box, the third on the page,
        // keeps alarm 0 while only controller 1 is refreshed.
        source.Sensor(2, 0).status = 0x14;  // changed, but not this controller's refresh
        RefreshControllerState(pages, source, 1);
        QCOMPARE(pages[0][1].alarm, 1);
        QCOMPARE(pages[0][1].state, QString("нет соединения"));
        QVERIFY(pages[0][1].reading.isEmpty());
        // The name from the full build survives the lost link, so the operator can still tell
        // which sensor the box belongs to.
        QCOMPARE(pages[0][1].name, QString("02"));
        QCOMPARE(pages[0][2].alarm, 0);
    }

    void stoppedMeasurementSaysSoInsteadOfAReading() {
        test::FakeSensorSource source;
        source.Add(1, 2);
        source.Sensor(1, 1).status = 0x14;  // threshold 1, from before the stop
        Pages pages = BuildPages(source, BuildPanelGeometry(1280, 800, 0), true);
        QCOMPARE(pages[0][1].state, QString("превышен порог 1"));
        // The status bytes stay as they were, so the checks below prove that a stopped measurement
        // outranks even a threshold alarm.
        source.controllers[1].measuring = false;
        RefreshControllerState(pages, source, 1);
        for (const SensorBoxAssignment& box : pages[0]) {
            QCOMPARE(box.state, QString("измерения остановлены"));
            QVERIFY(box.reading.isEmpty());
            QCOMPARE(box.alarm, 0);
        }
        source.controllers[1].measuring = true;
        RefreshControllerState(pages, source, 1);
        // Sensor 0 has no threshold set, so after the restart its state is empty again and its
        // reading returns.
        QCOMPARE(pages[0][0].state, QString());
        QVERIFY(!pages[0][0].reading.isEmpty());
    }

    void fullRefreshTexts() {
        test::FakeSensorSource source;
        source.Add(1, 3);
        // A reference into the source, so the writes below reach the record that BuildPages reads;
        // they must come before that call.
        SensorRecord& named = source.Sensor(1, 0).record;
        // The padding zeros make the literal cover all 8 bytes copied, so nothing is read past its
        // end. The 16-byte copies are padded in the same way.
        std::memcpy(named.name, "CO-1\0\0\0\0", 8);
        std::memcpy(named.cas, "630-08-0\0\0\0\0\0\0\0\0", 16);  // carbon monoxide
        named.threshold2 = 20.0f;
        SensorRecord& unknown = source.Sensor(1, 1).record;
        std::memcpy(unknown.cas, " 9999-99-9 \0\0\0\0\0", 16);
        std::memcpy(unknown.unitCode, " xyz\0\0\0\0", 8);
        const Pages pages = BuildPages(source, BuildPanelGeometry(1280, 800, 0), true);
        const SensorBoxAssignment& a = pages[0][0];
        QCOMPARE(a.name, QString("CO-1"));
        QCOMPARE(a.component, QString::fromStdString(ComponentText(named)));
        QVERIFY(!a.component.isEmpty());
        QCOMPARE(a.tlv, QString("ПДК 20.00 "));
        const SensorBoxAssignment& b = pages[0][1];
        QCOMPARE(b.name, QString("02"));  // no name: the sensor number
        // A CAS number without a known component is shown as it is, with the spaces around it
        // removed; the unit code is trimmed too.
        QCOMPARE(b.component, QString("9999-99-9"));
        QCOMPARE(b.units, QString("xyz"));
        QVERIFY(b.tlv.isEmpty());  // threshold 2 not set

        const Pages withoutTlv = BuildPages(source, BuildPanelGeometry(1280, 800, 0), false);
        QVERIFY(withoutTlv[0][0].tlv.isEmpty());
    }

    void pagesRotateEverySwitchPeriod() {
        PanelPaging paging(5, 1);
        paging.Reset(1000);
        const Pages pages = MakePages({6, 6, 1});
        // The period of 5 s counts from the reset at 1000: 5999 is one millisecond short and 6000
        // switches. After the last page the rotation returns to 0.
        QCOMPARE(Shown(paging, pages, {1200, 5999, 6000, 10999, 11000, 16000, 21000}),
                 (std::vector<int>{0, 0, 1, 1, 2, 0, 1}));
    }

    void anAlarmPageIsShownAtOnce() {
        PanelPaging paging(5, 1);
        paging.Reset(0);
        const Pages pages = MakePages({6, 6, 1}, {2});
        // Only 200 ms have passed, far less than the period of 5 s, and page 1 is skipped on the
        // way. Step returns true because the page changed.
        QVERIFY(paging.Step(pages, 200));
        QCOMPARE(paging.CurrentPage(), 2);
    }

    void alarmPagesAlternateAndPageZeroWaits() {
        PanelPaging paging(5, 2);
        paging.Reset(0);
        const Pages pages = MakePages({6, 6, 6}, {1, 2});
        // The second constructor argument is the alarm period, here 2 s, counted from the jump at
        // 200: 2199 still holds and 2200 switches. The long gap before 60000 causes a single
        // switch, not one for each missed period.
        QCOMPARE(Shown(paging, pages, {200, 1000, 2199, 2200, 4000, 4200, 6200, 8200, 60000}),
                 (std::vector<int>{1, 1, 1, 2, 2, 1, 2, 1, 2}));
    }

    void aSingleAlarmPageIsHeld() {
        PanelPaging paging(5, 1);
        paging.Reset(0);
        const Pages pages = MakePages({6, 6, 1}, {1});
        QCOMPARE(Shown(paging, pages, {200, 5000, 10000, 60000}), (std::vector<int>{1, 1, 1, 1}));
        // The alarm ends: the page has been shown long enough, rotation goes on from it.
        const Pages calm = MakePages({6, 6, 1});
        // Page 1 has been up since 200, so 60100 switches at once. The timer then restarts: 65000
        // is 4900 ms later and holds, 65100 completes the 5 s.
        QCOMPARE(Shown(paging, calm, {60100, 65000, 65100}), (std::vector<int>{2, 2, 0}));
    }

    void fewerPagesBringPageZeroBack() {
        PanelPaging paging(5, 1);
        paging.Reset(0);
        const Pages three = MakePages({6, 6, 1});
        QCOMPARE(Shown(paging, three, {5000, 10000}), (std::vector<int>{1, 2}));
        const Pages one = MakePages({4});
        // The index is still 2 while only one page is left. Current returns null instead of
        // reading past the end until the next Step corrects the index.
        QVERIFY(paging.Current(one) == nullptr);
        // The correction does not wait for the period: only 200 ms have passed since the switch at
        // 10000.
        QVERIFY(paging.Step(one, 10200));
        QCOMPARE(paging.CurrentPage(), 0);
        // One page stays shown.
        QCOMPARE(Shown(paging, one, {20000, 40000}), (std::vector<int>{0, 0}));
        // No pages: the index stays and nothing is shown.
        QVERIFY(!paging.Step(Pages{}, 50000));
        QVERIFY(paging.Current(Pages{}) == nullptr);
    }

    void tickCounterWrapsWithoutStalling() {
        PanelPaging paging(5, 1);
        // Starts 4096 ms before the 32-bit counter wraps, so both steps below see a tick smaller
        // than the reset tick. Elapsed time must be the unsigned difference: 4096 + 256 = 4352 and
        // 4096 + 1024 = 5120.
        paging.Reset(0xFFFFF000u);
        const Pages pages = MakePages({1, 1});
        QVERIFY(!paging.Step(pages, 0x00000100u));  // 4352 ms later
        QVERIFY(paging.Step(pages, 0x00000400u));   // 5120 ms later
        QCOMPARE(paging.CurrentPage(), 1);
    }
};

}  // namespace tavrin

// Supplies main for this test program. The .moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(tavrin::SensorsPanelLayoutTest)
#include "sensors_panel_layout_test.moc"
