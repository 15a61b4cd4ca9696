#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QFrame>
#include <array>

#include "platform/clock.h"

namespace tavrin {

// A small coloured lamp: grey, red, green or amber (both), optionally blinking with a
// period of 800 ms (lit for the second half of each period, grey for the first).
class TIndicatorWnd : public QFrame {
    Q_OBJECT

public:
    static constexpr int kTimerPeriodMs = 100;
    static constexpr uint32_t kBlinkPeriodMs = 800;

    TIndicatorWnd(QWidget* parent, const QRect& rect, Clock& clock = SystemClock::Instance());
    ~TIndicatorWnd() override;

    void SetState(bool red, bool green, bool blink);

    bool Red() const { return red_; }
    bool Green() const { return green_; }
    bool Blink() const { return blink_; }
    bool BlinkPhase() const { return blinkPhase_; }

    // The three colours of the diagonal gradient for a state; the first matching rule wins.
    static std::array<QColor, 3> Colours(bool red, bool green, bool blink, bool blinkPhase);

    // One tick of the blink timer (the timer calls it every 100 ms).
    void OnBlinkTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    Clock& clock_;
    QBasicTimer timer_;
    bool red_ = false;
    bool green_ = false;
    bool blink_ = false;
    bool blinkPhase_ = false;
};

}  // namespace tavrin
