/*
 * Turns engine snapshots of one controller into what the operator sees: each path takes a
 * ControllerSnapshot, passes it through ReadSensorsSnapshot and gives the result to the list. The
 * controller's notifications decide how much is redone, from a complete reload with the filter
 * reset down to an update of the cells in place. UpdateFlags derives ready_, lamp_ and banner_
 * from the snapshot; Layout and paintEvent rely on them, so the flags have to be set first. The
 * export takes its own snapshot and shares just the filter with the list.
 */
#include "ui/sensors/sensors_view_content_window.h"

#include <QPainter>

#include "engine/notification_ids.h"
#include "model/text_forms.h"
#include "ui/draw/indicator_wnd.h"
#include "ui/draw/ui_fonts.h"
#include "ui/draw/view_button.h"
#include "ui/monitor_context.h"
#include "ui/report/report_export.h"
#include "ui/sensors/sensors_view_filter_combo.h"
#include "ui/sensors/sensors_view_list_window.h"
#include "ui/trends_host.h"

namespace tavrin {

namespace {

// Without the banner the list starts at 48. The banner's rectangle runs from 48 to 96, so 102
// leaves a gap of 6 below it.
constexpr int kListTop = 48;
constexpr int kListTopUnderBanner = 102;
constexpr int kLampWidth = 8;
constexpr int kTitleShift = 14;
const QString kStoppedText =
    QStringLiteral("Измерения остановлены. Отображаются последние полученные значения.");
const QString kLostText =
    QStringLiteral("Нет соединения с контроллером. Отображаются последние полученные значения.");

}  // namespace

SensorsViewContentWindow::SensorsViewContentWindow(QWidget* parent, uint8_t address)
    : ReportViewContent(parent, address, QStringLiteral("Показания датчиков"),
                        {NOTIFY_CONTROLLER_STATE, NOTIFY_CONTROLLER_DATA, NOTIFY_SENSOR_TABLE},
                        500) {
    // The filter and the list must exist before anything can call Layout, which uses both without
    // checking them.
    filter_ = new SensorsViewFilterCombo(this);
    connect(filter_, &QComboBox::currentIndexChanged, this,
            &SensorsViewContentWindow::OnFilterChanged);
    list_ = new SensorsViewListWindow(this);
    connect(list_, &SensorsViewListWindow::TrendWanted, this, [this](int slot) {
        OpenTrends({Address(), {SensorNumber(static_cast<unsigned>(slot))}});
    });
    const ControllerSnapshot controller = AppEngine().Snapshot(Address());
    // The flags are worked out before creation is finished, so that the first layout already knows
    // about the lamp and the banner.
    UpdateFlags(controller);
    FinishCreation();
    list_->FullRebuild(ReadSensorsSnapshot(controller));
    EnableSave(controller);
}

SensorsViewContentWindow::~SensorsViewContentWindow() = default;

void SensorsViewContentWindow::SwitchController(uint8_t address) {
    SetAddress(address);
    Reload();
}

void SensorsViewContentWindow::Reload() {
    const ControllerSnapshot controller = AppEngine().Snapshot(Address());
    UpdateFlags(controller);
    // The combo and the list each hold the filter, so both go back to "all" here, before the
    // rebuild reads it.
    filter_->Reset(kSensorsFilterAll);
    list_->SetFilter(kSensorsFilterAll);
    list_->FullRebuild(ReadSensorsSnapshot(controller));
    EnableSave(controller);
}

// A state change may alter everything, so it reloads and drops the operator's filter. New data and
// a new sensor table keep the filter; the table needs a full rebuild because it may add or remove
// rows.
void SensorsViewContentWindow::OnNotification(uint32_t id, uintptr_t) {
    switch (id) {
        case NOTIFY_CONTROLLER_STATE:
            Reload();
            break;
        case NOTIFY_CONTROLLER_DATA: {
            const ControllerSnapshot controller = AppEngine().Snapshot(Address());
            UpdateFlags(controller);
            list_->RefreshInPlace(ReadSensorsSnapshot(controller));
            EnableSave(controller);
            break;
        }
        case NOTIFY_SENSOR_TABLE: {
            const ControllerSnapshot controller = AppEngine().Snapshot(Address());
            list_->FullRebuild(ReadSensorsSnapshot(controller));
            EnableSave(controller);
            break;
        }
        default:
            break;
    }
}

// The combo's index is used as the SensorsViewFilter value as it stands, so the order of the
// combo's texts must match that enum.
void SensorsViewContentWindow::OnFilterChanged(int index) {
    list_->SetFilter(index);
    list_->FullRebuild(ReadSensorsSnapshot(AppEngine().Snapshot(Address())));
}

void SensorsViewContentWindow::OnTimer() {
    list_->FitIfResized();
}

void SensorsViewContentWindow::EnableSave(const ControllerSnapshot& controller) {
    SaveButton()->setEnabled(controller.HasSensors());
}

// Example: a ready controller with sensors whose measurement is stopped gives running false and
// banner true. Without sensors there is no banner, as there are no old values to warn about.
void SensorsViewContentWindow::UpdateFlags(const ControllerSnapshot& controller) {
    ready_ = controller.IsControllerReady();
    const bool running = ready_ && controller.IsMeasurementRunning();
    const bool banner = controller.HasSensors() && !running;
    const bool changed = banner != banner_ || running != lamp_;
    banner_ = banner;
    lamp_ = running;
    // While the save button does not exist yet, the window is still being built and the layout is
    // left for later.
    if (changed && SaveButton() != nullptr) {
        Layout();
    }
    // Repaints even when neither flag changed: losing the link while already stopped changes just
    // ready_, which switches the banner's text and colour but moves nothing.
    update();
}

QRect SensorsViewContentWindow::BannerRect() const {
    return EdgeRect(ColumnLeft(), kListTop, ColumnLeft() + ColumnWidth(), 96);
}

QString SensorsViewContentWindow::BannerText() const {
    return ready_ ? kStoppedText : kLostText;
}

QColor SensorsViewContentWindow::BannerColour() const {
    return ready_ ? QColor(96, 96, 96) : QColor(200, 0, 0);
}

void SensorsViewContentWindow::Layout() {
    const int left = ColumnLeft();
    const int right = left + ColumnWidth();
    // The indicator exists exactly while the lamp is on. The pointer is cleared after the delete
    // because Indicator() hands it out and the check below relies on it.
    if (lamp_ && indicator_ == nullptr) {
        indicator_ = new TIndicatorWnd(this, EdgeRect(left, 24, left + kLampWidth, 42));
        indicator_->SetState(false, true, true);
        indicator_->show();
    } else if (!lamp_ && indicator_ != nullptr) {
        delete indicator_;
        indicator_ = nullptr;
    }
    if (indicator_ != nullptr) {
        indicator_->setGeometry(EdgeRect(left, 24, left + kLampWidth, 42));
    }
    const int top = banner_ ? kListTopUnderBanner : kListTop;
    list_->SetExtraWidth(ExtraWidth());
    list_->setGeometry(EdgeRect(left, top, right, height() - 42));
    filter_->setGeometry(right - ViewCombo::kWidth, kListTop - 26, ViewCombo::kWidth,
                         ViewCombo::kHeight);
}

void SensorsViewContentWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect title = TitleRect();
    // The shift of 14 clears the lamp, which is 8 wide and sits at the left edge of the column.
    if (lamp_) {
        title.setLeft(title.left() + kTitleShift);
    }
    PaintTitle(painter, title);
    if (!banner_) {
        return;
    }
    const QColor colour = BannerColour();
    painter.setPen(colour);
    // With a one-pixel pen drawRect paints one pixel past the width and height, hence the -1 on
    // both.
    painter.drawRect(BannerRect().adjusted(0, 0, -1, -1));
    TextStyle style;
    style.color = colour;
    style.centred = true;
    style.bold = true;
    style.faceName = GeneralFaceName();
    const int left = ColumnLeft();
    const QRect textRect = EdgeRect(left + 24, 62, left + ColumnWidth(), 82);
    if (!bannerPainter_.HasFont()) {
        // One font for both texts, fitted on the longer, so a lost link does not change it.
        bannerPainter_.Draw(painter, textRect, kLostText, style, true);
    }
    bannerPainter_.Draw(painter, textRect, BannerText(), style);
}

void SensorsViewContentWindow::Export() {
    // The filter is fixed when the export starts, while the readings are taken when the rows are
    // asked for.
    const int filter = list_->Filter();
    ExportCsv(this, ExportFileName("measurements", Address()), [this, filter] {
        return SensorsExportRows(ReadSensorsSnapshot(AppEngine().Snapshot(Address())), filter);
    });
}

}  // namespace tavrin
