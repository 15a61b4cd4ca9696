/*
 * Shows one controller's link, measurement state, display board, version and clock, and offers its
 * commands. Refresh reduces a snapshot to one state value, and a change of that value rebuilds the
 * panel: without link the indicators and buttons are dropped, with link they are created or
 * updated. Notifications that leave the state unchanged take narrower paths that repaint only part
 * of the panel. Between readings a timer advances the clock from the last controller time.
 * Commands arrive queued from the buttons and open dialogs for the current address.
 */
#include "ui/network/network_view_controller_window.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <array>
#include <string>

#include "engine/notification_ids.h"
#include "recording/csv_format.h"
#include "ui/dialogs/network_dialogs.h"
#include "ui/draw/indicator_wnd.h"
#include "ui/draw/ui_fonts.h"
#include "ui/draw/view_drop_down_button.h"
#include "ui/monitor_context.h"
#include "ui/network/network_menus.h"
#include "ui/network/network_table_panel.h"
#include "ui/platform/command_state.h"

namespace tavrin {
namespace {

const QColor kNoLinkColour(200, 0, 0);
const QColor kLineColour(64, 64, 64);
const QColor kBoardUnknownColour(196, 196, 196);
const QColor kClockOffColour(220, 0, 0);

constexpr std::array<uint32_t, 3> kNotifications = {NOTIFY_CONTROLLER_STATE, NOTIFY_CONTROLLER_DATA,
                                                    NOTIFY_SENSOR_TABLE};

// The commands that only open a dialog for the panel's controller.
struct PanelDialogCommand {
    int command;
    NetworkDialog dialog;
    // Handed to the dialog unchanged; it is what tells the five ClearLists entries apart, and is 0
    // for the other dialogs.
    int mode;
};
// OnCommand searches this table first. ID_NEW_NETWORK and ID_ADD_DEVICES are absent because each
// of them runs two dialogs in a row.
constexpr PanelDialogCommand kDialogCommands[] = {
    {ID_MEASURE_CONTROL, NetworkDialog::MeasureControl, 0},
    {ID_SET_TIME, NetworkDialog::SetTime, 0},
    {ID_CLEAR_JOURNALS, NetworkDialog::ClearJournal, 0},
    {ID_SET_PASSWORD, NetworkDialog::SetPassword, 0},
    {ID_DIAGNOSTICS, NetworkDialog::Diagnostics, 0},
    {ID_ADD_SENSOR, NetworkDialog::SensorEnterInsert, 0},
    {ID_CLEAR_LINKS, NetworkDialog::ClearLists, kClearListsLinks},
    {ID_CLEAR_PASSIVE, NetworkDialog::ClearLists, kClearListsPassive},
    {ID_CLEAR_ALL, NetworkDialog::ClearLists, kClearListsAll},
    {ID_CLEAR_SENSORS, NetworkDialog::ClearLists, kClearListsSensors},
    {ID_CLEAR_RELAYS, NetworkDialog::ClearLists, kClearListsRelays},
    {ID_RESET_RELAYS, NetworkDialog::ResetRelays, 0},
};

TextStyle Style(const QColor& colour, const QString& face, bool centred = false, bool bold = false,
                bool italic = false) {
    TextStyle style;
    style.color = colour;
    style.centred = centred;
    style.faceName = face;
    style.bold = bold;
    style.italic = italic;
    return style;
}

// Every state but running and stopping reads as stopped. PaintLinked is the only caller and is not
// reached without link or before the first evaluation, so the default case does not mislabel those
// states.
QString MeasurementText(int state) {
    switch (state) {
        case NetworkViewControllerWindow::kRunning:
            return QStringLiteral("измерения запущены");
        case NetworkViewControllerWindow::kStopping:
            return QStringLiteral("измерения останавливаются");
        default:
            return QStringLiteral("измерения остановлены");
    }
}

// Stopping still counts as measuring, so the board status stays on show and the button keeps its
// stop label until the controller has really stopped.
bool IsMeasuring(int state) {
    return state == NetworkViewControllerWindow::kRunning ||
           state == NetworkViewControllerWindow::kStopping;
}

}  // namespace

NetworkViewControllerWindow::NetworkViewControllerWindow(QWidget* parent, const QRect& rect,
                                                         uint8_t address, Clock& clock)
    : PostedMessageWindow<QWidget>(parent), clock_(clock), address_(address) {
    SetNetworkViewLook(*this);
    faceName_ = GeneralFaceName();
    setGeometry(rect);
    // Must precede Refresh, because ShowLinked places the controls it creates by the rectangles of
    // layout_.
    layout_ = ComputeControllerPanelLayout(width(), height());
    Refresh();
    MakeClockBuffers();
    for (uint32_t id : kNotifications) {
        AppEngine().Notifications().RegisterWindow(Handle(), id);
    }
    clockTimer_.start(kClockTimerMs, this);
    show();
}

NetworkViewControllerWindow::~NetworkViewControllerWindow() {
    clockTimer_.stop();
    // Without a context there is no engine to unregister from.
    if (Context() != nullptr) {
        AppEngine().Notifications().UnregisterWindow(Handle());
    }
}

void NetworkViewControllerWindow::SetController(uint8_t address) {
    address_ = address;
    // Refresh never yields kNotEvaluated, so its comparison is sure to see a change and reads the
    // new controller's data. Without this, moving between two stopped controllers would keep the
    // old version, clock and menu.
    state_ = kNotEvaluated;
    Refresh();
}

bool NetworkViewControllerWindow::Refresh() {
    return Refresh(AppEngine().Snapshot(address_));
}

// Returns true when the state changed and the whole panel was brought up to date, false when
// nothing was touched. OnPostedMessage relies on this to decide whether a partial update is still
// needed.
bool NetworkViewControllerWindow::Refresh(const ControllerSnapshot& controller) {
    int state = kNoLink;
    if (controller.IsControllerReady()) {
        bool stopping = false;
        const bool running = controller.GetMeasurementState(stopping);
        // The stopping mark counts only while measurement is running; if it is not running, the
        // state is kStopped whatever the mark says.
        state = !running ? kStopped : (stopping ? kStopping : kRunning);
    }
    if (state == state_) {
        return false;
    }
    state_ = state;
    // Values read over the lost link are cleared along with the controls, so that nothing of them
    // is shown while there is no link.
    if (state_ == kNoLink) {
        version_.clear();
        boardConnected_ = false;
        clockValid_ = false;
        DropLinkedControls();
    } else {
        ReadControllerData(controller);
        ShowLinked(controller);
    }
    update();
    return true;
}

void NetworkViewControllerWindow::ReadControllerData(const ControllerSnapshot& controller) {
    std::string version;
    const QString shown =
        controller.GetControllerVersion(version) ? QString::fromStdString(version) : QString();
    if (shown != version_) {
        // The font was fitted to the version shown before (the view serves every controller);
        // a longer text needs its own.
        versionDraw_.ResetFont();
        version_ = shown;
    }
    boardConnected_ = controller.IsDisplayBoardConnected();
    // The controller's time and the local moment of reading belong together: ShownClock computes
    // from the pair, so both must be replaced by the same call.
    clockValid_ = controller.GetControllerTime(controllerTime_, readAt_);
}

// Creates the controls that do not exist and updates those that do, so it serves both a new link
// and a change between stopped, running and stopping. Needs state_ to be set already, since the
// update helpers read it.
void NetworkViewControllerWindow::ShowLinked(const ControllerSnapshot& controller) {
    const bool activeSensors = controller.HasActiveSensors();
    if (measurementIndicator_ == nullptr) {
        measurementIndicator_ = new TIndicatorWnd(this, layout_.measurementIndicator, clock_);
    }
    UpdateMeasurementIndicator(activeSensors);
    if (boardIndicator_ == nullptr) {
        boardIndicator_ = new TIndicatorWnd(this, layout_.boardIndicator, clock_);
    }
    UpdateBoardIndicator();
    if (measureButton_ == nullptr) {
        measureButton_ = new ViewButton(this, layout_.measureButton, QString(), ID_MEASURE_CONTROL);
        ConnectCommands(measureButton_);
    }
    UpdateMeasureButton(activeSensors);
    // Chosen afresh on each call, because the panel can switch between a compact and another model
    // while its button stays.
    const MenuEntries& network = controller.IsCompactModel() ? CompactNetworkMenu() : NetworkMenu();
    if (networkButton_ == nullptr) {
        networkButton_ = new ViewDropDownButton(this, layout_.networkButton, QStringLiteral("Сеть"),
                                                ID_NETWORK_MENU, network);
        ConnectCommands(networkButton_);
    } else {
        networkButton_->SetMenu(network);
    }
    // The network may be changed only while measurement is stopped; in the running and stopping
    // states the button carries the reason instead.
    EnableOrSayWhy(networkButton_, state_ == kStopped,
                   QStringLiteral("Остановите измерения, чтобы изменить сеть"));
    if (settingsButton_ == nullptr) {
        settingsButton_ =
            new ViewDropDownButton(this, layout_.settingsButton, QStringLiteral("Настройки"),
                                   ID_SETTINGS_MENU, ControllerSettingsMenu());
        ConnectCommands(settingsButton_);
    }
}

// A command runs once the click or the menu that gave it has returned: its dialog is modal,
// and the link may drop while it is open, which takes the buttons and their menus away.
void NetworkViewControllerWindow::ConnectCommands(ViewButton* button) {
    connect(button, &ViewButton::Command, this, &NetworkViewControllerWindow::OnCommand,
            Qt::QueuedConnection);
}

void NetworkViewControllerWindow::DropLinkedControls() {
    // Hidden at once, deleted from the event loop: nothing of a control is on the stack then.
    auto drop = [](auto*& control) {
        // The pointer is taken by reference, so setting it to null here clears the member itself.
        // The other methods then skip the control, and ShowLinked creates a new one at the next
        // link.
        if (control != nullptr) {
            control->hide();
            control->setEnabled(false);
            control->deleteLater();
            control = nullptr;
        }
    };
    drop(measurementIndicator_);
    drop(boardIndicator_);
    drop(measureButton_);
    drop(networkButton_);
    drop(settingsButton_);
}

// Label and availability follow different rules. Running without active sensors keeps the button
// enabled, so measurement can still be stopped; stopped without active sensors disables it, and
// stopping disables it in either case.
void NetworkViewControllerWindow::UpdateMeasureButton(bool activeSensors) {
    if (measureButton_ == nullptr) {
        return;
    }
    measureButton_->setText(IsMeasuring(state_) ? QStringLiteral("Остановить")
                                                : QStringLiteral("Запустить"));
    EnableOrSayWhy(measureButton_, (activeSensors || state_ == kRunning) && state_ != kStopping,
                   state_ == kStopping
                       ? QStringLiteral("Измерения останавливаются")
                       : QStringLiteral("Нет активных датчиков: измерения запускать нечем"));
}

// The first two arguments exclude each other: active sensors while idle, or measuring. Stopping
// sets the second and the third together, and idle without active sensors sets none.
void NetworkViewControllerWindow::UpdateMeasurementIndicator(bool activeSensors) {
    if (measurementIndicator_ != nullptr) {
        measurementIndicator_->SetState(activeSensors && !IsMeasuring(state_), IsMeasuring(state_),
                                        state_ == kStopping);
    }
}

// While measuring exactly one of the first two arguments is true, depending on the board;
// otherwise all three are false, because the board's connection is not reported then.
void NetworkViewControllerWindow::UpdateBoardIndicator() {
    if (boardIndicator_ != nullptr) {
        const bool measuring = IsMeasuring(state_);
        boardIndicator_->SetState(measuring && !boardConnected_, measuring && boardConnected_,
                                  false);
    }
}

void NetworkViewControllerWindow::OnPostedMessage(uint32_t id, uintptr_t, intptr_t lParam) {
    // Notifications come for every controller; those of other addresses are dropped before a
    // snapshot is taken.
    if (NotifiedAddress(lParam) != address_) {
        return;
    }
    const ControllerSnapshot controller = AppEngine().Snapshot(address_);
    switch (id) {
        case NOTIFY_CONTROLLER_STATE:
            Refresh(controller);
            break;
        case NOTIFY_CONTROLLER_DATA:
            // Refresh goes first, as any notification may be the one that reveals a changed state.
            // If it reports a change, everything is already updated and the narrower handler would
            // only repeat the work.
            if (!Refresh(controller)) {
                OnControllerData(controller);
            }
            break;
        case NOTIFY_SENSOR_TABLE:
            if (!Refresh(controller)) {
                OnSensorTable(controller);
            }
            break;
        default:
            break;
    }
}

// Runs when new data left the state as it was. The indicator depends on the board only while
// measuring, so it is left alone otherwise.
void NetworkViewControllerWindow::OnControllerData(const ControllerSnapshot& controller) {
    boardConnected_ = controller.IsDisplayBoardConnected();
    if (IsMeasuring(state_)) {
        UpdateBoardIndicator();
    }
    update(layout_.boardText);
    // With no link there is no clock on the panel, and clockValid_ must stay false.
    if (state_ != kNoLink) {
        clockValid_ = controller.GetControllerTime(controllerTime_, readAt_);
        RepaintClock();
    }
}

// May also run without link, when the indicator and the button do not exist; both update helpers
// check for null.
void NetworkViewControllerWindow::OnSensorTable(const ControllerSnapshot& controller) {
    const bool activeSensors = controller.HasActiveSensors();
    UpdateMeasurementIndicator(activeSensors);
    update(layout_.measurementText);
    UpdateMeasureButton(activeSensors);
}

// A command found neither in the table nor among the two handled below is ignored.
void NetworkViewControllerWindow::OnCommand(int command) {
    for (const PanelDialogCommand& entry : kDialogCommands) {
        if (entry.command == command) {
            OpenNetworkDialog(this, entry.dialog, address_, -1, kDeviceSensor, entry.mode);
            return;
        }
    }
    if (command == ID_NEW_NETWORK) {
        NewNetwork();
    } else if (command == ID_ADD_DEVICES) {
        AddDevices();
    }
}

void NetworkViewControllerWindow::NewNetwork() {
    // The sensors' settings as they are now: a new network may bring their links back.
    NetworkDialogRequest explore;
    explore.dialog = NetworkDialog::ExploreNetwork;
    explore.address = address_;
    // The records are written by slot index, so the vector gets its full size before the loop.
    explore.savedRecords.resize(kMaxSensorSlots);
    const ControllerSnapshot controller = AppEngine().Snapshot(address_);
    for (int slot = 0; slot < kMaxSensorSlots; ++slot) {
        controller.GetSensorRecord(slot, explore.savedRecords[slot]);
    }
    NetworkDialogRequest create;
    create.dialog = NetworkDialog::CreateNetwork;
    create.address = address_;
    create.keepLinks = true;
    // The records above are gathered before this dialog opens, so they hold the settings from
    // before the new network is created. If it is not accepted, they are discarded and no
    // exploration starts.
    if (OpenNetworkDialog(this, create) != QDialog::Accepted) {
        return;
    }
    // keepLinks starts as true, and its value after the dialog selects the mode of the
    // exploration.
    explore.mode = create.keepLinks ? kExploreNewKeepingLinks : kExploreNew;
    OpenNetworkDialog(this, explore);
}

// Exploration in add mode follows only when the update dialog was accepted.
void NetworkViewControllerWindow::AddDevices() {
    if (OpenNetworkDialog(this, NetworkDialog::UpdateNetwork, address_) == QDialog::Accepted) {
        OpenNetworkDialog(this, NetworkDialog::ExploreNetwork, address_, -1, kDeviceSensor,
                          kExploreAdd);
    }
}

// Advances the last controller time by the local time passed since it was read: time 1000 read at
// local 5000 is shown as 1007 at local 5007. Returns false and leaves shown untouched when there
// is no valid reading or no link.
bool NetworkViewControllerWindow::ShownClock(int64_t& shown) const {
    if (!clockValid_ || state_ == kNoLink || state_ == kNotEvaluated) {
        return false;
    }
    shown = controllerTime_ + (clock_.Now() - readAt_);
    return true;
}

// The difference is taken without sign, so a fast and a slow controller are treated alike, and a
// difference equal to the tolerance is still black. As the shown time advances with the local
// clock, the difference stays the same between readings while that clock runs evenly.
QColor NetworkViewControllerWindow::ClockColour(int64_t shown, int64_t now) {
    const int64_t off = now > shown ? now - shown : shown - now;
    return off > kClockToleranceSeconds ? kClockOffColour : QColor(Qt::black);
}

void NetworkViewControllerWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != clockTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // An ordered comparison: which states keep the clock ticking depends on the numeric order of
    // the state constants.
    if (state_ >= kStopped) {
        RepaintClock();
    }
}

// Only the two clock areas are invalidated, so a tick does not repaint the whole panel.
void NetworkViewControllerWindow::RepaintClock() {
    update(layout_.date);
    update(layout_.time);
}

void NetworkViewControllerWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The new layout comes first, because the children and the clock buffers below are sized from
    // it. The fonts were fitted to the old rectangles and are reset for the same reason.
    layout_ = ComputeControllerPanelLayout(width(), height());
    for (TCommonTextDraw* draw : {&titleDraw_, &noLinkDraw_, &versionDraw_, &measurementDraw_,
                                  &boardDraw_, &clockLabelDraw_, &dateDraw_, &timeDraw_}) {
        draw->ResetFont();
    }
    PlaceChildren();
    MakeClockBuffers();
}

// Controls that do not exist are skipped; ShowLinked will create them later with the current
// layout_.
void NetworkViewControllerWindow::PlaceChildren() {
    auto place = [](QWidget* child, const QRect& rect) {
        if (child != nullptr) {
            child->setGeometry(rect);
        }
    };
    place(measurementIndicator_, layout_.measurementIndicator);
    place(boardIndicator_, layout_.boardIndicator);
    place(measureButton_, layout_.measureButton);
    place(networkButton_, layout_.networkButton);
    place(settingsButton_, layout_.settingsButton);
}

// An empty area gets a null pixmap, which PaintClock tests before drawing. Each buffer must match
// its area in size, so this runs again after every resize.
void NetworkViewControllerWindow::MakeClockBuffers() {
    dateBuffer_ = layout_.date.isEmpty() ? QPixmap() : QPixmap(layout_.date.size());
    timeBuffer_ = layout_.time.isEmpty() ? QPixmap() : QPixmap(layout_.time.size());
}

void NetworkViewControllerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    titleDraw_.Draw(painter, layout_.title, QStringLiteral("Контроллер"),
                    Style(Qt::black, faceName_));
    // Before the first evaluation only the title is drawn.
    if (state_ == kNoLink) {
        PaintNoLink(painter);
    } else if (state_ != kNotEvaluated) {
        PaintLinked(painter);
    }
}

void NetworkViewControllerWindow::PaintNoLink(QPainter& painter) {
    painter.setPen(kNoLinkColour);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle on the right and at the bottom, so
    // it is drawn one smaller: a body 100 wide is outlined as 99 and covers columns 0 to 99.
    painter.drawRect(layout_.body.adjusted(0, 0, -1, -1));
    noLinkDraw_.Draw(painter, layout_.noLinkText, QStringLiteral("Соединение не установлено"),
                     Style(kNoLinkColour, faceName_, true, true));
}

void NetworkViewControllerWindow::PaintLinked(QPainter& painter) {
    painter.setPen(kLineColour);
    painter.drawLine(0, 24, width() - 1, 24);
    if (!version_.isEmpty()) {
        versionDraw_.Draw(painter, layout_.version, QStringLiteral("версия: %1").arg(version_),
                          Style(Qt::black, faceName_, true, false, true));
    }
    measurementDraw_.Draw(painter, layout_.measurementText, MeasurementText(state_),
                          Style(Qt::black, faceName_));
    // When not measuring, the text is a neutral grey label that claims nothing about the board.
    if (IsMeasuring(state_)) {
        boardDraw_.Draw(painter, layout_.boardText,
                        boardConnected_ ? QStringLiteral("табло подключено")
                                        : QStringLiteral("табло не подключено"),
                        Style(Qt::black, faceName_));
    } else {
        boardDraw_.Draw(painter, layout_.boardText, QStringLiteral("соединение с табло"),
                        Style(kBoardUnknownColour, faceName_));
    }
    PaintClock(painter);
}

void NetworkViewControllerWindow::PaintClock(QPainter& painter) {
    int64_t shown = 0;
    // If either buffer is null, the label is left out too, so the clock appears whole or not at
    // all.
    if (!ShownClock(shown) || dateBuffer_.isNull() || timeBuffer_.isNull()) {
        return;
    }
    const QColor colour = ClockColour(shown, clock_.Now());
    clockLabelDraw_.Draw(painter, layout_.clockLabel, QStringLiteral("время контроллера"),
                         Style(Qt::black, faceName_, true, false, true));
    // Date and time are formatted from the same shown value, so they cannot disagree around
    // midnight.
    PaintClockBuffer(painter, dateBuffer_, layout_.date, dateDraw_,
                     QString::fromStdString(FormatTime(shown, "%F")), colour);
    PaintClockBuffer(painter, timeBuffer_, layout_.time, timeDraw_,
                     QString::fromStdString(FormatTime(shown, "%T")), colour);
}

// Background and text are composed off screen and copied in one step, so the area is not seen
// blank between them as the clock ticks.
void NetworkViewControllerWindow::PaintClockBuffer(QPainter& painter, QPixmap& buffer,
                                                   const QRect& area, TCommonTextDraw& draw,
                                                   const QString& text, const QColor& colour) {
    buffer.fill(palette().color(QPalette::Base));
    {
        // The inner block ends this painter before the pixmap is drawn; a pixmap should not be
        // used as a source while a painter is still active on it.
        QPainter off(&buffer);
        draw.Draw(off, buffer.rect(), text, Style(colour, faceName_, true));
    }
    painter.drawPixmap(area.topLeft(), buffer);
}

}  // namespace tavrin
