/*
 * Gives table views a common frame of title, save button, timer and notifications. The constructor
 * subscribes the window's handle, and the derived class calls FinishCreation once its children
 * exist, which starts layout and timer. Posted messages pass an address check before they reach
 * OnNotification.
 */
#include "ui/report/report_view_content.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

#include "engine/notification_ids.h"
#include "ui/draw/ui_fonts.h"
#include "ui/draw/view_button.h"
#include "ui/monitor_context.h"
#include "ui/report/report_list_model.h"

namespace tavrin {

ReportViewContent::ReportViewContent(QWidget* parent, uint8_t address, QString title,
                                     std::initializer_list<uint32_t> notifications, int timerMs)
    : PostedMessageWindow<ControllerContentWindow>(parent),
      address_(address),
      title_(std::move(title)),
      timerMs_(timerMs) {
    if (parent != nullptr) {
        resize(parent->size());
    }
    for (uint32_t id : notifications) {
        AppEngine().Notifications().RegisterWindow(Handle(), id);
    }
}

ReportViewContent::~ReportViewContent() {
    timer_.stop();
    // The engine is reached only while a context exists, so a view that outlives it skips this
    // step.
    if (Context() != nullptr) {
        AppEngine().Notifications().UnregisterWindow(Handle());
    }
}

void ReportViewContent::FinishCreation() {
    saveButton_ = new ViewButton(this, SaveButtonRect(), QStringLiteral("Сохранить"), kSaveCommand);
    connect(saveButton_, &ViewButton::Command, this, [this](int) { Export(); });
    Relayout();
    timer_.start(timerMs_, this);
}

int ReportViewContent::ColumnWidth() const {
    // A window 1024 wide gives a column of 1000 and no extra; 1224 gives 1200 and an extra of 200.
    return std::max(width() - 24, 600);
}

int ReportViewContent::ExtraWidth() const {
    return std::max(ColumnWidth() - kDefaultContentWidth, 0);
}

int ReportViewContent::ColumnLeft() const {
    // In a window narrower than the 600 minimum the centred position would be negative, so the
    // left edge stays at 12.
    return std::max((width() - ColumnWidth()) / 2, 12);
}

QRect ReportViewContent::TitleRect() const {
    return EdgeRect(ColumnLeft(), 24, ColumnLeft() + ColumnWidth(), 42);
}

QRect ReportViewContent::SaveButtonRect() const {
    const int right = ColumnLeft() + ColumnWidth();
    return EdgeRect(right - 125, height() - 36, right, height() - 12);
}

void ReportViewContent::PaintTitle(QPainter& painter, const QRect& rect) {
    TextStyle style;
    style.color = Qt::black;
    style.faceName = GeneralFaceName();
    titlePainter_.Draw(painter, rect, title_, style);
}

void ReportViewContent::OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    // The address is compared on arrival, so SetAddress redirects the view without a new
    // registration.
    if (NotifiedAddress(lParam) == address_) {
        OnNotification(id, wParam);
    }
}

void ReportViewContent::resizeEvent(QResizeEvent* event) {
    ControllerContentWindow::resizeEvent(event);
    // Until FinishCreation there is no button, and the derived class's children may not exist for
    // Layout.
    if (saveButton_ != nullptr) {
        Relayout();
        update();
    }
}

void ReportViewContent::Relayout() {
    saveButton_->setGeometry(SaveButtonRect());
    Layout();
}

void ReportViewContent::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        OnTimer();
        return;
    }
    ControllerContentWindow::timerEvent(event);
}

}  // namespace tavrin
