#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/draw/common_text_draw.h"

namespace tavrin {

// The red strip across the top of the frame with the first alarms' texts. The frame sizes
// it; a click silences the alarm beep until the next new alarm.
class MonitorAlertsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5;
    struct MessageLine {
        QString text;
        QRect rect;
        int32_t type = 0;  // the alarm's type: its icon

        // The icon's box, square, in the room left of the text.
        QRect IconRect() const { return QRect(rect.left() - 22, rect.top() - 1, 16, 16); }
    };

    explicit MonitorAlertsWindow(QWidget* parent);

    // Height of a strip showing n lines.
    static int HeightFor(int lines) { return 21 * lines + 23; }

    // Rebuilds the lines from the alarm list (at most n of them).
    void Refill(int n);

    const std::vector<MessageLine>& Lines() const { return lines_; }
    bool HasMore() const { return more_; }
    // Where ". . ." goes: under the last line.
    QRect MoreRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void UpdateCursor();

    std::vector<MessageLine> lines_;
    bool more_ = false;
    TCommonTextDraw painter_{1, 1, 200};
    QString faceName_;
};

}  // namespace tavrin
