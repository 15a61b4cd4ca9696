#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "station/station_texts.h"
#include "ui/platform/posted_message_window.h"
#include "ui/platform/station_restart.h"
#include "ui/platform/tray_icon.h"

namespace tavrin {

class CloseChooseDlg;
class ExitConfirmDlg;
class IAlarmSound;
class MonitorContext;
class MonitorFrameWindow;
class StationJournalWindow;
class RegistryPoster;

// The hidden window that lives from start-up to exit. It owns the program's model (settings
// and Engine) and decides which face the station shows: the main frame, the full-screen
// sensors panel or only the tray icon. It opens the frame on new alarms, beeps while an
// alarm is new, and runs the close choice.
class MonitorWindow : public PostedMessageWindow<QObject> {
    Q_OBJECT
public:
    enum class Face { None, Frame, Panel, Tray };
    static constexpr uint32_t kCloseRequest = 0x0010;  // a request to end the program
    static constexpr const char* kHistoryFileName = kStationHistoryFileName;
    // The station journal's words for the station's start and end.
    static constexpr const char* kStartedText = kStationStartedText;
    static constexpr const char* kStartedAgainText = "станция запущена вновь после перезапуска";
    static constexpr const char* kEndedByOperatorText = "станция закрыта оператором";
    static constexpr const char* kEndedForRestartText =
        "станция закрыта для перезапуска с новыми настройками";
    static constexpr int kTimerPeriodMs = 100;
    static constexpr uint32_t kBeepIntervalMs = 1500;
    // How often, and how far apart, a face change waits for cancelled modal dialogs to end.
    static constexpr int kMaxDeferrals = 100;
    static constexpr int kDeferralMs = 10;
    static constexpr int kDialogUnwindMs = 20;
    enum TrayCommand : int { ID_TRAY_RESTORE = 32774, ID_TRAY_CLOSE = 32772 };

    MonitorWindow(IAlarmSound& sound, Clock& clock = SystemClock::Instance());
    ~MonitorWindow() override;

    // Makes and publishes the model, loads the settings (from settingsFile, or the station's
    // own when empty), starts the Engine when the connections are configured, shows the
    // first face and starts the beep timer.
    // `restoring`: the face and view of the station this one follows after a restart.
    bool Create(const std::filesystem::path& settingsFile = {},
                const std::filesystem::path& stationDirectory = {},
                const std::optional<StationRestart>& restoring = std::nullopt);

    // Set once the station ends to start again (MSG_RESTART_APPLICATION): where it was.
    const std::optional<StationRestart>& RestartRequested() const { return restart_; }
    // Why the station ends, for the station journal (a signal from the session, ...).
    void SetEndReason(std::string reason) { endReason_ = std::move(reason); }

    void ShowMainFrame();
    void HideToTray();
    void ShowSensorsPanel();

    Face CurrentFace() const;
    MonitorFrameWindow* Frame() const { return frame_.get(); }
    StationJournalWindow* StationJournal() const { return journal_.get(); }
    QWidget* Panel() const { return panel_.get(); }
    CloseChooseDlg* OpenCloseChoice() const;
    ExitConfirmDlg* OpenExitConfirm() const;
    uint32_t LastBeepTick() const { return lastBeepTick_; }
    // One tick of the 100 ms timer (the beep rule).
    void OnTimer();

signals:
    // The window has shut down (engine stopped, faces gone): the message loop may end.
    void Closed();

protected:
    void OnPostedMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void CloseChoice();
    void RunExitConfirm();
    void CancelCloseDialogs();
    enum class DialogEnd { kAsEscape, kClosing };
    QList<QWidget*> EndModalDialogs(DialogEnd how);
    void Shutdown();
    // The station journal's window, in front; at the unacknowledged alarms when asked.
    void ShowStationJournal(bool unacknowledgedAlarms);
    void OnTrayCommand(int command);
    bool DestroysFace(uint32_t id) const;
    bool DeferWhileModal(uint32_t id);

    IAlarmSound& sound_;
    Clock& clock_;
    std::unique_ptr<RegistryPoster> poster_;
    std::unique_ptr<MonitorContext> context_;
    std::unique_ptr<MonitorFrameWindow> frame_;
    std::unique_ptr<QWidget> panel_;
    std::unique_ptr<StationJournalWindow> journal_;  // made when first asked for
    QPointer<CloseChooseDlg> closeChoose_;
    QPointer<ExitConfirmDlg> exitConfirm_;
    // Modal dialogs cancelled so that a face can go; the face waits until they are gone.
    std::vector<QPointer<QWidget>> cancelledModals_;
    int deferrals_ = 0;
    TrayIcon tray_;
    QMenu trayMenu_;
    uint32_t lastBeepTick_ = 0;
    std::optional<StationRestart> restart_;
    std::string endReason_ = kEndedByOperatorText;
    int timerId_ = 0;
    bool closed_ = false;
};

}  // namespace tavrin
