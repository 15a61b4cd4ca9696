/*
 * Builds the station's main window, lays out its parts by hand and turns menu commands into view
 * switches, dialogs or messages to the monitor window. The constructor creates the view and the
 * status line when the Engine is already polling; otherwise it posts itself a message that opens a
 * dialog later, so view_ and status_ may stay null. Alarm notifications and resizes of the client
 * area both lead to LayoutAlerts() and then LayoutView(), in that order, as the view starts where
 * the strip ends. Restarting, ending and leaving for the panel are posted to the monitor window,
 * which carries them out.
 */
#include "ui/frame/monitor_frame_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include "engine/notification_ids.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/common_settings_dlg.h"
#include "ui/dialogs/connection_dialog_parts.h"
#include "ui/dialogs/connection_restart_check.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/journaling_settings_dlg.h"
#include "ui/dialogs/mqtt_settings_dlg.h"
#include "ui/draw/station_art.h"
#include "ui/frame/controller_selector_window.h"
#include "ui/frame/frame_placement.h"
#include "ui/frame/monitor_alerts_window.h"
#include "ui/frame/monitor_status_string_window.h"
#include "ui/frame/monitor_view_window.h"
#include "ui/monitor_context.h"
#include "ui/platform/command_state.h"
#include "ui/platform/menu_entries.h"
#include "ui/platform/registry_poster.h"
#include "ui/platform/user_prompts.h"
#include "ui/sensors_panel_host.h"
#include "ui/station_log.h"
#include "ui/trends_host.h"
#include "ui/window_messages.h"

namespace tavrin {
namespace {

// Ties a menu command to its view. RunCommand() reads the pair to switch and UpdateViewItems() to
// set the check marks, so a new view needs a row here as well as an item in FrameMenu().
struct ViewItem {
    int command;
    int view;
};
constexpr ViewItem kViewItems[] = {
    {MonitorFrameWindow::ID_VIEW_READINGS, kViewReadings},
    {MonitorFrameWindow::ID_VIEW_NETWORK, kViewNetwork},
    {MonitorFrameWindow::ID_VIEW_EVENT_JOURNAL, kViewEventJournal},
    {MonitorFrameWindow::ID_VIEW_THRESHOLD_JOURNAL, kViewThresholdJournal},
    {MonitorFrameWindow::ID_VIEW_MEASUREMENT_JOURNAL, kViewMeasurementJournal},
};

MenuEntries FrameMenu() {
    using E = MenuEntry;
    using F = MonitorFrameWindow;
    return {
        E::Submenu(
            "&Отображение",
            {E::Item(F::ID_VIEW_READINGS, "&Показания"), E::Item(F::ID_VIEW_NETWORK, "&Сеть"),
             E::Item(F::ID_VIEW_EVENT_JOURNAL, "&Журнал событий"),
             E::Item(F::ID_VIEW_THRESHOLD_JOURNAL, "Журнал порогов"),
             E::Item(F::ID_VIEW_MEASUREMENT_JOURNAL, "Журнал измерений"), E::Separator(),
             E::Item(F::ID_VIEW_STATION_JOURNAL, "Журнал с&танции"),
             E::Item(F::ID_VIEW_TRENDS, "&Тренды"), E::Separator(),
             E::Item(F::ID_VIEW_SENSORS_PANEL, "Панель датчиков\tF11")}),
        E::Submenu("&Настройки", {E::Item(F::ID_SETTINGS_COMMON, "&Общие"),
                                  E::Item(F::ID_SETTINGS_CONNECTIONS, "&Соединения"),
                                  E::Item(F::ID_SETTINGS_RECORDING, "&Запись"),
                                  E::Item(F::ID_SETTINGS_PANEL, "&Панель датчиков"),
                                  E::Item(F::ID_SETTINGS_PUBLISHING, "Публикация &MQTT")}),
        E::Submenu("?", {E::Item(F::ID_APP_ABOUT, "&О программе")}),
    };
}

}  // namespace

MonitorFrameWindow::MonitorFrameWindow(WindowHandle monitorWindow) : monitorWindow_(monitorWindow) {
    setWindowTitle(ProgramCaption());
    setWindowIcon(StationIcon());
    setMinimumSize(kMinWidth, kMinHeight);
    client_ = new QWidget(this);
    client_->setAutoFillBackground(true);
    client_->setBackgroundRole(QPalette::Button);
    setCentralWidget(client_);
    // The client area's size differs from the frame's by the menu bar, so the layout follows the
    // resizes of client_ and not those of the frame.
    client_->installEventFilter(this);
    BuildMenu();
    // F11 is the window's own shortcut; the menu item only shows the key.
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(f11, &QShortcut::activated, this, [this] { RunCommand(ID_VIEW_SENSORS_PANEL); });

    const Settings& settings = AppSettings();
    Engine& engine = AppEngine();
    if (settings.IsConnectionIncomplete()) {
        // Posted, so the dialog opens from the message loop and not inside the constructor.
        PostToSelf(MSG_CONNECTIONS_NOT_SET);
    } else if (engine.Poll().IsPolling()) {
        // Registered before the first LayoutAlerts(), so an alarm that changes in between still
        // brings a notification.
        engine.Notifications().RegisterWindow(Handle(), NOTIFY_ALARMS_CHANGED);
        view_ = new MonitorViewWindow(client_);
        status_ = new MonitorStatusStringWindow(client_);
        // The three Follow calls use status_ without a test, so they must come after it is
        // created.
        FollowStationJournal();
        FollowPublishing();
        FollowNotices();
        LayoutAlerts();
        LayoutView();
    } else {
        PostToSelf(MSG_PORT_OPEN_FAILED);
    }
    // Needs viewMenu_, which BuildMenu() has set by now. It runs on each of the three paths, so
    // the view items are greyed when there is no view.
    UpdateViewItems();
    PlaceWindow(*this, settings.framePlacement, QSize(kDefaultWidth, kDefaultHeight));
}

MonitorFrameWindow::~MonitorFrameWindow() {
    // The context may be gone before the frame; then there are no settings to write to and no
    // Engine to unregister from.
    if (Context() != nullptr) {
        KeepPlacement();
        AppEngine().Notifications().UnregisterWindow(Handle());
    }
}

void MonitorFrameWindow::ShowPlaced() {
    if (isMinimized()) {
        showNormal();
    } else if (!isVisible() && AppSettings().framePlacement.maximized) {
        showMaximized();
    } else {
        show();
    }
}

// The frame goes whenever the station turns to the panel or the tray, or ends: it says
// where it was each time, so it comes back there.
void MonitorFrameWindow::KeepPlacement() const {
    if (!shown_) {
        return;
    }
    const WindowPlacement placement = PlacementOf(*this);
    Settings& settings = AppSettings();
    // Nothing is written when the place is unknown, when the frame still stands where it was first
    // put, or when the settings already hold that place. A frame shown at x = 100 and dragged to x
    // = 300 passes all three tests and is saved.
    if (!placement.IsSet() || placement == placed_ || placement == settings.framePlacement) {
        return;
    }
    // Starts from the current common settings and changes one field, so the save carries the
    // others over as they are.
    CommonSettings values = settings.Common();
    values.framePlacement = placement;
    if (!settings.SaveCommonSettings(values)) {
        settings.framePlacement = placement;  // kept for this run at least
    }
}

void MonitorFrameWindow::BuildMenu() {
    for (const MenuEntry& top : FrameMenu()) {
        QMenu* menu = menuBar()->addMenu(top.text);
        FillMenu(*menu, top.children);
        // One connection serves the whole menu, since QMenu::triggered passes the chosen action
        // and the command is read from it.
        connect(menu, &QMenu::triggered, this,
                [this](QAction* action) { RunCommand(MenuCommandOf(action)); });
        // The sensors panel and its settings come with the panel itself.
        // Greyed items say why in their tips.
        menu->setToolTipsVisible(true);
        const QString noPanel = QStringLiteral("Панель датчиков не входит в эту сборку");
        if (QAction* item = FindMenuCommand(*menu, ID_VIEW_SENSORS_PANEL)) {
            EnableOrSayWhy(item, SensorsPanelAvailable(), noPanel);
        }
        if (QAction* item = FindMenuCommand(*menu, ID_VIEW_TRENDS)) {
            EnableOrSayWhy(item, TrendsAvailable() && Context() && Context()->history,
                           QStringLiteral("История показаний недоступна"));
        }
        if (QAction* item = FindMenuCommand(*menu, ID_SETTINGS_PANEL)) {
            EnableOrSayWhy(item,
                           SensorsPanelAvailable() && static_cast<bool>(SensorsPanelSettings()),
                           noPanel);
        }
        // The view menu is known by a command it holds, so reordering or renaming the menus does
        // not break UpdateViewItems().
        if (FindMenuCommand(*menu, ID_VIEW_READINGS) != nullptr) {
            viewMenu_ = menu;
        }
    }
}

void MonitorFrameWindow::UpdateViewItems() {
    // Includes the view_ test because the check mark below calls view_->CurrentView() when this is
    // true.
    const bool polling = AppEngine().Poll().IsPolling() && view_ != nullptr;
    for (const ViewItem& item : kViewItems) {
        if (QAction* action = FindMenuCommand(*viewMenu_, item.command)) {
            EnableOrSayWhy(action, polling,
                           QStringLiteral("Опрос контроллеров не идет: настройте соединения"));
            action->setCheckable(true);
            // Qt toggles a checkable action by itself on a click, even for the view already shown.
            // Setting each mark from CurrentView() puts that right: with kViewNetwork current, its
            // item is checked and the other four are cleared.
            action->setChecked(polling && view_->CurrentView() == item.view);
        }
    }
}

void MonitorFrameWindow::SwitchView(int view) {
    if (view_ == nullptr || !AppEngine().Poll().IsPolling()) {
        return;
    }
    // A dialog a view opened may still be running its modal loop further down the stack (an
    // outcome message just answered, a request from outside the menu): the view that owns it
    // must outlive that loop, so the switch waits until control is back in the main loop.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(kViewSwitchRetryMs, this, [this, view] { SwitchView(view); });
        return;
    }
    view_->SwitchView(view);
    UpdateViewItems();
}

void MonitorFrameWindow::RunCommand(int command) {
    for (const ViewItem& item : kViewItems) {
        if (item.command == command) {
            SwitchView(item.view);
            return;
        }
    }
    switch (command) {
        case ID_VIEW_SENSORS_PANEL:
            // Posted, not called: going to the panel destroys this frame, and the handler must
            // have returned by then.
            PostWindowMessage(monitorWindow_, MSG_SHOW_SENSORS_PANEL);
            break;
        case ID_VIEW_STATION_JOURNAL:
            PostWindowMessage(monitorWindow_, MSG_SHOW_STATION_JOURNAL, 0);
            break;
        case ID_VIEW_TRENDS:
            OpenTrends({ControllerSelectorWindow::GetSelectedControllerAddress(), {}});
            break;
        case ID_SETTINGS_COMMON: {
            // Compared with the settings after the dialog, whichever way it was closed, so the
            // journal entry and the new history settings follow a real change.
            const CommonSettings before = AppSettings().Common();
            CommonSettingsDlg dialog(AppSettings(), this);
            dialog.exec();
            if (!(AppSettings().Common() == before)) {
                LogStationEvent(HistoryEvent::kSettingsChanged, "изменены общие настройки");
                Context()->ApplyHistorySettings();
            }
            break;
        }
        case ID_SETTINGS_CONNECTIONS:
            RunConnections();
            break;
        case ID_SETTINGS_PANEL:
            // The function is tested for being set before it is called; the panel is then asked
            // for if it returns true.
            if (SensorsPanelSettings() && SensorsPanelSettings()(this)) {
                PostWindowMessage(monitorWindow_, MSG_SHOW_SENSORS_PANEL);
            }
            break;
        case ID_SETTINGS_RECORDING:
            if (JournalingSettingsDlg::Run(AppSettings(), this)) {
                LogStationEvent(HistoryEvent::kSettingsChanged, "изменены настройки записи");
                RestartApplication();
            }
            break;
        case ID_SETTINGS_PUBLISHING:
            RunPublishing();
            break;
        case ID_APP_ABOUT: {
            AboutDlg dialog(this);
            dialog.exec();
            break;
        }
        default:
            break;
    }
}

void MonitorFrameWindow::RunConnections() {
    // Both the connection settings and the list of connections are copied, so a change in either
    // is logged. The entry depends on that comparison and not on the outcome: changed settings
    // with KeepRunning are logged too.
    const ConnectionSettings before = AppSettings().Connection();
    const auto connectionsBefore = AppSettings().connections;
    const ConnectionsOutcome outcome = RunConnectionSettings(this);
    if (!(AppSettings().Connection() == before) || AppSettings().connections != connectionsBefore) {
        LogStationEvent(HistoryEvent::kSettingsChanged, "изменены настройки соединений");
    }
    switch (outcome) {
        case ConnectionsOutcome::EndApplication:
            EndApplication();
            break;
        case ConnectionsOutcome::RestartApplication:
            RestartApplication();
            break;
        case ConnectionsOutcome::KeepRunning:
            break;
    }
}

void MonitorFrameWindow::RunPublishing() {
    // kUnchanged leaves no entry, kRestart logs and restarts, and any other outcome logs while the
    // station goes on running.
    const MqttSettingsDlg::Outcome outcome = MqttSettingsDlg::Run(AppSettings(), this);
    if (outcome == MqttSettingsDlg::Outcome::kUnchanged) {
        return;
    }
    LogStationEvent(HistoryEvent::kSettingsChanged, "изменены настройки публикации MQTT");
    // The Engine takes its publisher before it starts polling and keeps it: a new one comes
    // with a new start.
    if (outcome == MqttSettingsDlg::Outcome::kRestart) {
        RestartApplication();
    }
}

void MonitorFrameWindow::EndApplication() {
    PostWindowMessage(monitorWindow_, MSG_EXIT_APPLICATION);
}

void MonitorFrameWindow::FollowStationJournal() {
    MonitorContext* context = Context();
    if (context == nullptr || !context->history) {
        return;
    }
    HistoryStore& store = *context->history;
    auto show = [this, &store] { status_->ShowUnacknowledged(store.UnacknowledgedCount()); };
    // Shown once by hand, as the signal comes just with the next change. The connection has
    // status_ as its context, so it ends with the status line that the lambda writes to. A context
    // with a history must also hold historyChanges.
    show();
    connect(context->historyChanges.get(), &HistoryChangeRelay::Changed, status_, show);
    // The same message goes out with 0 from the menu command and with 1 from here.
    connect(status_, &MonitorStatusStringWindow::UnacknowledgedClicked, this,
            [this] { PostWindowMessage(monitorWindow_, MSG_SHOW_STATION_JOURNAL, 1); });
}

void MonitorFrameWindow::FollowPublishing() {
    MonitorContext* context = Context();
    if (context == nullptr || !context->publisher) {
        return;
    }
    status_->ShowBroker(context->publisher->Status());
    // The relay is tested apart from the publisher: without it the line keeps the state read
    // above.
    if (context->publisherStatus) {
        connect(context->publisherStatus.get(), &BrokerStatusRelay::Changed, status_,
                &MonitorStatusStringWindow::ShowBroker);
    }
}

void MonitorFrameWindow::FollowNotices() {
    MonitorContext* context = Context();
    if (context == nullptr) {
        return;
    }
    // Every problem at once, the latest first: a held journal must not hide publishing off.
    auto show = [this, context] {
        QStringList texts;
        for (const StationNotices::Notice& notice : context->notices.Current()) {
            // Prepending reverses the order of Current(): A, B, C becomes C, B, A. With no notices
            // the joined text is empty and is still passed on, replacing the text shown before.
            texts.prepend(QString::fromStdString(notice.text));
        }
        status_->ShowNotice(texts.join(QStringLiteral("  •  ")));
    };
    show();
    connect(&context->noticeChanges, &ChangeRelay::Changed, status_, show);
}

void MonitorFrameWindow::RestartApplication() {
    PostWindowMessage(monitorWindow_, MSG_RESTART_APPLICATION);
}

void MonitorFrameWindow::OpenOnView(int view) {
    // Goes through the same tests as the menu, so a frame without a view ignores the request.
    SwitchView(view);
}

void MonitorFrameWindow::OnPostedMessage(uint32_t id, uintptr_t, intptr_t) {
    switch (id) {
        case MSG_CONNECTIONS_NOT_SET:
            ShowWarning(this,
                        "Для запуска приложения необходимо выполнить настройку соединений с "
                        "контроллерами.");
            // Runs once the warning returns, so the operator goes from the message straight to the
            // settings it speaks of.
            RunConnections();
            break;
        case MSG_PORT_OPEN_FAILED:
            ShowError(this, QString::fromUtf8(kPortOpenFailedText).arg(AppSettings().comPort));
            break;
        case NOTIFY_ALARMS_CHANGED:
            LayoutAlerts();
            LayoutView();
            break;
        default:
            break;
    }
}

void MonitorFrameWindow::LayoutAlerts() {
    // Seven alarms give n = 5 and a strip 21 * 5 + 23 = 128 high; one alarm gives 44.
    const int n = std::min(AppEngine().Alarms().GetCount(), MonitorAlertsWindow::kMaxLines);
    if (n == 0) {
        delete alerts_;
        // LayoutView() and Alerts() read this pointer, and null is what gives the strip's room
        // back to the view.
        alerts_ = nullptr;
        return;
    }
    if (alerts_ == nullptr) {
        alerts_ = new MonitorAlertsWindow(client_);
        // A child created after its parent is visible stays hidden until it is shown.
        alerts_->show();
    }
    alerts_->setGeometry(0, 0, client_->width(), MonitorAlertsWindow::HeightFor(n));
    alerts_->Refill(n);
}

void MonitorFrameWindow::LayoutView() {
    if (view_ == nullptr) {
        return;
    }
    const int top = alerts_ != nullptr ? alerts_->height() : 0;
    const int bottom = status_ != nullptr ? MonitorStatusStringWindow::kHeight : 0;
    // With two alarms the strip is 65 high, so in a client area 600 high the view starts at y = 65
    // and gets 535 less the status line's height.
    view_->setGeometry(0, top, client_->width(), client_->height() - top - bottom);
}

bool MonitorFrameWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        LayoutClient();
    }
    // The event is passed on, not consumed, so client_ still handles its own resize.
    return PostedMessageWindow<QMainWindow>::eventFilter(watched, event);
}

void MonitorFrameWindow::LayoutClient() {
    // The strip comes before the view, whose top is the strip's height; the status line is pinned
    // to the bottom edge in between.
    LayoutAlerts();
    if (status_ != nullptr) {
        status_->setGeometry(0, client_->height() - MonitorStatusStringWindow::kHeight,
                             client_->width(), MonitorStatusStringWindow::kHeight);
    }
    LayoutView();
}

void MonitorFrameWindow::showEvent(QShowEvent* event) {
    PostedMessageWindow<QMainWindow>::showEvent(event);
    // Later shows, such as a return from minimised, leave the clock and placed_ alone, so a place
    // the operator chose meanwhile still counts as new.
    if (!shown_) {
        shownAt_.start();
        TakePlaced();
    }
    shown_ = true;
}

void MonitorFrameWindow::moveEvent(QMoveEvent* event) {
    PostedMessageWindow<QMainWindow>::moveEvent(event);
    TakeDesktopNudge(*event);
}

void MonitorFrameWindow::resizeEvent(QResizeEvent* event) {
    PostedMessageWindow<QMainWindow>::resizeEvent(event);
    TakeDesktopNudge(*event);
}

// The desktop may nudge a window just after it appears (to keep its frame on a screen, say):
// that is where the frame was put, not a place the operator chose. Moves made by the station
// itself are not the desktop's.
void MonitorFrameWindow::TakeDesktopNudge(const QEvent& event) {
    // Spontaneous events come from the window system, a drag by the operator included, so time
    // tells them apart: a move 120 ms after the first show updates placed_, one after 3 seconds
    // does not and is saved by KeepPlacement(). The clock is tested first, as elapsed() has no
    // meaning before start().
    if (event.spontaneous() && shownAt_.isValid() && shownAt_.elapsed() < kSettleMs) {
        TakePlaced();
    }
}

void MonitorFrameWindow::TakePlaced() {
    placed_ = PlacementOf(*this);
    // If the operator maximises the frame later, PlacementOf() differs from this flag and the
    // change is saved.
    placed_.maximized = AppSettings().framePlacement.maximized;  // as ShowPlaced shows it
}

void MonitorFrameWindow::closeEvent(QCloseEvent* event) {
    // MonitorWindow decides what closing means, and destroys this frame when it does.
    const bool polling = AppEngine().Poll().IsPolling();
    // While polling, the close is reported and the monitor window chooses what follows; without
    // polling it asks for the application to end. Accepting the event just hides the frame.
    PostWindowMessage(monitorWindow_, polling ? MSG_FRAME_CLOSED : MSG_EXIT_APPLICATION);
    event->accept();
}

}  // namespace tavrin
