#pragma once

#include <QFrame>
#include <QRect>
#include <cstdint>

#include "publish/publisher.h"
#include "ui/draw/common_text_draw.h"
#include "ui/platform/posted_message_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrin {

// The bottom line of the frame: a caption and a progress bar while the Engine connects to
// controllers or reads their journals.
class MonitorStatusStringWindow : public PostedMessageWindow<QFrame> {
    Q_OBJECT
public:
    static constexpr int kHeight = 24;
    static constexpr const char* kConnectingText = "выполняется соединение:";
    static constexpr const char* kReadingText = "выполняется чтение журнала:";
    static constexpr const char* kUnacknowledgedText = "Неподтвержденных тревог: %1";

    explicit MonitorStatusStringWindow(QWidget* parent);
    ~MonitorStatusStringWindow() override;

    // Percentages 0..100, or -1 for none.
    void UpdateProgress(int connecting, int reading);
    // Alarms that came and went with nobody acknowledging them, from the station journal: the
    // left of the line says so in the alarm colour while there are any; a click opens the
    // journal at them.
    void ShowUnacknowledged(int64_t count);
    QPushButton* UnacknowledgedButton() const { return unacknowledged_; }
    // While the station publishes: the broker's state in words, in the alarm colour while it
    // is not connected or when events were lost.
    void ShowBroker(const BrokerStatus& status);
    QLabel* BrokerPane() const { return broker_; }
    // The station's own trouble (a journal held by another program, a recording that cannot
    // be written, publishing off) in the alarm colour until it is over; empty hides it.
    void ShowNotice(const QString& text);
    QLabel* NoticePane() const { return notice_; }
    // The pane's words (the events lost in the queue follow the state) and whether they are
    // an alarm.
    static QString BrokerPaneText(const BrokerStatus& status);
    static bool IsBrokerAlarm(const BrokerStatus& status);

    bool IsProgressShown() const { return visible_; }
    bool IsConnecting() const { return connecting_; }
    QString Caption() const;
    QProgressBar* Bar() const { return bar_; }
    QRect TextRect() const { return textRect_; }
    QRect BarRect() const { return barRect_; }
    // Where the caption was drawn last.
    QRect LastCaptionRect() const { return painter_.LastTextRect(); }
    int CaptionFontHeight() const { return painter_.FontHeight(); }

signals:
    void UnacknowledgedClicked();

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ComputeRects();

    TCommonTextDraw painter_{1, 1, 200};
    QString faceName_;
    QRect textRect_;
    QRect barRect_;
    bool visible_ = false;
    bool connecting_ = true;
    QProgressBar* bar_ = nullptr;
    QPushButton* unacknowledged_ = nullptr;
    QLabel* broker_ = nullptr;  // made when the station publishes
    QString brokerText_;        // whole; the pane may show it shortened
    QLabel* notice_ = nullptr;  // made at the first notice
    QString noticeText_;
};

}  // namespace tavrin
