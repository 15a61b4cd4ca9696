// The sensors panel's off-screen rendering, probed in the pixels that carry meaning: box and
// separator colours of alarm and normal boxes, shadows, background and where texts land.
#include <QImage>
#include <QTest>

#include "support/fake_sensor_source.h"
#include "support/image_probe.h"
#include "ui/sensors/sensors_panel_renderer.h"

namespace tavrin {
namespace {

using R = SensorsPanelRenderer;

QRect ToQRect(const BoxRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

int WhitePixelsIn(const QImage& image, const BoxRect& r) {
    return test::CountPixels(image.copy(ToQRect(r)), Qt::white);
}

// Two sensors: the first above threshold 1 with a reading, the second without data.
Pages TwoBoxes(int config, int width, int height) {
    test::FakeSensorSource source;
    source.Add(1, 2);
    source.Sensor(1, 0).status = 0x14;
    source.Sensor(1, 0).value = 12.5f;
    std::memcpy(source.Sensor(1, 0).record.unitCode, "mg/m3\0\0\0", 8);
    source.Sensor(1, 0).record.threshold2 = 20.0f;
    source.Sensor(1, 1).status = 0x00;
    return BuildPages(source, BuildPanelGeometry(width, height, config), true);
}

// Where the white text lies inside a rectangle of a box (the box itself is never white).
QRect WhiteBounds(const QImage& image, const QRect& area) {
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == QColor(Qt::white).rgb()) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

}  // namespace

class SensorsPanelRenderTest : public QObject {
    Q_OBJECT

private slots:
    void alarmAndNormalBoxes() {
        const Pages pages = TwoBoxes(7, 1920, 1080);
        QImage image(1920, 1080, QImage::Format_RGB32);
        R renderer({});
        renderer.Render(image, &pages[0], true);

        QCOMPARE(image.pixel(0, 0), R::kBackground);
        QCOMPARE(image.pixel(1919, 1079), R::kBackground);
        QCOMPARE(image.pixel(300, 500), R::kBackground);  // a cell of the page with no sensor

        const SensorBoxGeometry& alarm = pages[0][0].geometry;
        QCOMPARE(image.pixel(alarm.box.left + 1, alarm.box.top), R::kAlarmLight);
        QCOMPARE(image.pixel(alarm.box.left + 1, alarm.box.bottom - 1), R::kAlarmDark);
        // The shadow shows below and right of the box.
        const int s = alarm.shadowOffset;
        QCOMPARE(image.pixel(alarm.box.right + s - 1, alarm.box.bottom + s - 1), R::kShadow);
        QCOMPARE(image.pixel(alarm.box.right + s, alarm.box.bottom + s), R::kBackground);

        const SensorBoxGeometry& normal = pages[0][1].geometry;
        QCOMPARE(image.pixel(normal.box.left + 1, normal.box.top), R::kNormalLight);
        QCOMPARE(image.pixel(normal.box.left + 1, normal.box.bottom - 1), R::kNormalDark);
        // Thin separator: dark, then light below it; the box's gradient around it.
        const int x = normal.separatorX1 + 1;
        QCOMPARE(image.pixel(x, normal.separatorY), R::kNormalDark);
        QCOMPARE(image.pixel(x, normal.separatorY + 1), R::kNormalLight);
        QVERIFY(image.pixel(x, normal.separatorY - 1) != R::kNormalDark);
        QVERIFY(image.pixel(normal.separatorX1 - 1, normal.separatorY) != R::kNormalDark);

        // Texts: the names in both headers; the reading over the state in the alarm box,
        // the state alone in the box without data, TLV and units beside each other.
        QVERIFY(WhitePixelsIn(image, alarm.header) > 0);
        QVERIFY(WhitePixelsIn(image, normal.header) > 0);
        QVERIFY(WhitePixelsIn(image, alarm.valueWithState) > 0);
        QVERIFY(WhitePixelsIn(image, alarm.stateWithValue) > 0);
        QVERIFY(WhitePixelsIn(image, alarm.tlv) > 0);
        QVERIFY(WhitePixelsIn(image, normal.stateOnly) > 0);
        QCOMPARE(WhitePixelsIn(image, normal.tlv), 0);  // no reading: no TLV or units
        QVERIFY(test::CountPixels(image.copy(ToQRect(alarm.box)), QColor(R::kTextShadow)) > 0);
    }

    void thickSeparatorOfTheLargeBoxes() {
        const Pages pages = TwoBoxes(0, 1280, 800);
        QImage image(1280, 800, QImage::Format_RGB32);
        R renderer({});
        renderer.Render(image, &pages[0], true);
        const SensorBoxGeometry& g = pages[0][1].geometry;
        const int x = g.separatorX2 - 2;
        QCOMPARE(image.pixel(x, g.separatorY - 1), R::kNormalDark);
        QCOMPARE(image.pixel(x, g.separatorY), R::kNormalDark);
        QCOMPARE(image.pixel(x, g.separatorY + 1), R::kNormalLight);
        QCOMPARE(image.pixel(x, g.separatorY + 2), R::kNormalLight);
        const SensorBoxGeometry& a = pages[0][0].geometry;
        QCOMPARE(image.pixel(a.separatorX2 - 2, a.separatorY - 1), R::kAlarmDark);
        QCOMPARE(image.pixel(a.separatorX2 - 2, a.separatorY + 2), R::kAlarmLight);
    }

    void withoutTlvTheThresholdIsNotDrawn() {
        Pages pages = TwoBoxes(7, 1920, 1080);
        pages[0][0].units.clear();
        // The TLV band above the reading (the reading's rectangle overlaps the band's foot).
        const SensorBoxGeometry& g = pages[0][0].geometry;
        const BoxRect band{g.tlv.left, g.tlv.top, g.tlv.right, g.valueWithState.top};
        QImage image(1920, 1080, QImage::Format_RGB32);
        R renderer({});
        renderer.Render(image, &pages[0], false);
        QCOMPARE(WhitePixelsIn(image, band), 0);
        renderer.Render(image, &pages[0], true);
        QVERIFY(WhitePixelsIn(image, band) > 0);
    }

    // Readings of different lengths on one page: a short one drawn first must not leave the
    // longer ones a font too large for their boxes.
    void everyReadingOfAPageFitsItsBox_data() {
        QTest::addColumn<int>("config");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("3 x 2 at 1280 x 800") << 0 << 1280 << 800;
        QTest::newRow("4 x 3 at 1280 x 800") << 2 << 1280 << 800;
        QTest::newRow("8 x 8 at 1920 x 1080") << 7 << 1920 << 1080;
    }
    void everyReadingOfAPageFitsItsBox() {
        QFETCH(int, config);
        QFETCH(int, width);
        QFETCH(int, height);
        test::FakeSensorSource source;
        source.Add(1, 4);
        const float values[] = {12.5f, 0.5009f, 0.0366f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            source.Sensor(1, i).value = values[i];
        }
        source.Sensor(1, 3).status = 0x14;  // threshold 1: the reading over its state
        const Pages pages = BuildPages(source, BuildPanelGeometry(width, height, config), true);
        QCOMPARE(pages[0][1].reading.trimmed(), QStringLiteral("0.5009"));
        QCOMPARE(pages[0][2].reading.trimmed(), QStringLiteral("0.0366"));
        QImage image(width, height, QImage::Format_RGB32);
        R renderer({});
        renderer.Render(image, &pages[0], true);
        for (const SensorBoxAssignment& box : pages[0]) {
            const SensorBoxGeometry& g = box.geometry;
            const QRect value = ToQRect(box.state.isEmpty() ? g.valueOnly : g.valueWithState);
            // The rows of the reading, across the whole box.
            const QRect band(g.box.left, value.top(), g.box.Width(), value.height());
            const QRect text = WhiteBounds(image, band);
            QVERIFY2(!text.isNull(), qPrintable(box.reading));
            // One pixel of ink may stand past the advance of the last glyph.
            QVERIFY2(text.left() >= value.left() && text.right() <= value.right() + 1,
                     qPrintable(QStringLiteral("%1: text %2..%3, box %4..%5")
                                    .arg(box.reading)
                                    .arg(text.left())
                                    .arg(text.right())
                                    .arg(value.left())
                                    .arg(value.right())));
            // Fitted, not shrunk away: the text fills most of the height or of the width.
            QVERIFY(text.width() > value.width() / 2 || text.height() > value.height() / 3);
        }
    }

    void noPageLeavesTheScreenWhite() {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::black);
        R renderer({});
        renderer.Render(image, nullptr, true);
        QVERIFY(test::InkBounds(image).isNull());
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::SensorsPanelRenderTest)
#include "sensors_panel_render_test.moc"
