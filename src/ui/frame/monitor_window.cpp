#include "ui/frame/monitor_window.h"

#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include "engine/notification_ids.h"
#include "platform/station_paths.h"
#include "platform/user_name.h"
#include "ui/dialogs/close_choose_dlg.h"
#include "ui/dialogs/dialog_parts.h"
#include "ui/dialogs/exit_confirm_dlg.h"
#include "ui/draw/station_art.h"
#include "ui/frame/monitor_frame_window.h"
#include "ui/frame/monitor_view_window.h"
#include "ui/monitor_context.h"
#include "ui/platform/alarm_sound.h"
#include "ui/platform/menu_entries.h"
#include "ui/platform/registry_poster.h"
#include "ui/platform/user_prompts.h"
#include "ui/sensors_panel_host.h"
#include "ui/station_journal/station_journal_window.h"
#include "ui/station_log.h"
#include "ui/trends_host.h"
#include "ui/window_messages.h"

namespace tavrin {
namespace {

constexpr size_t kDuplicatesNamed = 5;

QString DuplicateConnectionsText(const std::vector<Settings::DuplicateConnection>& duplicates) {
    QStringList named;
    for (size_t i = 0; i < duplicates.size() && i < kDuplicatesNamed; ++i) {
        named << QStringLiteral("Id_%1 (адрес %2)").arg(duplicates[i].entry).arg(duplicates[i].id);
    }
    QString text = QStringLiteral(
                       "В списке соединений повторяются адреса контроллеров. Опрашивается первая "
                       "запись с каждым адресом, пропущены: %1")
                       .arg(named.join(QStringLiteral(", ")));
    if (duplicates.size() > kDuplicatesNamed) {
        text += QStringLiteral(" и ещё %1").arg(duplicates.size() - kDuplicatesNamed);
    }
    return text + QLatin1Char('.');
}

}  // namespace

SensorsPanelMaker& SensorsPanelFactory() {
    static SensorsPanelMaker maker;
    return maker;
}

SensorsPanelSettingsRunner& SensorsPanelSettings() {
    static SensorsPanelSettingsRunner runner;
    return runner;
}

MonitorWindow::MonitorWindow(IAlarmSound& sound, Clock& clock)
    : sound_(sound), clock_(clock), poster_(std::make_unique<RegistryPoster>()) {
    FillMenu(trayMenu_, {MenuEntry::Item(ID_TRAY_RESTORE, "Развернуть"),
                         MenuEntry::Item(ID_TRAY_CLOSE, "Закрыть")});
    connect(&trayMenu_, &QMenu::triggered, this,
            [this](QAction* action) { OnTrayCommand(MenuCommandOf(action)); });
    tray_.SetContextMenu(&trayMenu_);
    connect(&tray_, &TrayIcon::LeftClicked, this, [this] { PostToSelf(MSG_TRAY_RESTORE); });
}

MonitorWindow::~MonitorWindow() {
    Shutdown();
    journal_.reset();  // it reads the journal the model owns
    CloseTrends();     // and these its history file
    frame_.reset();
    panel_.reset();
    // The model goes last: the engine first, then the settings.
    PublishContext(nullptr);
    context_.reset();
}

bool MonitorWindow::Create(const std::filesystem::path& settingsFile,
                           const std::filesystem::path& stationDirectory,
                           const std::optional<StationRestart>& restoring) {
    context_ = std::make_unique<MonitorContext>(*poster_, clock_, stationDirectory);
    PublishContext(context_.get());
    Settings& settings = context_->settings;
    if (settingsFile.empty()) {
        settings.LoadSettings();
    } else {
        settings.LoadSettingsFrom(settingsFile);
    }
    // The station journal sits beside the settings; the station runs on without one.
    context_->OpenHistory((stationDirectory.empty() ? StationDirectory() : stationDirectory) /
                          kHistoryFileName);
    context_->OpenPublishing();
    LogStationEvent(HistoryEvent::kStationStarted, restoring ? kStartedAgainText : kStartedText);
    if (!settings.IsConnectionIncomplete()) {
        context_->engine.Notifications().RegisterWindow(Handle(), NOTIFY_NEW_ALARM);
        context_->engine.Start(settings);
    }
    const bool panelFirst = restoring ? restoring->panel : settings.panelOnStartup != 0;
    if (panelFirst && SensorsPanelAvailable()) {
        ShowSensorsPanel();
    } else {
        ShowMainFrame();
        if (restoring && frame_) {
            frame_->OpenOnView(restoring->view);
        }
    }
    if (!settings.duplicateConnections.empty()) {
        // Said once, over the face the station opened on.
        QTimer::singleShot(0, this, [this] {
            QWidget* face = frame_ ? static_cast<QWidget*>(frame_.get()) : panel_.get();
            ShowWarning(face, DuplicateConnectionsText(AppSettings().duplicateConnections));
        });
    }
    lastBeepTick_ = clock_.TickCount();
    timerId_ = startTimer(kTimerPeriodMs);
    return true;
}

CloseChooseDlg* MonitorWindow::OpenCloseChoice() const {
    return closeChoose_;
}
ExitConfirmDlg* MonitorWindow::OpenExitConfirm() const {
    return exitConfirm_;
}

MonitorWindow::Face MonitorWindow::CurrentFace() const {
    if (panel_) {
        return Face::Panel;
    }
    if (frame_) {
        return Face::Frame;
    }
    return tray_.IsShown() ? Face::Tray : Face::None;
}

void MonitorWindow::ShowMainFrame() {
    panel_.reset();
    if (!frame_) {
        frame_ = std::make_unique<MonitorFrameWindow>(Handle());
    }
    frame_->ShowPlaced();
    frame_->raise();
    frame_->activateWindow();
    tray_.Hide();
}

void MonitorWindow::HideToTray() {
    if (!tray_.Show(StationIcon(), ProgramCaption())) {
        // No notification area on this desktop: keep the frame, minimised, so the operator
        // can always get the station back.
        panel_.reset();
        if (!frame_) {
            frame_ = std::make_unique<MonitorFrameWindow>(Handle());
        }
        frame_->showMinimized();
        return;
    }
    frame_.reset();
    panel_.reset();
}

void MonitorWindow::ShowSensorsPanel() {
    if (!SensorsPanelAvailable()) {
        ShowMainFrame();
        return;
    }
    if (!panel_) {
        panel_.reset(SensorsPanelFactory()(Handle()));
    }
    if (panel_) {
        panel_->showFullScreen();
        panel_->raise();
        panel_->activateWindow();
    }
    frame_.reset();
    tray_.Hide();
}

void MonitorWindow::OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t) {
    if (closed_) {
        return;  // messages queued before the shutdown find nothing to show
    }
    if (DestroysFace(id) && DeferWhileModal(id)) {
        return;
    }
    switch (id) {
        case MSG_ACTIVATE_INSTANCE:
        case MSG_TRAY_RESTORE:
            CancelCloseDialogs();
            ShowMainFrame();
            break;
        case MSG_FRAME_CLOSED:
            frame_.reset();
            CloseChoice();
            break;
        case MSG_EXIT_APPLICATION:
            PostToSelf(kCloseRequest);
            break;
        case MSG_RESTART_APPLICATION: {
            StationRestart restart;
            restart.panel = CurrentFace() == Face::Panel;
            // A frame that never polled (no connections at its start) has no views.
            restart.view = frame_ && frame_->ViewHost() ? frame_->ViewHost()->CurrentView()
                                                        : kViewReadings;
            restart_ = restart;
            endReason_ = kEndedForRestartText;
            PostToSelf(kCloseRequest);
            break;
        }
        case MSG_SHOW_SENSORS_PANEL:
            ShowSensorsPanel();
            break;
        case MSG_SHOW_STATION_JOURNAL:
            ShowStationJournal(wParam == 1);
            break;
        case MSG_SENSORS_PANEL_CLOSED:
            ShowMainFrame();
            break;
        case NOTIFY_NEW_ALARM:
            if (AppSettings().openOnAlarm == 1 && !panel_) {
                ShowMainFrame();
            }
            break;
        case kCloseRequest:
            Shutdown();
            break;
        default:
            break;
    }
}

void MonitorWindow::CloseChoice() {
    Settings& settings = AppSettings();
    if (settings.askOnClose == 1) {
        if (closeChoose_) {
            return;
        }
        CloseChooseDlg dialog;
        closeChoose_ = &dialog;
        const int result = dialog.exec();
        closeChoose_ = nullptr;
        if (closed_) {
            return;
        }
        if (result != QDialog::Accepted) {
            ShowMainFrame();
            return;
        }
        if (dialog.DontAskAgain()) {
            CommonSettings values = settings.Common();
            values.askOnClose = 0;
            values.exitOnClose = dialog.Choice() == CloseChooseDlg::kChoiceExit ? 1 : 0;
            SavedOrReported(settings.SaveCommonSettings(values), settings, nullptr);
        }
        if (dialog.Choice() == CloseChooseDlg::kChoiceExit) {
            PostToSelf(kCloseRequest);
        } else {
            HideToTray();
        }
    } else if (settings.exitOnClose == 0) {
        HideToTray();
    } else {
        RunExitConfirm();
    }
}

void MonitorWindow::RunExitConfirm() {
    if (exitConfirm_) {
        return;
    }
    ExitConfirmDlg dialog;
    exitConfirm_ = &dialog;
    const int result = dialog.exec();
    exitConfirm_ = nullptr;
    if (closed_) {
        return;
    }
    if (result == QDialog::Accepted) {
        PostToSelf(kCloseRequest);
    } else if (CurrentFace() != Face::Tray) {
        ShowMainFrame();
    }
}

void MonitorWindow::CancelCloseDialogs() {
    if (closeChoose_) {
        closeChoose_->reject();
    }
    if (exitConfirm_) {
        exitConfirm_->reject();
    }
}

bool MonitorWindow::DestroysFace(uint32_t id) const {
    switch (id) {
        case MSG_ACTIVATE_INSTANCE:
        case MSG_TRAY_RESTORE:
        case MSG_SENSORS_PANEL_CLOSED:
            return panel_ != nullptr;
        case MSG_SHOW_SENSORS_PANEL:
            return frame_ != nullptr;
        default:
            return false;
    }
}

// A face is never destroyed under an open modal dialog: the dialog may be its child, or its
// exec() may be running in one of the face's own functions. The modals are cancelled and the
// message comes back once their loops have ended and they are gone.
bool MonitorWindow::DeferWhileModal(uint32_t id) {
    std::erase_if(cancelledModals_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    const QList<QWidget*> ended = EndModalDialogs(DialogEnd::kAsEscape);
    const bool modalOpen = !ended.isEmpty();
    cancelledModals_.insert(cancelledModals_.end(), ended.begin(), ended.end());
    if (!modalOpen && cancelledModals_.empty()) {
        deferrals_ = 0;
        return false;
    }
    if (++deferrals_ > kMaxDeferrals) {
        // A cancelled dialog kept alive after its loop ended is on no stack any more; one
        // that would not close keeps the face as it is.
        deferrals_ = 0;
        cancelledModals_.clear();
        return modalOpen;
    }
    QTimer::singleShot(kDeferralMs, this, [this, id] { PostToSelf(id); });
    return true;
}

void MonitorWindow::OnTrayCommand(int command) {
    if (command == ID_TRAY_RESTORE) {
        if (exitConfirm_) {
            exitConfirm_->reject();
        }
        ShowMainFrame();
    } else if (command == ID_TRAY_CLOSE) {
        RunExitConfirm();
    }
}

void MonitorWindow::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) {
        OnTimer();
    }
}

void MonitorWindow::OnTimer() {
    if (Context() == nullptr) {
        return;
    }
    const uint32_t now = clock_.TickCount();
    if (AppEngine().Alarms().IsNewAlarm() && AppSettings().soundOnAlarm == 1 &&
        TicksSince(lastBeepTick_, now) >= kBeepIntervalMs && sound_.Play()) {
        lastBeepTick_ = now;
    }
}

// Ends every open modal dialog (a message box, a settings dialog) the way Escape would, or
// when the station is closing, outright: a dialog waiting for its controller turns Escape into
// a cancel request (or ignores it) and would hold the shutdown until the controller answers.
// Returns the ones it ended. Their exec() loops return once control is back in the main loop.
QList<QWidget*> MonitorWindow::EndModalDialogs(DialogEnd how) {
    QList<QWidget*> ended;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isModal()) {
            ended.append(widget);
            if (auto* dialog = qobject_cast<QDialog*>(widget)) {
                if (how == DialogEnd::kClosing) {
                    dialog->done(QDialog::Rejected);
                } else {
                    dialog->reject();
                }
            } else {
                widget->close();
            }
        }
    }
    return ended;
}

void MonitorWindow::ShowStationJournal(bool unacknowledgedAlarms) {
    if (!context_ || !context_->history) {
        return;
    }
    std::vector<StationJournalController> controllers;
    std::vector<uint8_t> addresses;
    context_->engine.GetControllerAddresses(addresses);
    for (uint8_t address : addresses) {
        controllers.push_back({address, context_->engine.GetControllerName(address)});
    }
    if (!journal_) {
        journal_ = std::make_unique<StationJournalWindow>(StationJournalSetup{
            *context_->history, *context_->historyChanges, DesktopUserName(), controllers, clock_});
    } else {
        journal_->SetControllers(controllers);
    }
    if (unacknowledgedAlarms) {
        journal_->ShowUnacknowledgedAlarms();
    } else {
        journal_->ShowJournal();
    }
}

void MonitorWindow::Shutdown() {
    if (closed_ || !context_) {
        return;
    }
    // A close request from outside (a signal, the tray) can come while a modal dialog runs
    // its own loop further down the stack; its window must outlive that loop. End the
    // dialogs and come back once their loops have returned.
    if (QThread::currentThread()->loopLevel() > 1) {
        EndModalDialogs(DialogEnd::kClosing);
        QTimer::singleShot(kDialogUnwindMs, this, [this] { Shutdown(); });
        return;
    }
    closed_ = true;
    LogStationEvent(HistoryEvent::kStationEnded, endReason_);
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    context_->engine.Notifications().UnregisterWindow(Handle());
    tray_.Hide();
    // The engine stops before any window goes: its threads post to them.
    context_->engine.Stop();
    journal_.reset();
    CloseTrends();
    frame_.reset();
    panel_.reset();
    emit Closed();
}

}  // namespace tavrin
