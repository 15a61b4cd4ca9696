/*
 * Paints one page into an image in layers: white background, then for each box its shadow,
 * gradient, separator and texts. Before any box is drawn, the text painters are fitted to the
 * whole page, so equal areas use one font size across boxes. Which areas a box uses depends on
 * whether its reading and state are empty, and FitPage and DrawTexts must make that choice in the
 * same way. The text painters are members and carry their fitted fonts from one Render to the
 * next.
 */
#include "ui/sensors/sensors_panel_renderer.h"

#include <QImage>
#include <QPainter>

#include "ui/draw/gradient_rect_draw.h"
#include "ui/draw/script_text_draw.h"

namespace tavrin {
namespace {

// The exclusive edges become a width and height, so QRect::right() ends up one less than r.right.
QRect ToQRect(const BoxRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// A one-pixel horizontal line from x1 up to, not including, x2.
void HorizontalLine(QPainter& painter, int x1, int x2, int y, QRgb colour) {
    if (x2 > x1) {
        painter.fillRect(QRect(x1, y, x2 - x1, 1), QColor(colour));
    }
}

}  // namespace

SensorsPanelRenderer::SensorsPanelRenderer(QString faceName) : face_(std::move(faceName)) {}

void SensorsPanelRenderer::Render(QImage& image, const PanelPage* page, bool showTlv) {
    // Comes before the null check, so a panel without pages is blank rather than showing the
    // previous page.
    image.fill(kBackground);
    if (page == nullptr) {
        return;
    }
    QPainter painter(&image);
    FitPage(painter, *page, showTlv);
    for (const SensorBoxAssignment& box : *page) {
        DrawBox(painter, box, showTlv);
    }
}

// A painter keeps the font it fitted to its first text; a longer reading later (more digits
// after the point) would run past its box. Every cell of a page has the same size, so the
// texts of the page are checked against the first box's rectangles.
void SensorsPanelRenderer::FitPage(const QPainter& painter, const PanelPage& page, bool showTlv) {
    // The first box supplies the rectangles below, and front() on an empty page is undefined.
    if (page.empty()) {
        return;
    }
    QStringList valuesOnly, valuesWithState, statesWithValue, statesOnly, tlvs;
    for (const SensorBoxAssignment& box : page) {
        // Mirrors the branches of DrawTexts. A text sorted into the wrong list would be fitted to
        // a rectangle it is not drawn in.
        if (box.reading.isEmpty()) {
            statesOnly << box.state;
        } else if (box.state.isEmpty()) {
            valuesOnly << box.reading;
        } else {
            valuesWithState << box.reading;
            statesWithValue << box.state;
        }
        // The TLV text appears only beside a reading, so boxes showing just a state do not
        // influence its size.
        if (showTlv && !box.reading.isEmpty()) {
            tlvs << box.tlv;
        }
    }
    const SensorBoxGeometry& g = page.front().geometry;
    const TextStyle style{Qt::white, true, QColor(kTextShadow), true, face_, false, false};
    valueOnly_.FitAll(painter, ToQRect(g.valueOnly), valuesOnly, style);
    valueWithState_.FitAll(painter, ToQRect(g.valueWithState), valuesWithState, style);
    stateWithValue_.FitAll(painter, ToQRect(g.stateWithValue), statesWithValue, style);
    stateOnly_.FitAll(painter, ToQRect(g.stateOnly), statesOnly, style);
    tlv_.FitAll(painter, ToQRect(g.tlv), tlvs, style);
}

void SensorsPanelRenderer::DrawBox(QPainter& painter, const SensorBoxAssignment& box,
                                   bool showTlv) {
    const SensorBoxGeometry& g = box.geometry;
    const QRect rect = ToQRect(g.box);
    const bool alarm = box.alarm != 0;
    const QRgb light = alarm ? kAlarmLight : kNormalLight;
    const QRgb dark = alarm ? kAlarmDark : kNormalDark;

    // Painted first and shifted right and down; the box then covers all but a strip along its
    // right and bottom edges.
    painter.fillRect(rect.translated(g.shadowOffset, g.shadowOffset), QColor(kShadow));
    TGradientRectDraw::Draw(painter, rect, QColor(light), QColor(light), QColor(dark),
                            GRADIENT_VERTICAL);
    // Dark above light makes the line look engraved. With separatorY = 75, a thin line takes rows
    // 75 and 76; a thick one takes 74 to 77, two dark and then two light.
    const int y = g.separatorY;
    HorizontalLine(painter, g.separatorX1, g.separatorX2, y, dark);
    HorizontalLine(painter, g.separatorX1, g.separatorX2, y + 1, light);
    if (g.thickLine) {
        HorizontalLine(painter, g.separatorX1, g.separatorX2, y - 1, dark);
        HorizontalLine(painter, g.separatorX1, g.separatorX2, y + 2, light);
    }
    DrawTexts(painter, box, showTlv);
}

void SensorsPanelRenderer::DrawTexts(QPainter& painter, const SensorBoxAssignment& box,
                                     bool showTlv) {
    const SensorBoxGeometry& g = box.geometry;
    const QColor white(Qt::white);
    const QColor shadow(kTextShadow);
    const TextStyle left{white, true, shadow, false, face_, false, false};
    const TextStyle centred{white, true, shadow, true, face_, false, false};

    // Name and component share the header rectangle and are not measured against each other here.
    name_.Draw(painter, ToQRect(g.header), box.name, left);
    if (!box.component.isEmpty()) {
        DrawSubscriptText(componentLetters_, componentDigits_, painter, ToQRect(g.header),
                          box.component, white, shadow, face_);
    }
    // Without a reading the state takes the middle of the box, and units and TLV are left out
    // because they would describe a missing value.
    if (box.reading.isEmpty()) {
        stateOnly_.Draw(painter, ToQRect(g.stateOnly), box.state, centred);
        return;
    }
    if (!box.units.isEmpty()) {
        DrawSuperscriptText(unitLetters_, unitDigits_, painter, ToQRect(g.units), box.units, white,
                            shadow, face_);
    }
    if (showTlv) {
        tlv_.Draw(painter, ToQRect(g.tlv), box.tlv, left);
    }
    // With no state to show, the reading gets the taller rectangle; otherwise the two are stacked.
    if (box.state.isEmpty()) {
        valueOnly_.Draw(painter, ToQRect(g.valueOnly), box.reading, centred);
    } else {
        valueWithState_.Draw(painter, ToQRect(g.valueWithState), box.reading, centred);
        stateWithValue_.Draw(painter, ToQRect(g.stateWithValue), box.state, centred);
    }
}

}  // namespace tavrin
