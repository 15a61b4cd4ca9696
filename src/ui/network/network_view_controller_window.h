#pragma once

#include <QBasicTimer>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/clock.h"
#include "ui/draw/common_text_draw.h"
#include "ui/network/network_layout.h"
#include "ui/platform/posted_message_window.h"

namespace tavrin {

struct ControllerSnapshot;
class TIndicatorWnd;
class ViewButton;
class ViewDropDownButton;

// The controller panel on top of the network view: link and measurement state, display
// board, firmware version and the controller's clock, and the buttons and menus that open
// the controller's operations.
class NetworkViewControllerWindow : public PostedMessageWindow<QWidget> {
    Q_OBJECT

public:
    enum PanelState : int {
        kNotEvaluated = 0,
        kNoLink = 1,
        kStopped = 2,
        kRunning = 3,
        kStopping = 4,
    };
    static constexpr int kClockTimerMs = 1000;
    // A controller clock further than this from the station's is drawn red.
    static constexpr int64_t kClockToleranceSeconds = 60;

    NetworkViewControllerWindow(QWidget* parent, const QRect& rect, uint8_t address,
                                Clock& clock = SystemClock::Instance());
    ~NetworkViewControllerWindow() override;

    // Another controller: everything is evaluated and painted afresh.
    void SetController(uint8_t address);
    uint8_t Address() const { return address_; }

    // Re-reads the controller's state; true when it changed (and the panel was repainted).
    bool Refresh();
    int State() const { return state_; }

    // Runs a command of the panel's buttons and menus.
    void OnCommand(int command);

    // The clock as shown now (controller clock advanced by the station time since it was
    // read) and its colour; false / black without a valid clock.
    bool ShownClock(int64_t& shown) const;
    static QColor ClockColour(int64_t shown, int64_t now);

    TIndicatorWnd* MeasurementIndicator() const { return measurementIndicator_; }
    TIndicatorWnd* BoardIndicator() const { return boardIndicator_; }
    ViewButton* MeasureButton() const { return measureButton_; }
    ViewDropDownButton* NetworkButton() const { return networkButton_; }
    ViewDropDownButton* SettingsButton() const { return settingsButton_; }
    const ControllerPanelLayout& Layout() const { return layout_; }
    // Where the version text was last drawn.
    QRect VersionTextRect() const { return versionDraw_.LastTextRect(); }

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool Refresh(const ControllerSnapshot& controller);
    void ReadControllerData(const ControllerSnapshot& controller);
    void ShowLinked(const ControllerSnapshot& controller);
    void ConnectCommands(ViewButton* button);
    void DropLinkedControls();
    void UpdateMeasureButton(bool activeSensors);
    void UpdateMeasurementIndicator(bool activeSensors);
    void UpdateBoardIndicator();
    void OnControllerData(const ControllerSnapshot& controller);
    void OnSensorTable(const ControllerSnapshot& controller);
    void PlaceChildren();
    void MakeClockBuffers();
    void RepaintClock();
    void NewNetwork();
    void AddDevices();

    void PaintNoLink(QPainter& painter);
    void PaintLinked(QPainter& painter);
    void PaintClock(QPainter& painter);
    void PaintClockBuffer(QPainter& painter, QPixmap& buffer, const QRect& area,
                          TCommonTextDraw& draw, const QString& text, const QColor& colour);

    Clock& clock_;
    uint8_t address_;
    int state_ = kNotEvaluated;
    QString version_;
    bool boardConnected_ = false;
    bool clockValid_ = false;
    int64_t controllerTime_ = 0;
    int64_t readAt_ = 0;

    ControllerPanelLayout layout_;
    QString faceName_;
    TIndicatorWnd* measurementIndicator_ = nullptr;
    TIndicatorWnd* boardIndicator_ = nullptr;
    ViewButton* measureButton_ = nullptr;
    ViewDropDownButton* networkButton_ = nullptr;
    ViewDropDownButton* settingsButton_ = nullptr;

    TCommonTextDraw titleDraw_;
    TCommonTextDraw noLinkDraw_;
    TCommonTextDraw versionDraw_;
    TCommonTextDraw measurementDraw_;
    TCommonTextDraw boardDraw_;
    TCommonTextDraw clockLabelDraw_;
    TCommonTextDraw dateDraw_;
    TCommonTextDraw timeDraw_;
    // The clock is drawn off-screen and copied, so its second-by-second repaint never shows
    // a half-drawn area.
    QPixmap dateBuffer_;
    QPixmap timeBuffer_;
    QBasicTimer clockTimer_;
};

}  // namespace tavrin
