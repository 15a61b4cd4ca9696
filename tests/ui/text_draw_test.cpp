// The text painter: font fitting, placement, shadow, and the lowered/raised digit painters.
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include "support/image_probe.h"
#include "ui/draw/common_text_draw.h"
#include "ui/draw/script_text_draw.h"
#include "ui/draw/ui_fonts.h"

namespace tavrin {

using test::Canvas;
using test::InkBounds;

namespace {

// The flags given here are off; a test copies the style and switches on what it needs.
const TextStyle kBlack{Qt::black, false, Qt::white, false, QString(), false, false};

// Takes the style by value, so the shared constant stays as it is.
TextStyle Centred(TextStyle style) {
    style.centred = true;
    return style;
}

// Measures against the image being painted, so the resolution matches the painter's. The width is
// the advance, not the ink, and the height is the font's own, whatever the text.
QSize Extent(const QFont& font, const QString& text, QPaintDevice* device) {
    QFontMetrics metrics(font, device);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

}  // namespace

class TextDrawTest : public QObject {
    Q_OBJECT

private slots:
    // The rows differ in which side stops the growth: the digit in a box 12 wide and 200 high runs
    // out of width long before height, while two letters in 100 by 14 run out of height.
    void theFittedFontIsTheLargestThatFits_data() {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::newRow("alerts probe") << QSize(100, 14) << QStringLiteral("XX") << false;
        QTest::newRow("wide caption")
            << QSize(300, 60) << QStringLiteral("Показания датчиков") << false;
        QTest::newRow("bold banner")
            << QSize(400, 30) << QStringLiteral("Нет соединения с контроллером") << true;
        QTest::newRow("narrow digit") << QSize(12, 200) << QStringLiteral("0") << false;
    }
    void theFittedFontIsTheLargestThatFits() {
        QFETCH(QSize, box);
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QImage image = Canvas(500, 250);
        QPainter painter(&image);
        TCommonTextDraw draw;
        TextStyle style = kBlack;
        style.bold = bold;
        // The last argument asks for fitting alone: the font is chosen and kept, but no ink may
        // appear, as the end of the test checks.
        draw.Draw(painter, QRect(QPoint(0, 0), box), text, style, true);
        QVERIFY(draw.HasFont());
        const int height = draw.FontHeight();
        QVERIFY(height >= 2 && height < 200);
        const QSize fits = Extent(PixelFont(QString(), height, bold), text, &image);
        QVERIFY(fits.width() <= box.width() && fits.height() <= box.height());
        // One pixel more must overflow at least one side, otherwise the fit stopped too early.
        const QSize larger = Extent(PixelFont(QString(), height + 1, bold), text, &image);
        QVERIFY(larger.width() > box.width() || larger.height() > box.height());
        painter.end();
        QVERIFY2(InkBounds(image).isNull(), "fit only draws nothing");
    }

    void aRectangleTooSmallForAnyFontDrawsNothingAndTheNextDrawTriesAgain() {
        QImage image = Canvas(200, 60);
        QPainter painter(&image);
        TCommonTextDraw draw;
        draw.Draw(painter, QRect(10, 10, 40, 1), QStringLiteral("XX"), kBlack);
        QVERIFY(!draw.HasFont());
        // -1 is the height reported while no font is held.
        QCOMPARE(draw.FontHeight(), -1);
        QVERIFY(InkBounds(image).isNull());
        // The same painter object is used on purpose: a failed fit must not be remembered as a
        // result.
        draw.Draw(painter, QRect(10, 10, 150, 40), QStringLiteral("XX"), kBlack);
        QVERIFY(draw.HasFont());
        painter.end();
        QVERIFY(!InkBounds(image).isNull());
    }

    void aMaximumHeightOfOneMakesNoFont() {
        QImage image = Canvas(200, 60);
        QPainter painter(&image);
        // The first two arguments are the shadow offset, the third is the height limit. The
        // rectangle is ample, so only the limit can prevent a font.
        TCommonTextDraw draw(1, 1, 1);
        draw.Draw(painter, QRect(0, 0, 200, 60), QStringLiteral("X"), kBlack);
        QVERIFY(!draw.HasFont());
    }

    void anEmptyTextDrawsNothingAndKeepsNoFont() {
        QImage image = Canvas(200, 60);
        QPainter painter(&image);
        TCommonTextDraw draw;
        // The rectangle has plenty of room, so only the empty text can be the reason for having no
        // font.
        draw.Draw(painter, QRect(0, 0, 200, 60), QString(), kBlack);
        QVERIFY(!draw.HasFont());
        painter.end();
        QVERIFY(InkBounds(image).isNull());
    }

    void centredTextIsCentredAndVerticallyCentred() {
        QImage image = Canvas(300, 100);
        QPainter painter(&image);
        TCommonTextDraw draw;
        const QRect box(20, 10, 200, 40);
        draw.Draw(painter, box, QStringLiteral("XX"), Centred(kBlack), true);  // fit big
        draw.Draw(painter, box, QStringLiteral("X"), Centred(kBlack));         // narrower text
        const QRect text = draw.LastTextRect();
        // The halving is the same integer division on both sides: a text 31 wide in the 200 wide
        // box starts 169 / 2 = 84 from its left edge.
        QCOMPARE(text.left() - box.left(), (box.width() - text.width()) / 2);
        QCOMPARE(text.top() - box.top(), (box.height() - text.height()) / 2);
    }

    void aCentredTextWiderThanItsRectangleStartsAtTheLeftEdgeAndKeepsTheFont() {
        QImage image = Canvas(600, 80);
        QPainter painter(&image);
        TCommonTextDraw draw;
        const QRect box(40, 10, 80, 30);
        draw.Draw(painter, box, QStringLiteral("Ab"), Centred(kBlack));
        const int height = draw.FontHeight();
        // Wipes the first text, so the ink measured below belongs to the longer one alone.
        image.fill(Qt::white);
        const QString longer = QStringLiteral("Abcdefghijklmnopq");
        draw.Draw(painter, box, longer, Centred(kBlack));
        painter.end();
        QCOMPARE(draw.FontHeight(), height);  // the first text's font is kept
        // Plain centring would give a negative offset: a text 200 wide in this box of 80 would
        // start 60 pixels left of it. The start is held at the edge instead.
        QCOMPARE(draw.LastTextRect().left(), box.left());
        const QRect ink = InkBounds(image);
        // Ink need not begin exactly where the text does, since glyphs have side bearings; hence a
        // few pixels of tolerance.
        QVERIFY2(ink.left() >= box.left() - 1 && ink.left() <= box.left() + 3,
                 qPrintable(QStringLiteral("ink starts at %1").arg(ink.left())));
        QVERIFY2(ink.right() > box.right(), "the longer text overflows to the right");
    }

    void theShadowIsTheSameTextMovedByTheOffset() {
        const QRect box(10, 10, 150, 40);
        QImage plain = Canvas(200, 70);
        QImage shadowed = Canvas(200, 70);
        {
            // Each painter lives in its own block, so it has finished with its image before the
            // ink is compared.
            QPainter painter(&plain);
            TCommonTextDraw draw;
            draw.Draw(painter, box, QStringLiteral("AB"), kBlack);
        }
        {
            QPainter painter(&shadowed);
            TCommonTextDraw draw(2, 3);
            TextStyle style = kBlack;
            style.shadow = true;
            style.shadowColor = QColor(255, 0, 0);
            draw.Draw(painter, box, QStringLiteral("AB"), style);
        }
        const QRect text = InkBounds(plain);
        // The shadow counts as ink, so the bounds grow only right and down: text covering x 12 to
        // 60 and y 15 to 45 gives x 12 to 62 and y 15 to 48.
        QCOMPARE(InkBounds(shadowed), text.united(text.translated(2, 3)));
    }

    void cyrillicTextRendersWithTheDesktopFace() {
        const QString text = QStringLiteral("Превышен порог 2: мг/м3");
        const QFont font = PixelFont(QString(), 20);
        QFontMetrics metrics(font);
        // Checked glyph by glyph first, because placeholder boxes for missing letters would leave
        // ink as well and pass the width check below.
        for (QChar c : text) {
            QVERIFY2(metrics.inFont(c), qPrintable(QStringLiteral("no glyph for ") + c));
        }
        QVERIFY(!GeneralFaceName().isEmpty());
        QImage image = Canvas(400, 40);
        QPainter painter(&image);
        TCommonTextDraw draw;
        draw.Draw(painter, QRect(0, 0, 400, 40), text, kBlack);
        painter.end();
        // The text has 23 characters, so this asks for about 9 pixels each: a line of which only a
        // few letters were drawn fails.
        QVERIFY(InkBounds(image).width() > 200);
    }

    void digitsAreLoweredOrRaisedAndTheTextIsRightAligned_data() {
        QTest::addColumn<bool>("subscript");
        QTest::addColumn<QString>("text");
        QTest::newRow("formula NO2") << true << QStringLiteral("NO2");
        QTest::newRow("unit мг/м3") << false << QStringLiteral("мг/м3");
    }
    void digitsAreLoweredOrRaisedAndTheTextIsRightAligned() {
        QFETCH(bool, subscript);
        QFETCH(QString, text);
        QImage image = Canvas(300, 120);
        QPainter painter(&image);
        TCommonTextDraw letters;
        TCommonTextDraw digits;
        const QRect box(20, 30, 200, 60);
        // Both functions share one signature, so a single pointer serves both rows.
        auto draw = subscript ? DrawSubscriptText : DrawSuperscriptText;
        draw(letters, digits, painter, box, text, Qt::black, Qt::white, QString());
        QVERIFY(letters.HasFont() && digits.HasFont());
        QVERIFY(digits.FontHeight() < letters.FontHeight());
        // Uses the font that the call above left in `digits`. Each sample ends in its only digit,
        // so this is the width of the strip that the digit takes at the right end.
        const int digitWidth = digits.Measure(painter, text.right(1)).width();
        painter.end();

        // One past the last column, 220 here; QRect::right() would give 219.
        const int right = box.left() + box.width();
        const QRect all = InkBounds(image);
        QVERIFY2(all.right() < right && all.right() >= right - 6, "right-aligned");
        // Cuts the image at the digit's left edge. Both pieces keep the full height, so their
        // vertical positions can be compared directly.
        const QRect digitInk = InkBounds(image.copy(right - digitWidth, 0, digitWidth, 120));
        const QRect letterInk = InkBounds(image.copy(0, 0, right - digitWidth, 120));
        if (subscript) {
            // y grows downwards: a lowered digit reaches a larger bottom than the letters, a
            // raised one a smaller top.
            QVERIFY(digitInk.bottom() > letterInk.bottom());
        } else {
            QVERIFY(digitInk.top() < letterInk.top());
        }
    }

    void aTextWiderThanTheRectangleStartsAtItsLeftEdge() {
        QImage image = Canvas(400, 60);
        QPainter painter(&image);
        TCommonTextDraw letters;
        TCommonTextDraw digits;
        const QRect box(50, 0, 40, 30);
        // This short text settles the letters' font, so the long one below cannot shrink to fit.
        DrawSubscriptText(letters, digits, painter, box, QStringLiteral("X"), Qt::black, Qt::white,
                          QString());
        image.fill(Qt::white);
        DrawSubscriptText(letters, digits, painter, box, QStringLiteral("C2H5OH"), Qt::black,
                          Qt::white, QString());
        painter.end();
        const QRect ink = InkBounds(image);
        // Right alignment alone would push the start out of the box: a text 120 wide ending at 90
        // would begin at -30 instead of 50.
        QVERIFY(ink.left() >= box.left() - 1 && ink.left() <= box.left() + 3);
        QVERIFY(ink.right() > box.right());
    }
};

}  // namespace tavrin

// Fonts and text painting need a GUI application object, which this main creates before the tests
// run.
QTEST_MAIN(tavrin::TextDrawTest)
#include "text_draw_test.moc"
