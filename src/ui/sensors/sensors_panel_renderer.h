#pragma once

#include <QColor>
#include <QString>

#include "ui/draw/common_text_draw.h"
#include "ui/sensors/sensors_panel_pages.h"

class QImage;
class QPainter;

namespace tavrin {

// Draws a page of the sensors panel into an off-screen image. Each text area has its own
// painter, fitted on its first text and kept for the life of the renderer (the panel's).
class SensorsPanelRenderer {
public:
    static constexpr QRgb kBackground = 0xFFFFFFFF;
    static constexpr QRgb kShadow = 0xFFF0F0F0;       // RGB(240,240,240)
    static constexpr QRgb kAlarmLight = 0xFFFF0000;   // RGB(255,0,0)
    static constexpr QRgb kAlarmDark = 0xFFC80000;    // RGB(200,0,0)
    static constexpr QRgb kNormalLight = 0xFFC8C8C8;  // RGB(200,200,200)
    static constexpr QRgb kNormalDark = 0xFFA4A4A4;   // RGB(164,164,164)
    static constexpr QRgb kTextShadow = 0xFF808080;   // RGB(128,128,128)

    // faceName: the face of every text; empty means the desktop's general face.
    explicit SensorsPanelRenderer(QString faceName);

    // Fills the image white and draws every box of the page (only the background without
    // one).
    void Render(QImage& image, const PanelPage* page, bool showTlv);

private:
    // Fits the reading and state painters to the page's texts, so the longest fits its box.
    void FitPage(const QPainter& painter, const PanelPage& page, bool showTlv);
    void DrawBox(QPainter& painter, const SensorBoxAssignment& box, bool showTlv);
    void DrawTexts(QPainter& painter, const SensorBoxAssignment& box, bool showTlv);

    QString face_;
    TCommonTextDraw name_;
    TCommonTextDraw componentLetters_;
    TCommonTextDraw componentDigits_;
    TCommonTextDraw unitLetters_;
    TCommonTextDraw unitDigits_;
    TCommonTextDraw valueOnly_;
    TCommonTextDraw stateOnly_;
    TCommonTextDraw valueWithState_;
    TCommonTextDraw stateWithValue_;
    TCommonTextDraw tlv_;
};

}  // namespace tavrin
