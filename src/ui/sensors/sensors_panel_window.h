#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "config/settings.h"
#include "platform/clock.h"
#include "ui/platform/posted_message_window.h"
#include "ui/sensors/sensors_panel_pages.h"
#include "ui/sensors/sensors_panel_paging.h"
#include "ui/sensors/sensors_panel_renderer.h"

namespace tavrin {

class ISensorBoxSource;

// The full-screen board for wall displays: the installed sensors of every controller as
// large boxes, a page of them at a time, pages with alarms first. Everything is drawn into an
// off-screen image of the screen size; painting only copies it. Any key closes the panel:
// it tells its owner (MSG_SENSORS_PANEL_CLOSED), which destroys it and shows the frame.
class SensorsPanelWindow : public PostedMessageWindow<QWidget> {
    Q_OBJECT
public:
    static constexpr uint32_t kCloseRequest = 0x0010;
    static constexpr int kTimerPeriodMs = 200;

    // The program's panel: the Engine and the connection list through the published context,
    // the primary screen's size.
    SensorsPanelWindow(WindowHandle owner, const PanelSettings& settings);
    // source: what the boxes show; screenSize: the size of the window and the image.
    SensorsPanelWindow(WindowHandle owner, const PanelSettings& settings,
                       std::unique_ptr<ISensorBoxSource> source, Clock& clock, QSize screenSize);
    ~SensorsPanelWindow() override;

    // One tick of the 200 ms timer: a paging step, drawn when the page changed.
    void OnTimer();

    const Pages& PanelPages() const { return pages_; }
    int CurrentPage() const { return paging_.CurrentPage(); }
    const QImage& Image() const { return image_; }
    bool IsClosing() const { return closing_; }

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Open();
    void RebuildPages();
    void Render();
    void Close();

    WindowHandle owner_;
    PanelSettings settings_;
    std::unique_ptr<ISensorBoxSource> source_;
    Clock& clock_;
    std::vector<SensorBoxGeometry> cells_;
    Pages pages_;
    PanelPaging paging_;
    QImage image_;
    std::optional<SensorsPanelRenderer> renderer_;
    int timerId_ = 0;
    bool registered_ = false;
    bool closing_ = false;
};

}  // namespace tavrin
