/*
 * Gives a titled table panel its common behaviour: the title is painted here, while the list and
 * its placement come from the derived class through TableList and PlaceChildren. A derived class
 * calls StartListening once its list exists; this registers the window handle for notifications
 * and starts the timer that refits the list.
 */
#include "ui/network/network_table_panel.h"

#include <QPainter>
#include <QTimerEvent>

#include "ui/draw/edge_rect.h"
#include "ui/draw/ui_fonts.h"
#include "ui/monitor_context.h"
#include "ui/report/report_list_view.h"

namespace tavrin {

void SetNetworkViewLook(QWidget& window) {
    window.setAutoFillBackground(true);
    QPalette white = window.palette();
    white.setColor(QPalette::Window, Qt::white);
    window.setPalette(white);
    window.setCursor(Qt::ArrowCursor);
}

NetworkTablePanel::NetworkTablePanel(QWidget* parent, const QRect& rect, uint8_t address,
                                     QString title)
    : PostedMessageWindow<QWidget>(parent),
      address_(address),
      title_(std::move(title)),
      faceName_(GeneralFaceName()) {
    SetNetworkViewLook(*this);
    setGeometry(rect);
}

NetworkTablePanel::~NetworkTablePanel() {
    timer_.stop();
    // The engine is reached only while a context exists, so a panel destroyed after it skips the
    // unregistering.
    if (Context() != nullptr) {
        AppEngine().Notifications().UnregisterWindow(Handle());
    }
}

void NetworkTablePanel::SetExtraWidth(int pixels) {
    // TableList may return null; the width is then dropped, not kept for later.
    if (ReportListView* list = TableList()) {
        list->SetExtraWidth(pixels);
    }
}

void NetworkTablePanel::StartListening(std::initializer_list<uint32_t> notifications) {
    for (uint32_t id : notifications) {
        AppEngine().Notifications().RegisterWindow(Handle(), id);
    }
    timer_.start(kTimerMs, this);
}

void NetworkTablePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TextStyle style;
    style.color = Qt::black;
    style.faceName = faceName_;
    titleDraw_.Draw(painter, EdgeRect(0, 0, width(), 18), title_, style);
}

void NetworkTablePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    titleDraw_.ResetFont();
    PlaceChildren();
}

void NetworkTablePanel::timerEvent(QTimerEvent* event) {
    // Ticks of other timers go to the base class; only the panel's own timer refits the list.
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    if (ReportListView* list = TableList()) {
        list->FitIfResized();
    }
}

}  // namespace tavrin
