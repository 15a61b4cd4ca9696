// Gradient fills, masked pictures and the indicator lamp.
#include <QPainter>
#include <QTest>
#include <array>

#include "platform/clock.h"
#include "support/image_probe.h"
#include "ui/draw/common_masked_image_draw.h"
#include "ui/draw/gradient_rect_draw.h"
#include "ui/draw/indicator_wnd.h"

namespace tavrin {

using test::Canvas;
using test::CountPixels;
using test::InkBounds;

namespace {

// The area Paint fills. QRect's right() and bottom() are the last pixels inside, so x runs from 10
// to 129 and y from 20 to 79, and the 150x100 canvas leaves a margin on all four sides where a
// stray pixel would show.
const QRect kBox(10, 20, 120, 60);

QImage Paint(const QColor& c1, const QColor& c2, const QColor& c3, int mode) {
    QImage image = Canvas(150, 100);
    QPainter painter(&image);
    TGradientRectDraw::Draw(painter, kBox, c1, c2, c3, mode);
    return image;
}

// QColor built from a QRgb drops the alpha and is opaque, which lets QCOMPARE match it against
// colours given as plain red, green and blue.
QColor At(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

struct Corners {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};

// Samples the outermost pixels inside the box, (129, 79) at the bottom right for instance, so the
// tests demand the exact end colours and not a nearly finished blend.
Corners CornersOf(const QImage& image) {
    return {At(image, kBox.left(), kBox.top()), At(image, kBox.right(), kBox.top()),
            At(image, kBox.left(), kBox.bottom()), At(image, kBox.right(), kBox.bottom())};
}

// rows: every row one colour; otherwise every column one colour.
bool Uniform(const QImage& image, bool rows) {
    for (int a = kBox.top(); a <= kBox.bottom(); ++a) {
        for (int b = kBox.left(); b <= kBox.right(); ++b) {
            // Each pixel is held against the first of its own row (a is the y) or of its own
            // column (b is the x), so rows or columns may differ from one another.
            const QRgb first = rows ? image.pixel(kBox.left(), a) : image.pixel(b, kBox.top());
            if (image.pixel(b, a) != first) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// The slots check pixels of in-memory images or grabbed widgets, so no window has to be shown. A
// slot ending in _data fills a table, and Qt Test runs the slot of the same name once for each
// row. QFETCH finds a column by its name and type, so the two slots must change together.
class GradientDrawTest : public QObject {
    Q_OBJECT

private slots:
    void cornersTakeTheirColours_data() {
        QTest::addColumn<QColor>("c1");
        QTest::addColumn<QColor>("c2");
        QTest::addColumn<QColor>("c3");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QColor>("topLeft");
        QTest::addColumn<QColor>("topRight");
        QTest::addColumn<QColor>("bottomLeft");
        QTest::addColumn<QColor>("bottomRight");
        const QColor red(255, 0, 0), dark(200, 0, 0), a(10, 20, 30), b(100, 150, 200),
            c(250, 240, 230);
        // With colours 1 and 2 equal the mode picks the direction: 1 runs top to bottom, 0 left to
        // right, and 2 keeps colour 1 in three corners and reaches colour 3 at the bottom right.
        QTest::newRow("alerts strip, vertical")
            << red << red << dark << 1 << red << red << dark << dark;
        QTest::newRow("horizontal") << a << a << c << 0 << a << c << a << c;
        QTest::newRow("horizontal, 1 != 2 = 3") << a << c << c << 0 << a << c << a << c;
        QTest::newRow("two-colour diagonal") << a << a << c << 2 << a << a << a << c;
        // With three different colours the mode must not matter at the corners: colour 2 takes
        // both the top right and the bottom left.
        for (int mode = 0; mode < 3; ++mode) {
            QTest::addRow("three colours, mode %d", mode)
                << a << b << c << mode << a << b << b << c;
        }
        QTest::newRow("one colour") << b << b << b << 2 << b << b << b << b;
    }
    void cornersTakeTheirColours() {
        QFETCH(QColor, c1);
        QFETCH(QColor, c2);
        QFETCH(QColor, c3);
        QFETCH(int, mode);
        const Corners corners = CornersOf(Paint(c1, c2, c3, mode));
        QFETCH(QColor, topLeft);
        QFETCH(QColor, topRight);
        QFETCH(QColor, bottomLeft);
        QFETCH(QColor, bottomRight);
        QCOMPARE(corners.topLeft, topLeft);
        QCOMPARE(corners.topRight, topRight);
        QCOMPARE(corners.bottomLeft, bottomLeft);
        QCOMPARE(corners.bottomRight, bottomRight);
    }

    void theAlertsGradientDarkensDownwardsRowByRow() {
        const QImage image = Paint(QColor(255, 0, 0), QColor(255, 0, 0), QColor(200, 0, 0), 1);
        QVERIFY(Uniform(image, true));
        for (int y = kBox.top() + 1; y <= kBox.bottom(); ++y) {
            const QColor above = At(image, kBox.left(), y - 1);
            const QColor here = At(image, kBox.left(), y);
            // Equality is allowed because red has 56 levels from 255 down to 200 for 60 rows, so
            // some neighbouring rows must share one.
            QVERIFY(here.red() <= above.red());
            QCOMPARE(here.green(), 0);
            QCOMPARE(here.blue(), 0);
        }
        const int half = kBox.height() / 2;
        // Dividing by height - 1 makes the last row exactly 200. Here half is 30, and 255 - 55 *
        // 30 / 59 = 227.03 rounds to 227.
        QCOMPARE(At(image, 50, kBox.top() + half).red(),
                 qRound(255 - 55.0 * half / (kBox.height() - 1)));
    }

    void aHorizontalGradientHasUniformColumns() {
        const QImage image = Paint(QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 240), 0);
        QVERIFY(Uniform(image, false));
    }

    void aThreeColourGradientIsSymmetricAboutTheDiagonal() {
        // A square patch: mirrored points across the top-left to bottom-right diagonal agree.
        QImage square = Canvas(80, 80);
        QPainter painter(&square);
        TGradientRectDraw::Draw(painter, QRect(0, 0, 80, 80), QColor(0, 0, 0), QColor(120, 60, 0),
                                QColor(240, 240, 240), 0);
        painter.end();
        for (int i = 0; i < 80; i += 7) {
            for (int j = 0; j < 80; j += 5) {
                QCOMPARE(square.pixel(i, j), square.pixel(j, i));
            }
        }
        // Along the diagonal colour 2 plays no part: colour 1 blends straight into colour 3.
        for (int i = 0; i < 80; ++i) {
            const QColor on = At(square, i, i);
            // 79 is the side less one, so both ends are exact: i = 79 gives 240, and i = 40 gives
            // 121.52, rounded to 122. Colour 2 has less green than red, so a share of it would
            // break the equality checked next.
            QCOMPARE(on.red(), qRound(240.0 * i / 79));
            QCOMPARE(on.green(), on.red());
        }
    }

    void nothingIsDrawnOutsideTheRectangle() {
        const QImage image = Paint(QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9), 2);
        // Equality checks two things: no ink falls outside the box, and ink reaches all four of
        // its edges.
        QCOMPARE(InkBounds(image), kBox);
    }

    void aMaskedPictureShowsWhereTheMaskIsBlack() {
        QImage canvas = Canvas(60, 40, QColor(0, 0, 255));
        // Picture: a red 4x4 square in an 8x8 black field; mask black on the square only.
        QImage picture(8, 8, QImage::Format_RGB32);
        // Black differs from the blue canvas, so a picture copied without regard to the mask would
        // widen the ink from 4x4 to 8x8.
        picture.fill(Qt::black);
        QImage mask(8, 8, QImage::Format_RGB32);
        mask.fill(Qt::white);
        for (int y = 2; y < 6; ++y) {
            for (int x = 2; x < 6; ++x) {
                picture.setPixel(x, y, qRgb(255, 0, 0));
                mask.setPixel(x, y, qRgb(0, 0, 0));
            }
        }
        QPainter painter(&canvas);
        TCommonMaskedImageDraw::Draw(painter, QRect(10, 10, 40, 20), picture, &mask);
        painter.end();
        // Centred: (40 - 8) / 2 = 16, (20 - 8) / 2 = 6 from the rectangle's corner.
        QCOMPARE(InkBounds(canvas, QColor(0, 0, 255)), QRect(26 + 2, 16 + 2, 4, 4));
        // The bounds alone would accept a square with holes or of another colour; 4 * 4 = 16 red
        // pixels rule out both.
        QCOMPARE(CountPixels(canvas, QColor(255, 0, 0)), 16);
    }

    void withoutAMaskThePictureIsCopiedAndANullPictureDrawsNothing() {
        QImage canvas = Canvas(60, 40, QColor(0, 0, 255));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::black);
        QPainter painter(&canvas);
        // The null picture has to go first, while the canvas is still plain blue; once the real
        // picture is drawn this check could not pass.
        TCommonMaskedImageDraw::Draw(painter, QRect(0, 0, 60, 40), QImage());
        QVERIFY(InkBounds(canvas, QColor(0, 0, 255)).isNull());
        TCommonMaskedImageDraw::Draw(painter, QRect(0, 0, 60, 40), picture);
        painter.end();
        // Centred again: (60 - 8) / 2 = 26 and (40 - 8) / 2 = 16.
        QCOMPARE(InkBounds(canvas, QColor(0, 0, 255)), QRect(26, 16, 8, 8));
    }

    void indicatorColoursFollowTheFirstMatchingRule_data() {
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("green");
        QTest::addColumn<bool>("blink");
        QTest::addColumn<bool>("phase");
        QTest::addColumn<QColor>("middle");
        const QColor grey(192, 192, 192), red(192, 0, 0), green(0, 192, 0), amber(255, 164, 0);
        // Both colours together give amber, a blinking lamp is grey in its dark half, and blinking
        // with neither colour stays grey in the lit half too.
        QTest::newRow("off") << false << false << false << false << grey;
        QTest::newRow("red") << true << false << false << false << red;
        QTest::newRow("green") << false << true << false << false << green;
        QTest::newRow("both") << true << true << false << false << amber;
        QTest::newRow("blink, dark half") << false << true << true << false << grey;
        QTest::newRow("blink, lit half") << false << true << true << true << green;
        QTest::newRow("blink without colour") << false << false << true << true << grey;
    }
    void indicatorColoursFollowTheFirstMatchingRule() {
        QFETCH(bool, red);
        QFETCH(bool, green);
        QFETCH(bool, blink);
        QFETCH(bool, phase);
        QFETCH(QColor, middle);
        QCOMPARE(TIndicatorWnd::Colours(red, green, blink, phase)[1], middle);
    }

    void aBlinkingIndicatorIsGreyUntilATickInTheLitHalf() {
        QWidget parent;
        FakeClock clock(0);
        TIndicatorWnd indicator(&parent, QRect(0, 0, 40, 20), clock);
        indicator.SetState(false, true, true);
        const QRect inside = indicator.contentsRect();
        // grab() renders the widget anew at each call, so the colour belongs to the state of that
        // moment, and it works although parent is never shown.
        auto centre = [&] { return QColor(indicator.grab().toImage().pixel(inside.center())); };
        const QColor grey = centre();
        QVERIFY(grey.red() == grey.green() && grey.green() == grey.blue());
        struct Step {
            uint32_t tick;
            bool lit;
        };
        // The steps fit a period of 800 ticks, lit while the remainder is above 400: 400 is still
        // dark, 401 is lit, 800 starts again at 0, and 1300 leaves 500.
        for (Step step : {Step{100, false}, Step{400, false}, Step{401, true}, Step{799, true},
                          Step{800, false}, Step{1300, true}}) {
            clock.SetTick(step.tick);
            // Called by hand so that the phase follows the fake clock at once, without waiting for
            // the real timer.
            indicator.OnBlinkTimer();
            QCOMPARE(indicator.BlinkPhase(), step.lit);
            const QColor shown = centre();
            QCOMPARE(shown.green() > shown.red() + 50, step.lit);
        }
    }

    void theBlinkTimerRunsEveryHundredMilliseconds() {
        QWidget parent;
        FakeClock clock(500);  // always in the lit half
        TIndicatorWnd indicator(&parent, QRect(0, 0, 40, 20), clock);
        indicator.SetState(true, false, true);
        // SetState alone must not light the lamp, even with the clock already in the lit half; the
        // phase moves on a timer tick.
        QVERIFY(!indicator.BlinkPhase());
        // Runs the event loop until the widget's own timer has fired or a second has passed;
        // nothing here calls OnBlinkTimer.
        QTRY_VERIFY_WITH_TIMEOUT(indicator.BlinkPhase(), 1000);
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::GradientDrawTest)
#include "gradient_draw_test.moc"
