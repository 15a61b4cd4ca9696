/*
 * A screen-sized window that shows sensor pages from an off-screen image. Timer ticks and engine
 * notifications both lead to a paging step and then to Render, which redraws the image and
 * schedules a repaint; paintEvent only copies the image. Keys and window-manager closes are posted
 * as a close request, and Close tells the owner instead of destroying the window itself. If the
 * source has nothing to show, Open stops early and the window has no image, renderer or timer.
 */
#include "ui/sensors/sensors_panel_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "engine/notification_ids.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/draw/station_art.h"
#include "ui/draw/ui_fonts.h"
#include "ui/monitor_context.h"
#include "ui/platform/registry_poster.h"
#include "ui/sensors/sensor_box_source.h"
#include "ui/window_messages.h"

namespace tavrin {
namespace {

// Each identifier registered here needs a case in OnPostedMessage, or its messages are dropped.
constexpr uint32_t kNotifications[] = {NOTIFY_CONTROLLER_STATE, NOTIFY_CONTROLLER_DATA,
                                       NOTIFY_SENSOR_TABLE};

// The fixed size applies only when Qt reports no primary screen.
QSize PrimaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().size() : QSize(1280, 800);
}

}  // namespace

SensorsPanelWindow::SensorsPanelWindow(WindowHandle owner, const PanelSettings& settings)
    : SensorsPanelWindow(owner, settings,
                         std::make_unique<EngineSensorBoxSource>(AppEngine(), AppSettings()),
                         SystemClock::Instance(), PrimaryScreenSize()) {}

SensorsPanelWindow::SensorsPanelWindow(WindowHandle owner, const PanelSettings& settings,
                                       std::unique_ptr<ISensorBoxSource> source, Clock& clock,
                                       QSize screenSize)
    : owner_(owner),
      settings_(settings),
      source_(std::move(source)),
      clock_(clock),
      paging_(settings.switchPeriod, settings.alertSwitchPeriod) {
    setWindowTitle(ProgramCaption());
    setAccessibleName(QStringLiteral("Панель датчиков"));
    setWindowIcon(StationIcon());
    setCursor(Qt::ArrowCursor);
    // Qt then skips erasing the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(QRect(QPoint(0, 0), screenSize));
    // The order matters: the pages need the cells, and Open draws the first page, so both must
    // exist before it runs.
    cells_ = BuildPanelGeometry(screenSize.width(), screenSize.height(), settings_.panelConfig);
    paging_.Reset(clock_.TickCount());
    RebuildPages();
    Open();
}

// The timer may still run if Close was never called. Unregistering needs the engine, so it is
// skipped when the context is already gone.
SensorsPanelWindow::~SensorsPanelWindow() {
    if (timerId_ != 0) {
        killTimer(timerId_);
    }
    if (registered_ && Context() != nullptr) {
        AppEngine().Notifications().UnregisterWindow(Handle());
    }
}

void SensorsPanelWindow::Open() {
    if (!source_->CanShow()) {
        // Nothing to show without connections or polling: back to the frame.
        PostToSelf(kCloseRequest);
        return;
    }
    // Uses the widget's size, which the constructor set through setGeometry; the image is not
    // resized later.
    image_ = QImage(size(), QImage::Format_RGB32);
    renderer_.emplace(GeneralFaceName());
    Render();
    if (Context() != nullptr) {
        for (uint32_t id : kNotifications) {
            AppEngine().Notifications().RegisterWindow(Handle(), id);
        }
        registered_ = true;
    }
    timerId_ = startTimer(kTimerPeriodMs);
}

void SensorsPanelWindow::RebuildPages() {
    pages_ = BuildPages(*source_, cells_, settings_.showTlv == 1);
}

void SensorsPanelWindow::Render() {
    // The renderer is missing when Open returned early, and messages may still arrive until the
    // owner reacts.
    if (renderer_) {
        const PanelPage* page = paging_.Current(pages_);
        renderer_->Render(image_, page, settings_.showTlv == 1);
        // The page is painted as pixels, so the description is the only text form a screen reader
        // gets.
        setAccessibleDescription(page != nullptr ? PageSummary(*page) : QString());
        update();
    }
}

void SensorsPanelWindow::OnTimer() {
    // Between page changes a tick costs no drawing; new values arrive through notifications
    // instead.
    if (paging_.Step(pages_, clock_.TickCount())) {
        Render();
    }
}

void SensorsPanelWindow::OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    // The low byte of lParam carries the controller address.
    const auto address = static_cast<uint8_t>(lParam & 0xFF);
    switch (id) {
        case kCloseRequest:
            Close();
            return;
        case NOTIFY_CONTROLLER_STATE:
            // With wParam 1 the set of pages is built anew; other values refresh only that
            // controller's boxes in place.
            if (wParam == 1) {
                RebuildPages();
            } else {
                RefreshControllerState(pages_, *source_, address);
            }
            break;
        case NOTIFY_CONTROLLER_DATA:
            RefreshControllerState(pages_, *source_, address);
            break;
        case NOTIFY_SENSOR_TABLE:
            RebuildPages();
            break;
        default:
            return;
    }
    // Stepping before drawing shows a new alarm at once and replaces an index that a rebuild left
    // past the last page. The result is ignored because the contents may have changed even if the
    // page did not.
    paging_.Step(pages_, clock_.TickCount());
    Render();
}

void SensorsPanelWindow::Close() {
    // Several key presses can queue several close requests; the flag makes sure the owner is told
    // once.
    if (closing_) {
        return;
    }
    closing_ = true;
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    PostWindowMessage(owner_, MSG_SENSORS_PANEL_CLOSED);
}

void SensorsPanelWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image_.isNull()) {
        painter.fillRect(rect(), Qt::white);
    } else {
        painter.drawImage(0, 0, image_);
    }
}

void SensorsPanelWindow::keyPressEvent(QKeyEvent* event) {
    // The key itself is not examined: whichever arrives here closes the panel.
    event->accept();
    PostToSelf(kCloseRequest);
}

void SensorsPanelWindow::closeEvent(QCloseEvent* event) {
    // The owner destroys the panel; a close from the window manager asks it to.
    event->ignore();
    PostToSelf(kCloseRequest);
}

void SensorsPanelWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) {
        OnTimer();
    }
}

}  // namespace tavrin
