#pragma once

#include <QRect>
#include <cstdint>

class QPainter;

namespace tavrin {

// What an alert strip line is about, told at a glance by the icon before its text.
enum class AlertIconKind {
    kThreshold2,  // a white triangle with "2"
    kThreshold1,  // a yellow triangle with "1"
    kFault,       // a white disc with "!": faulty, not answering, overflow, short circuit
    kLink,        // a broken link: the controller cannot be reached or is not ours
};

AlertIconKind AlertIconFor(int32_t alarmType);

// Draws the icon into the box (square, drawn on the strip's red).
void DrawAlertIcon(QPainter& painter, const QRect& box, AlertIconKind kind);

}  // namespace tavrin
