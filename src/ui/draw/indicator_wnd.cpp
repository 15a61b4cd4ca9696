/*
 * Paints a small sunken lamp whose colour follows three flags and which can blink. SetState stores
 * the flags and asks for a repaint; a timer that runs from construction on derives the blink phase
 * from the clock and repaints when the phase flips. paintEvent turns flags and phase into three
 * colours and hands them to the diagonal gradient.
 */
#include "ui/draw/indicator_wnd.h"

#include <QPainter>
#include <QTimerEvent>

#include "ui/draw/gradient_rect_draw.h"

namespace tavrin {
namespace {

using ColourSet = std::array<QColor, 3>;

// Each set runs from dark to light with differing neighbours, which is what makes the gradient use
// all three colours.
const ColourSet kGrey = {QColor(164, 164, 164), QColor(192, 192, 192), QColor(230, 230, 230)};
const ColourSet kRed = {QColor(164, 0, 0), QColor(192, 0, 0), QColor(230, 0, 0)};
const ColourSet kGreen = {QColor(0, 164, 0), QColor(0, 192, 0), QColor(0, 230, 0)};
const ColourSet kAmber = {QColor(192, 128, 0), QColor(255, 164, 0), QColor(255, 192, 0)};

}  // namespace

TIndicatorWnd::TIndicatorWnd(QWidget* parent, const QRect& rect, Clock& clock)
    : QFrame(parent), clock_(clock) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(background);
    setAutoFillBackground(true);
    setGeometry(rect);
    show();
    timer_.start(kTimerPeriodMs, this);
}

TIndicatorWnd::~TIndicatorWnd() {
    timer_.stop();
}

std::array<QColor, 3> TIndicatorWnd::Colours(bool red, bool green, bool blink, bool blinkPhase) {
    // Tested first, so a blinking lamp goes grey in its unlit phase whatever red and green say.
    if ((blink && !blinkPhase) || (!red && !green)) {
        return kGrey;
    }
    if (red && green) {
        return kAmber;
    }
    return red ? kRed : kGreen;
}

void TIndicatorWnd::SetState(bool red, bool green, bool blink) {
    red_ = red;
    green_ = green;
    blink_ = blink;
    update();
}

void TIndicatorWnd::OnBlinkTimer() {
    if (!blink_) {
        return;
    }
    // Taken from the clock instead of counted ticks, so late timer events do not add up to a
    // drift. A remainder of 400 is still unlit, 401 is lit.
    const bool phase = clock_.TickCount() % kBlinkPeriodMs > kBlinkPeriodMs / 2;
    if (phase != blinkPhase_) {
        blinkPhase_ = phase;
        update();
    }
}

void TIndicatorWnd::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        OnBlinkTimer();
        return;
    }
    QFrame::timerEvent(event);
}

void TIndicatorWnd::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const auto colours = Colours(red_, green_, blink_, blinkPhase_);
    TGradientRectDraw::Draw(painter, contentsRect(), colours[0], colours[1], colours[2],
                            GRADIENT_DIAGONAL);
}

}  // namespace tavrin
