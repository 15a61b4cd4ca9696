// The hidden monitor window and the frame: faces, close choice, activation, the alarm beep,
// the alerts strip, the status line and the controller tabs.
#include "ui/frame/monitor_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <thread>

#include "history/history_reader.h"
#include "support/counting_alarm_sound.h"
#include "support/recording_prompts.h"
#include "support/temp_dir.h"
#include "ui/broker_status_relay.h"
#include "ui/dialogs/close_choose_dlg.h"
#include "ui/frame/alert_icons.h"
#include "ui/frame/controller_selector_window.h"
#include "ui/frame/controller_view_shell.h"
#include "ui/frame/monitor_alerts_window.h"
#include "ui/frame/monitor_frame_window.h"
#include "ui/frame/monitor_status_string_window.h"
#include "ui/frame/monitor_view_window.h"
#include "ui/monitor_context.h"
#include "ui/platform/control_id.h"
#include "ui/platform/menu_entries.h"
#include "ui/sensors/sensors_panel_install.h"
#include "ui/sensors/sensors_panel_window.h"
#include "ui/sensors_panel_host.h"
#include "ui/station_journal/station_journal_window.h"
#include "ui/window_messages.h"

namespace tavrin {
namespace {

// A settings file with TCP connections to a port nobody listens on: polling starts, nothing
// connects.
std::string SettingsText(int controllers,
                         const std::string& common = "AskOnClose=1\r\nSoundOnAlarm=1\r\n") {
    // The caller's common text replaces the default rather than adding to it, so a test that
    // passes only FramePlacement has neither AskOnClose nor SoundOnAlarm in its file. It must end
    // in a line break, because the next section header is joined straight on.
    std::string text = "[CommonSettings]\r\n" + common +
                       "[ConnectionSettings]\r\nTcp=1\r\nCount=" + std::to_string(controllers) +
                       "\r\n";
    for (int i = 0; i < controllers; ++i) {
        // Keys count from 0 and addresses from 1: three controllers give Id_0=1, Id_1=2 and
        // Id_2=3. Tests that compare an index with an address, or edit one Id_ line, rely on this.
        const std::string n = std::to_string(i);
        text += "Id_" + n + "=" + std::to_string(i + 1) + "\r\nIp_" + n + "=2130706433\r\nPort_" +
                n + "=9\r\n";
    }
    return text;
}

// Runs f on the modal dialog as soon as one is open.
template <class F>
void WhenModal(F f) {
    // The timer lives on the heap because WhenModal returns before the dialog exists. Call it
    // before the statement that opens the dialog, since exec() blocks and only its inner event
    // loop lets the timer fire. Callbacks here often capture locals by reference, so the dialog
    // has to open while the calling test is still running.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before f runs, because f may let events through and a second tick would call
            // it again on the same dialog. deleteLater rather than delete, as this code runs
            // inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            f(modal);
        }
    });
    timer->start();
}

// A dialog that waits for its controller: Escape asks for a cancel, which the controller may
// take its time to confirm, and the dialog stays open meanwhile.
class WaitingDialog : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog::reject is deliberately not called, so neither Escape nor a call to reject() ends
    // exec(). Only something that finishes or hides the dialog in another way does.
    void reject() override { ++escapes; }
    int escapes = 0;
};

}  // namespace

// Each test drives a real MonitorWindow against a temporary directory, a clock moved by hand and a
// sound that only counts. Qt Test calls init before and cleanup after each private slot. Start
// writes the settings, creates the window and lets posted events run; the test then sends commands
// or posted messages and waits with QTRY for what arrives through the event loop. Engine,
// settings, context and panel hooks are reached through global functions, so a test destroys one
// station before it starts the next.
class MonitorWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> dir_;
    // Message boxes are recorded here instead of waiting for a click, and tests read their texts,
    // icons and parents from prompts.messages.
    std::unique_ptr<test::ScopedRecordingPrompts> prompts_;
    // Not reset between tests: rely on the time a test advances, never on the absolute reading.
    FakeClock clock_;
    // The window is constructed with this very object, so a test can change result while the
    // station runs and the next beep sees it. calls also counts attempts that failed.
    test::CountingAlarmSound sound_;

    // Writes the same file name each time. A test that wants the file a previous station left
    // behind must call Create on that path itself, as Start would write over it.
    std::filesystem::path WriteSettings(const std::string& text) {
        const auto path = dir_->Path() / "TavrinMonitorSettings.ini";
        test::WriteFile(path, text);
        return path;
    }
    // The directory passed beside the settings path is where the station keeps its history file,
    // so a second Start in the same test finds the journal of the first.
    std::unique_ptr<MonitorWindow> Start(const std::string& settings) {
        auto monitor = std::make_unique<MonitorWindow>(sound_, clock_);
        monitor->Create(WriteSettings(settings), dir_->Path());
        // Lets what Create posted to the event loop happen before the test looks at the window.
        QCoreApplication::processEvents();
        return monitor;
    }

private slots:
    void init() {
        dir_ = std::make_unique<test::TempDir>();
        prompts_ = std::make_unique<test::ScopedRecordingPrompts>();
        // These functions return references to process-wide values, so whatever an earlier test
        // put there is still in place. A leftover factory would turn a test about the frame into
        // one about the panel, and a leftover settings hook may refer to locals that are gone.
        SensorsPanelFactory() = nullptr;
        SensorsPanelSettings() = nullptr;
        SelectedControllerIndex() = 0;
        sound_ = test::CountingAlarmSound{};
    }
    // A test's monitor is a local variable, so it is destroyed before this runs, even when a
    // failed check returns early. The directory can therefore go last, after the station has
    // written its settings there.
    void cleanup() {
        prompts_.reset();
        dir_.reset();
    }

    void noSettingsLeadsToTheConnectionsAndEnds() {
        auto monitor = std::make_unique<MonitorWindow>(sound_, clock_);
        QSignalSpy closed(monitor.get(), &MonitorWindow::Closed);
        bool dialogShown = false;
        // Armed before Create, so it catches the dialog whether it opens inside the call or later
        // from the event loop.
        WhenModal([&](QWidget* dialog) {  // the connection settings, cancelled
            dialogShown = true;
            static_cast<QDialog*>(dialog)->reject();
        });
        monitor->Create(dir_->Path() / "none.ini", dir_->Path());
        QCOMPARE(monitor->CurrentFace(), MonitorWindow::Face::Frame);
        QVERIFY(!AppEngine().Poll().IsPolling());
        // The frame exists as the parent for the prompts, but with no connections there is nothing
        // to view and the view host is not built.
        QVERIFY(monitor->Frame()->ViewHost() == nullptr);
        // Closed comes through the event loop, which QTRY_COMPARE keeps running; a plain QCOMPARE
        // would look too early.
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(dialogShown);
        const auto& messages = prompts_->prompts.messages;
        // The order matters: the first message announces that connections must be set up, the
        // second says the start is cancelled because the dialog was.
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages[0].text, QString("Для запуска приложения необходимо выполнить настройку "
                                           "соединений с контроллерами."));
        QCOMPARE(messages[0].icon, MessageIcon::Warning);
        QCOMPARE(messages[1].text,
                 QString("Для запуска приложения необходимо выполнить настройку соединений с "
                         "контроллерами! Запуск приложения отменен."));
    }

    void completeSettingsShowTheFrameWithItsParts() {
        auto monitor = Start(SettingsText(1));
        QVERIFY(AppEngine().Poll().IsPolling());
        MonitorFrameWindow* frame = monitor->Frame();
        QVERIFY(frame != nullptr);
        QVERIFY(frame->ViewHost() != nullptr);
        QVERIFY(frame->StatusLine() != nullptr);
        QVERIFY(frame->Alerts() == nullptr);  // no alarms yet
        // The readings view is the one a fresh station opens with, as no restart told it
        // otherwise.
        QCOMPARE(frame->ViewHost()->CurrentView(), int(kViewReadings));
        QVERIFY(frame->minimumSize() == QSize(760, 480));
        frame->RunCommand(MonitorFrameWindow::ID_VIEW_NETWORK);
        QCOMPARE(frame->ViewHost()->CurrentView(), int(kViewNetwork));
        // The host holds one view at a time, so View() gives null for any kind but the current
        // one. Do not keep a view pointer across a view command.
        QVERIFY(frame->ViewHost()->View(kViewReadings) == nullptr);  // the old view is gone
    }

    // The frame comes back where the operator left it: after the panel, after a restart, and
    // maximised when it was.
    void theFrameKeepsItsPlaceAcrossThePanelAndARestart() {
        // A bare widget is enough of a panel here: the test is about the change of face, not about
        // what the panel shows.
        SensorsPanelFactory() = [](uintptr_t) { return new QWidget; };
        // The five numbers are left, top, width, height and the maximised flag: 10,20,780,500,0
        // opens as QRect(10, 20, 780, 500), not maximised.
        auto monitor = Start(SettingsText(1, "FramePlacement=10,20,780,500,0\r\n"));
        MonitorFrameWindow* frame = monitor->Frame();
        QCOMPARE(frame->geometry(), QRect(10, 20, 780, 500));
        // The new size stays above the frame's minimum of 760 by 480; a smaller one would be
        // enlarged and the comparisons below would fail.
        frame->setGeometry(15, 25, 770, 490);
        monitor->PostToSelf(MSG_SHOW_SENSORS_PANEL);
        QTRY_COMPARE(monitor->CurrentFace(), MonitorWindow::Face::Panel);
        // The place is stored as the frame gives way to the panel. It has to be, since the frame
        // that returns later is a new window with only the settings to go by.
        QCOMPARE(AppSettings().framePlacement, (WindowPlacement{15, 25, 770, 490, false}));
        monitor->PostToSelf(MSG_SENSORS_PANEL_CLOSED);
        QTRY_COMPARE(monitor->CurrentFace(), MonitorWindow::Face::Frame);
        QCOMPARE(monitor->Frame()->geometry(), QRect(15, 25, 770, 490));

        monitor->Frame()->showMaximized();
        QTRY_VERIFY(monitor->Frame()->isMaximized());
        // The settings file is written as the station ends, so it must be destroyed before the
        // file is loaded below.
        monitor.reset();  // the station ends (a restart ends it the same way)
        Settings saved;
        saved.LoadSettingsFrom(dir_->Path() / "TavrinMonitorSettings.ini");
        // A maximised frame saves its normal rectangle plus the flag, not the size of the screen.
        // Otherwise showNormal after the restart would have nothing smaller to return to.
        QCOMPARE(saved.framePlacement, (WindowPlacement{15, 25, 770, 490, true}));

        // Create is called directly, because Start would replace the file that the first station
        // has just saved.
        auto again = std::make_unique<MonitorWindow>(sound_, clock_);
        again->Create(dir_->Path() / "TavrinMonitorSettings.ini", dir_->Path());
        QTRY_VERIFY(again->Frame() != nullptr && again->Frame()->isMaximized());
        again->Frame()->showNormal();
        QTRY_COMPARE(again->Frame()->geometry(), QRect(15, 25, 770, 490));
    }

    // A station started and ended with nothing changed leaves its settings file as it found
    // it, byte for byte: no place of a frame the operator did not move, no keys of settings
    // nobody changed, no new encoding for a Windows-1251 file holding a byte that code page
    // leaves undefined.
    void aStartAndAStopLeaveTheSettingsFileByteForByte_data() {
        QTest::addColumn<QByteArray>("file");
        // The section name is written in unusual case on purpose: it must be recognised as it is,
        // and neither respelt nor added a second time in the usual spelling.
        const QByteArray connection =
            "[connectionSETTINGS]\r\nTcp=1\r\nCount=1\r\nId_0=1\r\nIp_0=2130706433\r\n"
            "Port_0=9\r\n";
        // Byte 0x98 has no character in Windows-1251, so decoding and encoding the text again
        // could not be trusted to bring it back. The space after each last escape also ends it: a
        // hex escape in C++ takes in every hex digit that follows.
        QTest::newRow("Windows-1251") << ("; station\r\n[COMMONSETTINGS]\r\naskonclose=1\r\n" +
                                          connection + "Title_0=\xCA\xEE\xF2\xE5\xEB \x98 1\r\n");
        // This row mixes bare line feeds with the CRLF lines of the connection block, so a writer
        // that evened out line ends would be caught too.
        QTest::newRow("UTF-8") << ("[CommonSettings]\nAskOnClose=1\n" + connection +
                                   "Title_0=Котел 1\n");
        // Here the frame opens at a stored place and is not moved, so the line has to survive as
        // it stands.
        QTest::newRow("placed") << ("[CommonSettings]\r\nFramePlacement=10,20,780,500,0\r\n" +
                                    connection);
    }
    void aStartAndAStopLeaveTheSettingsFileByteForByte() {
        QFETCH(QByteArray, file);
        auto monitor = Start(file.toStdString());
        // Proves the station really got as far as showing a frame; one that never started would
        // leave the file alone as well and pass for the wrong reason.
        QVERIFY(monitor->Frame() != nullptr && monitor->Frame()->isVisible());
        // Ending the station is the moment that could write the file, so the bytes are read only
        // afterwards.
        monitor.reset();
        const auto path = dir_->Path() / "TavrinMonitorSettings.ini";
        QCOMPARE(QByteArray::fromStdString(test::ReadFile(path)), file);
    }

    // A place no screen shows any more (a monitor unplugged) gives the default size on the
    // screen the station has.
    void aPlaceOffEveryScreenGivesTheDefault() {
        // The size 900 by 560 is a valid one; only the position is out of reach. The check on the
        // default size shows that the whole stored placement is dropped, not just its corner.
        auto monitor = Start(SettingsText(1, "FramePlacement=9000,9000,900,560,0\r\n"));
        const QRect placed = monitor->Frame()->geometry();
        QCOMPARE(placed.size(),
                 QSize(MonitorFrameWindow::kDefaultWidth, MonitorFrameWindow::kDefaultHeight));
        QVERIFY(QGuiApplication::primaryScreen()->geometry().intersects(placed));
    }

    // PanelOnStartup is only a wish: the panel face also needs a factory. The same settings are
    // started twice, first without a factory and then with one, so the factory is all that
    // differs.
    void panelOnStartupChoosesThePanelFace() {
        // Without a panel built in, the frame stands in.
        auto withoutPanel = Start(SettingsText(1, "PanelOnStartup=1\r\n"));
        QCOMPARE(withoutPanel->CurrentFace(), MonitorWindow::Face::Frame);
        withoutPanel.reset();

        SensorsPanelFactory() = [](uintptr_t) { return new QWidget; };
        auto monitor = Start(SettingsText(1, "PanelOnStartup=1\r\n"));
        QCOMPARE(monitor->CurrentFace(), MonitorWindow::Face::Panel);
        // Only one face exists at a time. While the panel is up, Frame() is null and must not be
        // used.
        QVERIFY(monitor->Frame() == nullptr);
        monitor->PostToSelf(MSG_SENSORS_PANEL_CLOSED);
        QTRY_COMPARE(monitor->CurrentFace(), MonitorWindow::Face::Frame);
    }

    // A station that ends to apply new settings says where it was, and the one that follows
    // opens there, whatever the start-up setting says.
    void aRestartComesBackOnTheSameFace() {
        // init has cleared the factory, so this station opens with the frame although its settings
        // ask for the panel.
        auto monitor = Start(SettingsText(1, "PanelOnStartup=1\r\n"));
        QSignalSpy closed(monitor.get(), &MonitorWindow::Closed);
        monitor->Frame()->RunCommand(MonitorFrameWindow::ID_VIEW_NETWORK);
        QTRY_COMPARE(monitor->Frame()->ViewHost()->CurrentView(), int(kViewNetwork));
        QVERIFY(!monitor->RestartRequested());
        monitor->PostToSelf(MSG_RESTART_APPLICATION);  // as the settings dialogs ask
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(monitor->RestartRequested());
        // The request records the face and view at the moment of ending: the frame, not the panel,
        // and the network view chosen above.
        QCOMPARE(monitor->RestartRequested()->panel, false);
        QCOMPARE(monitor->RestartRequested()->view, int(kViewNetwork));
        // Copied out, because the request belongs to the monitor that is destroyed on the next
        // line.
        StationRestart restoring = *monitor->RestartRequested();
        monitor.reset();

        // With a factory present and PanelOnStartup=1 still in the file, an ordinary start would
        // choose the panel. Only the restoring argument can bring the frame back, which is what
        // makes the next check mean something.
        SensorsPanelFactory() = [](uintptr_t) { return new QWidget; };
        auto next = std::make_unique<MonitorWindow>(sound_, clock_);
        next->Create(dir_->Path() / "TavrinMonitorSettings.ini", dir_->Path(), restoring);
        QCoreApplication::processEvents();
        QCOMPARE(next->CurrentFace(), MonitorWindow::Face::Frame);  // not the start-up panel
        QTRY_COMPARE(next->Frame()->ViewHost()->CurrentView(), int(kViewNetwork));
    }

    // An excursion that comes and goes before anyone looks stays in the station journal,
    // counted in the status line until acknowledged there, and stays acknowledged after the
    // station starts again.
    void anAlarmThatCameAndWentIsCountedUntilAcknowledged() {
        auto monitor = Start(SettingsText(1));
        MonitorFrameWindow* frame = monitor->Frame();
        QPushButton* count = frame->StatusLine()->UnacknowledgedButton();
        QVERIFY(count->isHidden());
        AppEngine().Events().OnSensorThreshold1(1, 0);  // as the poll thread reports them
        AppEngine().Events().OnSensorNormal(1, 0);
        // The history must be flushed successfully before the test waits for the count, which is
        // drawn from what the history holds.
        QVERIFY(Context()->history->Flush(10000));
        QTRY_VERIFY(!count->isHidden());
        // Two events were reported, but the return to normal is not an alarm of its own, so the
        // count is 1.
        QCOMPARE(count->text(), QStringLiteral("Неподтвержденных тревог: 1"));

        count->click();
        QTRY_VERIFY(monitor->StationJournal() != nullptr && monitor->StationJournal()->isVisible());
        monitor->StationJournal()->AcknowledgeAllButton()->click();
        // The acknowledgement is itself written to the history, so it is flushed like an event
        // before the count is read again.
        QVERIFY(Context()->history->Flush(10000));
        QTRY_VERIFY(count->isHidden());
        QCOMPARE(Context()->history->UnacknowledgedCount(), 0);
        monitor.reset();

        // Same directory, same history file: the count of 0 now comes from what was stored, not
        // from anything the first station remembered.
        auto again = Start(SettingsText(1));
        QCOMPARE(Context()->history->UnacknowledgedCount(), 0);
        QVERIFY(again->Frame()->StatusLine()->UnacknowledgedButton()->isHidden());
        HistoryReader reader(dir_->Path() / MonitorWindow::kHistoryFileName);
        HistoryFilter alarms;
        // Switches off the two other groups of entries, leaving the alarms for Page to return.
        alarms.operations = alarms.station = false;
        const auto entries = reader.Page(alarms, std::nullopt, 10);
        QCOMPARE(entries.size(), size_t(3));  // appeared, went, the acknowledgement
        // Entries come newest first: 0 is the acknowledgement, 1 the return to normal and 2 the
        // appearance. Acknowledging marks the older two.
        QVERIFY(entries[1].acknowledged && entries[2].acknowledged);
        QCOMPARE(entries[2].event, HistoryEvent::kAlarmAppeared);
    }

    void panelSettingsConfirmedShowThePanel() {
        SensorsPanelFactory() = [](uintptr_t) { return new QWidget; };
        bool answer = false;
        // The hook stands in for the settings dialog: false means cancelled, true confirmed. It
        // holds answer by reference, so it is cleared at the end of the test, and init clears it
        // again should a check fail first.
        SensorsPanelSettings() = [&](QWidget*) { return answer; };
        auto monitor = Start(SettingsText(1));
        monitor->Frame()->RunCommand(MonitorFrameWindow::ID_SETTINGS_PANEL);  // cancelled
        // Gives a wrongly posted change of face the chance to happen; without this the check below
        // would pass before it could.
        QCoreApplication::processEvents();
        QCOMPARE(monitor->CurrentFace(), MonitorWindow::Face::Frame);
        answer = true;
        monitor->Frame()->RunCommand(MonitorFrameWindow::ID_SETTINGS_PANEL);
        QTRY_COMPARE(monitor->CurrentFace(), MonitorWindow::Face::Panel);
        SensorsPanelSettings() = nullptr;
    }

    void builtInPanelBetweenFrameAndPanel() {
        // Installs the real panel, where the other tests use a bare widget. It must come before
        // Start, because the starting face depends on it.
        InstallSensorsPanel();
        auto monitor = Start(SettingsText(1, "PanelOnStartup=1\r\n"));
        QCOMPARE(monitor->CurrentFace(), MonitorWindow::Face::Panel);
        auto* panel = qobject_cast<SensorsPanelWindow*>(monitor->Panel());
        QVERIFY(panel != nullptr);
        QVERIFY(panel->isFullScreen());
        // The panel goes away through the event loop, so no line below may use the panel pointer
        // again.
        QTest::keyClick(panel, Qt::Key_Escape);  // any key
        QTRY_COMPARE(monitor->CurrentFace(), MonitorWindow::Face::Frame);
        QVERIFY(monitor->Panel() == nullptr);

        for (int command :
             {MonitorFrameWindow::ID_VIEW_SENSORS_PANEL, MonitorFrameWindow::ID_SETTINGS_PANEL}) {
            // Starts false for each command, so an entry missing from every menu fails the same
            // way as one that is greyed out.
            bool enabled = false;
            for (QMenu* menu : monitor->Frame()->findChildren<QMenu*>()) {
                if (QAction* item = FindMenuCommand(*menu, command)) {
                    enabled = item->isEnabled();
                }
            }
            QVERIFY2(enabled, qPrintable(QString::number(command)));
        }
        monitor->Frame()->RunCommand(MonitorFrameWindow::ID_VIEW_SENSORS_PANEL);  // F11
        QTRY_COMPARE(monitor->CurrentFace(), MonitorWindow::Face::Panel);
        // Going to the panel destroys the frame, so the menus found above are gone as well.
        QVERIFY(monitor->Frame() == nullptr);
    }

    void secondStartCancelsAModalOverThePanelFirst() {
        InstallSensorsPanel();
        auto monitor = Start(SettingsText(1, "PanelOnStartup=1\r\n"));
        QWidget* panel = monitor->Panel();
        QVERIFY(panel != nullptr);
        bool finished = false;
        int result = -1;
        // A dialog of the panel, on the stack of a function of the panel's.
        QTimer::singleShot(0, panel, [&, panel] {
            // The dialog is on the stack but has the panel as its parent. If the panel were
            // destroyed while exec() runs, Qt would delete a stack object, so activation has to
            // end this dialog before it replaces the panel.
            QDialog dialog(panel);
            result = dialog.exec();
            finished = true;
        });
        // Posted, not called: the message is handled inside the dialog's own event loop, as a
        // second start would find it.
        WhenModal([&](QWidget*) { monitor->PostToSelf(MSG_ACTIVATE_INSTANCE); });
        QTRY_VERIFY(finished);
        // Rejected shows that the dialog was cancelled and its function returned normally before
        // the face changed.
        QCOMPARE(result, int(QDialog::Rejected));
        QTRY_COMPARE(monitor->CurrentFace(), MonitorWindow::Face::Frame);
        QVERIFY(monitor->Panel() == nullptr);
    }

    void secondStartLeavesTheFramesDialogOpen() {
        auto monitor = Start(SettingsText(1));
        // Declared after monitor, so it is destroyed before its parent frame.
        QDialog dialog(monitor->Frame());
        bool stillOpen = false;
        WhenModal([&](QWidget* modal) {
            monitor->PostToSelf(MSG_ACTIVATE_INSTANCE);
            // The 50 ms leave time for the posted activation to be handled, so stillOpen is read
            // after it and not before. Using modal as the context drops the call if the dialog has
            // gone meanwhile.
            QTimer::singleShot(50, modal, [&, modal] {
                stillOpen = modal->isVisible();
                static_cast<QDialog*>(modal)->accept();
            });
        });
        // Accepted can only come from the accept() above; a dialog cancelled by the activation
        // would return Rejected.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(stillOpen);
        QCOMPARE(monitor->CurrentFace(), MonitorWindow::Face::Frame);
    }

    void closeChoiceToTrayWithTheCheckBoxIsRemembered() {
        auto monitor = Start(SettingsText(1));
        WhenModal([](QWidget* dialog) {
            // The check box is set first, because the button ends the dialog and the choice is
            // read then.
            FindControl<QCheckBox>(dialog, 1003)->setChecked(true);
            FindControl<QPushButton>(dialog, 1002)->click();  // "Свернуть в область уведомлений"
        });
        // With AskOnClose=1 and polling under way, this opens the close choice instead of closing
        // the frame.
        monitor->Frame()->close();
        // Offscreen there is no notification area: the frame is minimised instead.
        QTRY_VERIFY(monitor->OpenCloseChoice() == nullptr && monitor->Frame() != nullptr &&
                    monitor->Frame()->isMinimized());
        // askOnClose 0 means the question is not put again, and exitOnClose 0 that the answer was
        // to stay running.
        QCOMPARE(AppSettings().askOnClose, 0);
        QCOMPARE(AppSettings().exitOnClose, 0);
        // The one value that changed is written; ExitOnClose stays 0 without a line of its own.
        const std::string file = test::ReadFile(dir_->Path() / "TavrinMonitorSettings.ini");
        QVERIFY(file.find("AskOnClose=0") != std::string::npos);
        QVERIFY(file.find("ExitOnClose") == std::string::npos);
        // Loaded into a separate object, so the values come from the file and not from the
        // settings in memory. ExitOnClose has no line there and still has to read as 0.
        Settings saved;
        saved.LoadSettingsFrom(dir_->Path() / "TavrinMonitorSettings.ini");
        QCOMPARE(saved.askOnClose, 0);
        QCOMPARE(saved.exitOnClose, 0);
        QVERIFY(AppEngine().Poll().IsPolling());  // the station runs on
    }

    void activationCancelsTheCloseChoiceAndShowsTheFrame() {
        auto monitor = Start(SettingsText(1));
        bool asked = false;
        WhenModal([&](QWidget*) {
            // Notes that the open modal really is the close choice; otherwise its absence later
            // would prove nothing.
            asked = monitor->OpenCloseChoice() != nullptr;
            monitor->PostToSelf(MSG_ACTIVATE_INSTANCE);
        });
        monitor->Frame()->close();
        // OpenCloseChoice() is also null before the dialog opens, so asked has to be part of the
        // condition.
        QTRY_VERIFY(asked && monitor->OpenCloseChoice() == nullptr && monitor->Frame() != nullptr);
        QVERIFY(monitor->Frame()->isVisible());
    }

    void closingWithoutPollingEndsAtOnce() {
        auto monitor = Start(SettingsText(1, "AskOnClose=1\r\n") + "[X]\r\n");
        // AskOnClose is 1, so stopping the engine is the only reason left for the question not to
        // appear.
        AppEngine().Stop();
        QSignalSpy closed(monitor.get(), &MonitorWindow::Closed);
        monitor->Frame()->close();
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(monitor->OpenCloseChoice() == nullptr);
    }

    void shutdownStopsTheEngineBeforeTheWindowsGo() {
        auto monitor = Start(SettingsText(2));
        // Starts true so that the wait below ends only once Closed has been emitted. frameAtClose
        // already starts at its expected value and means something only after that wait.
        bool pollingAtClose = true;
        bool frameAtClose = false;
        // Runs directly inside the emission, so it sees the state at that very moment: polling
        // already stopped and the frame already gone.
        connect(monitor.get(), &MonitorWindow::Closed, [&] {
            pollingAtClose = AppEngine().Poll().IsPolling();
            frameAtClose = monitor->Frame() != nullptr;
        });
        monitor->PostToSelf(MonitorWindow::kCloseRequest);
        QTRY_VERIFY(!pollingAtClose);
        QVERIFY(!frameAtClose);
    }

    void aDuplicateAddressIsNamedOnceAndTheOthersArePolled() {
        std::string settings = SettingsText(3);
        // Old and new text are both six characters long. The third controller now repeats the
        // address of the first, so the message must name key Id_2 and address 1.
        settings.replace(settings.find("Id_2=3"), 6, "Id_2=1");  // a second gateway's unit 1
        auto monitor = Start(settings);
        QCoreApplication::processEvents();
        const auto& messages = prompts_->prompts.messages;
        QCOMPARE(messages.size(), size_t(1));
        QVERIFY2(messages[0].text.contains(QStringLiteral("Id_2 (адрес 1)")),
                 qPrintable(messages[0].text));
        // The message belongs to the frame, so it appears once there is a frame and not before the
        // window is up.
        QCOMPARE(messages[0].parent, static_cast<QWidget*>(monitor->Frame()));
        QVERIFY(AppEngine().Poll().IsPolling());
        // Of three connections the repeated one is left out and the first with that address stays,
        // so polling goes on with two.
        QCOMPARE(AppSettings().connections.size(), size_t(2));
    }

    void shutdownEndsADialogThatWaitsForItsController() {
        auto monitor = Start(SettingsText(1));
        QSignalSpy closed(monitor.get(), &MonitorWindow::Closed);
        QEventLoop station;  // the program's own loop, with the dialog's running inside it
        connect(monitor.get(), &MonitorWindow::Closed, &station, &QEventLoop::quit);
        int result = -1;
        // Queued, so the dialog opens from inside station.exec() and shutdown has to unwind two
        // nested loops.
        QTimer::singleShot(0, monitor->Frame(), [&] {
            WaitingDialog dialog(monitor->Frame());
            dialog.setModal(true);
            WhenModal([&](QWidget*) { monitor->PostToSelf(MonitorWindow::kCloseRequest); });
            result = dialog.exec();
        });
        QTimer::singleShot(10000, &station, &QEventLoop::quit);  // what a hung shutdown gets
        station.exec();
        QCOMPARE(closed.count(), 1);
        // WaitingDialog ignores reject(), so this result means that the shutdown ended the dialog
        // by another way and let its function return.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!AppEngine().Poll().IsPolling());
    }

    void beepsEveryOneAndAHalfSecondsWhileAnAlarmIsNew() {
        auto monitor = Start(SettingsText(1));
        AppEngine().Alarms().AddAlarm(3, "test", 1, 0, 0);
        // OnTimer is called by hand and the clock is moved by hand, so no real time passes.
        for (int tick = 0; tick < 45; ++tick) {  // 4.5 s of timer ticks
            clock_.Advance(100);
            monitor->OnTimer();
        }
        // 45 ticks of 100 ms hold three periods of 1.5 s, hence three beeps and not one for each
        // tick.
        QCOMPARE(sound_.played, 3);
        AppEngine().Alarms().ClearNewAlarm();  // a click on the strip
        // Three more seconds would be enough for two beeps if the alarm still counted as new.
        for (int tick = 0; tick < 30; ++tick) {
            clock_.Advance(100);
            monitor->OnTimer();
        }
        QCOMPARE(sound_.played, 3);

        // A new alarm starts the beeping again after the earlier ones were silenced.
        AppEngine().Alarms().AddAlarm(5, "other", 1, 1, 2);
        sound_.result = false;  // a failed sound is tried again on the next tick
        clock_.Advance(1500);
        monitor->OnTimer();
        // No time passes between these two ticks. The first attempt fails and does not start a new
        // 1.5 s wait, so the second tries at once: 3 calls before, 5 now.
        monitor->OnTimer();
        QCOMPARE(sound_.calls, 5);
        sound_.result = true;
        // Read on each tick, not just at the start: a beep would be due 1.5 s later, yet calls
        // stays at 5.
        AppSettings().soundOnAlarm = 0;
        clock_.Advance(1500);
        monitor->OnTimer();
        QCOMPARE(sound_.calls, 5);
    }

    void alertsStripShowsFiveLinesAtMost() {
        auto monitor = Start(SettingsText(1));
        MonitorFrameWindow* frame = monitor->Frame();
        AppEngine().Alarms().AddAlarm(3, "Потеряно соединение", 1, 0, 0);
        // Called directly so the test need not wait for a timer. LayoutAlerts creates, sizes or
        // removes the strip; LayoutView then fits the view beneath it, so the order matters.
        frame->LayoutAlerts();
        frame->LayoutView();
        QVERIFY(frame->Alerts() != nullptr);
        QCOMPARE(frame->Alerts()->height(), 44);
        QCOMPARE(frame->Alerts()->Lines().size(), size_t(1));
        QCOMPARE(frame->Alerts()->Lines()[0].rect, QRect(QPoint(40, 15), QPoint(2047, 28)));
        QVERIFY(!frame->Alerts()->HasMore());
        QCOMPARE(frame->ViewHost()->y(), 44);

        // Six distinct devices and the lost connection make seven alarms, two more than the strip
        // has lines for.
        for (int device = 1; device <= 6; ++device) {
            AppEngine().Alarms().AddAlarm(5, "датчик", 1, 1, static_cast<uint8_t>(device));
        }
        frame->LayoutAlerts();
        // One line gives 44 pixels and each further line adds 21: 44 + 4 * 21 = 128. The strip
        // stops growing at the fifth line.
        QCOMPARE(frame->Alerts()->height(), 128);
        QCOMPARE(frame->Alerts()->Lines().size(), size_t(5));
        QVERIFY(frame->Alerts()->HasMore());
        // The fifth line starts at 15 + 4 * 21 = 99 and is 14 high, so the mark for more begins at
        // 113, right under it.
        QCOMPARE(frame->Alerts()->MoreRect().top(), 15 + 21 * 4 + 14);

        AppEngine().Alarms().Clear();
        frame->LayoutAlerts();
        frame->LayoutView();
        // With no alarms the strip is destroyed, not hidden, and the view moves back up to 0.
        QVERIFY(frame->Alerts() == nullptr);
        QCOMPARE(frame->ViewHost()->y(), 0);
    }

    // Each strip line's kind shows before its text: the four icons differ from each other,
    // sit in the room left of the text and stay clear of it.
    void alertLinesShowTheirKindAtAGlance() {
        // Several alarm types share one icon: nine types map to four kinds. A new alarm type needs
        // a row here.
        const struct {
            int32_t type;
            AlertIconKind kind;
        } kinds[] = {
            {kAlarmThreshold2, AlertIconKind::kThreshold2},
            {kAlarmThreshold1, AlertIconKind::kThreshold1},
            {kAlarmNotAnswering, AlertIconKind::kFault},
            {kAlarmFaulty, AlertIconKind::kFault},
            {kAlarmOverflow, AlertIconKind::kFault},
            {kAlarmShortCircuit, AlertIconKind::kFault},
            {kAlarmConnectionLost, AlertIconKind::kLink},
            {kAlarmCannotConnect, AlertIconKind::kLink},
            {kAlarmForeignDevice, AlertIconKind::kLink},
        };
        for (const auto& k : kinds) {
            QCOMPARE(AlertIconFor(k.type), k.kind);
        }
        // Every icon is drawn over the same plain background at the same size, so any difference
        // between two images comes from the icons.
        QImage plain(16, 16, QImage::Format_ARGB32);
        plain.fill(QColor(255, 0, 0));
        std::vector<QImage> icons;
        for (AlertIconKind kind : {AlertIconKind::kThreshold2, AlertIconKind::kThreshold1,
                                   AlertIconKind::kFault, AlertIconKind::kLink}) {
            // QImage copies share their pixels until one is painted on, so plain itself stays
            // unpainted for the comparison and for the next icon.
            QImage image = plain;
            QPainter p(&image);
            DrawAlertIcon(p, QRect(0, 0, 16, 16), kind);
            // Painting must be finished before the image is compared or stored.
            p.end();
            QVERIFY(image != plain);
            // Compares with all icons drawn before, so by the fourth one each of the six pairs has
            // been checked.
            for (const QImage& other : icons) {
                QVERIFY(image != other);
            }
            icons.push_back(image);
        }
        // The same rectangle the strip gives its first line. The text starts at 40, so the icon
        // has to fit in columns 0 to 39.
        MonitorAlertsWindow::MessageLine line{QString(), QRect(QPoint(40, 15), QPoint(2047, 28))};
        QVERIFY(line.IconRect().right() < line.rect.left());
        QVERIFY(line.IconRect().left() >= 0);
    }

    void clickOnTheStripSilencesTheBeep() {
        auto monitor = Start(SettingsText(1));
        AppEngine().Alarms().AddAlarm(3, "x", 1, 0, 0);
        // The strip exists only after a layout with an alarm present; without this there would be
        // nothing to click.
        monitor->Frame()->LayoutAlerts();
        QVERIFY(AppEngine().Alarms().IsNewAlarm());
        QTest::mouseClick(monitor->Frame()->Alerts(), Qt::LeftButton);
        QVERIFY(!AppEngine().Alarms().IsNewAlarm());
    }

    // While publishing, the status line says the broker's state in words, in the alarm colour
    // while it is not connected or events were lost; the whole text is in the tip when the
    // line is too narrow for it.
    void statusLineShowsTheBrokersState() {
        auto monitor = Start(SettingsText(1));
        MonitorStatusStringWindow* status = monitor->Frame()->StatusLine();
        // The pane is created by the first ShowBroker, so callers have to allow for null until
        // then.
        QVERIFY(status->BrokerPane() == nullptr);  // publishing off: no pane
        BrokerStatus lost;
        lost.state = BrokerState::kDisconnected;
        lost.reason = {BrokerOutcome::kNoBroker, {}};
        lost.retryInSeconds = 8;
        BrokerStatus refused = lost;
        refused.reason = {BrokerOutcome::kRefused, {}};
        refused.retryInSeconds = 60;
        // Connected, but with 12 events lost: the alarm colour depends on the loss as well as on
        // the connection.
        BrokerStatus back;
        back.state = BrokerState::kConnected;
        back.lostEvents = 12;
        const struct {
            BrokerStatus status;
            const char* text;
            bool alarm;
        } cases[] = {
            {BrokerStatus{}, "MQTT: соединение с брокером…", true},
            {BrokerStatus{BrokerState::kConnected, {}, 0, 0}, "MQTT: брокер на связи", false},
            {lost,
             "MQTT: нет связи с брокером (Брокер по этому адресу не найден), повтор через 8 с",
             true},
            {refused,
             "MQTT: нет связи с брокером (Брокер отказал: неверное имя пользователя или пароль), "
             "повтор через 60 с",
             true},
            {back,
             "MQTT: брокер на связи; MQTT: очередь событий переполнилась, не отправлено событий: "
             "12",
             true},
            {BrokerStatus{BrokerState::kStopped, {}, 0, 0}, "MQTT: публикация остановлена", true},
        };
        // Wide enough for the checks of position below; the text and the tip are compared without
        // regard to width.
        status->resize(1280, status->height());
        for (const auto& c : cases) {
            status->ShowBroker(c.status);
            QLabel* pane = status->BrokerPane();
            QVERIFY(pane != nullptr);
            QCOMPARE(MonitorStatusStringWindow::BrokerPaneText(c.status),
                     QString::fromUtf8(c.text));
            QCOMPARE(pane->toolTip(), QString::fromUtf8(c.text));
            QCOMPARE(pane->styleSheet().contains("rgb(200, 0, 0)"), c.alarm);
            // right() is the last column inside the rectangle, so a strict comparison means that
            // the two do not share a pixel.
            QVERIFY(pane->geometry().right() < status->TextRect().left());
        }
        // Wide enough: the words whole; narrow: shortened, never over the progress caption.
        status->ShowBroker(lost);
        QCOMPARE(status->BrokerPane()->text(), QString::fromUtf8(cases[2].text));
        status->resize(500, status->height());
        // U+2026 is the ellipsis that marks the shortened text. The full wording stays in the tip.
        QVERIFY(status->BrokerPane()->text().endsWith(QChar(0x2026)));
        QVERIFY(status->BrokerPane()->geometry().right() < status->TextRect().left());
        // The unacknowledged alarms keep the left; the pane follows them.
        status->resize(1280, status->height());
        // Set directly, without real alarms, because only the arrangement of the two parts is
        // tested here.
        status->ShowUnacknowledged(3);
        QVERIFY(status->BrokerPane()->geometry().left() >
                status->UnacknowledgedButton()->geometry().right());
    }

    // A notice set on any thread reaches the status line in the alarm colour, beside the
    // broker's pane and clear of the progress caption, and goes when it is cleared.
    void statusLineShowsTheStationsNotices() {
        auto monitor = Start(SettingsText(1));
        MonitorStatusStringWindow* status = monitor->Frame()->StatusLine();
        status->resize(1280, status->height());
        const QString held =
            QString::fromUtf8("Журнал станции занят другой программой: записи ждут");
        std::thread writer([] {
            Context()->notices.Set("station journal",
                                   "Журнал станции занят "
                                   "другой программой: "
                                   "записи ждут");
        });
        // Once joined, Set has returned on the other thread, but the pane changes only when this
        // thread runs its event loop, hence the QTRY below.
        writer.join();
        QTRY_VERIFY(status->NoticePane() != nullptr && status->NoticePane()->isVisible());
        QCOMPARE(status->NoticePane()->text(), held);
        QVERIFY(status->NoticePane()->styleSheet().contains("rgb(200, 0, 0)"));
        QVERIFY(status->NoticePane()->geometry().right() < status->TextRect().left());
        status->ShowBroker(BrokerStatus{BrokerState::kConnected, {}, 0, 0});
        QVERIFY(status->BrokerPane()->geometry().left() >=
                status->NoticePane()->geometry().right());
        // Two at once: both, the latest first.
        Context()->notices.Set("publishing", "Публикация отключена");
        QTRY_COMPARE(status->NoticePane()->toolTip(),
                     QString::fromUtf8("Публикация отключена  •  ") + held);
        // Notices are removed by the name they were set under, so each source clears its own and
        // leaves the others standing.
        Context()->notices.Clear("publishing");
        Context()->notices.Clear("station journal");
        // The pane is kept and hidden after the last notice goes, unlike the strip of alerts,
        // which is destroyed.
        QTRY_VERIFY(!status->NoticePane()->isVisible());
    }

    // The publisher reports on its own thread; the window thread gets the latest, with every
    // lost event counted once, and nothing after the relay is gone.
    void brokerStatusReachesTheWindowThread() {
        auto relay = std::make_unique<BrokerStatusRelay>();
        std::vector<BrokerStatus> seen;
        connect(relay.get(), &BrokerStatusRelay::Changed,
                [&seen](const BrokerStatus& s) { seen.push_back(s); });
        // The callback is held apart from the relay and is called after the relay is destroyed, so
        // it must not depend on the relay being alive.
        const MqttPublisher::StatusCallback report = relay->Callback();
        std::thread publisherThread([&report] {
            BrokerStatus s;
            report(s);
            s.state = BrokerState::kDisconnected;
            s.lostEvents = 3;
            report(s);
            s.state = BrokerState::kConnected;
            s.lostEvents = 4;
            report(s);
        });
        publisherThread.join();
        QVERIFY(seen.empty());  // nothing is delivered on the publisher's thread
        // Three reports made before the loop runs arrive as one. The state is the latest,
        // connected, while the losses add up: 0 + 3 + 4 = 7.
        QTRY_COMPARE(seen.size(), size_t(1));
        QCOMPARE(int(seen[0].state), int(BrokerState::kConnected));
        QCOMPARE(seen[0].lostEvents, uint64_t(7));
        report(BrokerStatus{BrokerState::kDisconnected, {}, 2, 0});
        QTRY_COMPARE(seen.size(), size_t(2));
        // The 7 were delivered with the first change, so the sum starts again from 0; otherwise a
        // receiver that adds up would count them twice.
        QCOMPARE(seen[1].lostEvents, uint64_t(0));  // told once
        report(BrokerStatus{BrokerState::kStopped, {}, 0, 0});
        relay.reset();  // the last report before delivery, and one after: both dropped
        report(BrokerStatus{BrokerState::kStopped, {}, 0, 0});
        // Runs the event loop for a moment, so a delivery that was wrongly kept would show up in
        // seen.
        QTest::qWait(20);
        QCOMPARE(seen.size(), size_t(2));
    }

    void statusLineCaptionFollowsTheProgress() {
        auto monitor = Start(SettingsText(1));
        MonitorStatusStringWindow* status = monitor->Frame()->StatusLine();
        // -1 means that the work is not running, while 0 is real progress and still shows a bar.
        // When both run, connecting wins: 40 and 10 give the connection caption with the bar at
        // 40.
        const struct {
            int connecting, reading;
            const char* caption;
            int bar;  // -1: no bar
        } cases[] = {
            {40, 10, "выполняется соединение:", 40},
            {-1, 70, "выполняется чтение журнала:", 70},
            {-1, -1, "", -1},
            {0, -1, "выполняется соединение:", 0},
        };
        for (const auto& c : cases) {
            status->UpdateProgress(c.connecting, c.reading);
            QCOMPARE(status->Caption(), QString::fromUtf8(c.caption));
            QCOMPARE(status->Bar() != nullptr, c.bar >= 0);
            if (c.bar >= 0) {
                QCOMPARE(status->Bar()->value(), c.bar);
            }
        }
        status->resize(800, 24);
        // Bar and caption are placed from the right edge. At 800 wide the bar covers columns 692
        // to 791 and the caption 521 to 690, so they do not touch.
        QCOMPARE(status->BarRect(), QRect(800 - 108, 6, 100, 12));
        QCOMPARE(status->TextRect(), QRect(QPoint(800 - 279, 5), QPoint(800 - 110, 18)));

        // Both captions stay clear of the bar, whichever was drawn first, in one size.
        int fontHeight = -1;
        for (auto [connecting, reading] : {std::pair{30, -1}, std::pair{-1, 30}}) {
            status->UpdateProgress(connecting, reading);
            // grab() forces a paint, and the caption's rectangle and font height are recorded
            // while painting. Without it the checks would see the values of an earlier caption.
            status->grab();
            QVERIFY2(status->TextRect().contains(status->LastCaptionRect()),
                     qPrintable(status->Caption()));
            // The first pass only stores the height, -1 meaning none yet; the second must match
            // it, so a longer caption may not be squeezed into a smaller font.
            QVERIFY(fontHeight == -1 || status->CaptionFontHeight() == fontHeight);
            fontHeight = status->CaptionFontHeight();
        }
    }

    void controllerTabsAppearForTwoOrMoreControllers() {
        auto one = Start(SettingsText(1));
        QVERIFY(one->Frame()->ViewHost()->View(kViewReadings)->Selector() == nullptr);
        one.reset();

        // Set before Start, because the tabs take their first selection from this shared index
        // when they are built.
        SelectedControllerIndex() = 2;
        auto three = Start(SettingsText(3));
        ControllerSelectorWindow* tabs =
            three->Frame()->ViewHost()->View(kViewReadings)->Selector();
        QVERIFY(tabs != nullptr);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QString("ID(1)"));
        QCOMPARE(tabs->currentIndex(), 2);
        // Index 2 is the third controller, whose Id_2 is 3: the address comes from the settings,
        // not from the tab's number.
        QCOMPARE(ControllerSelectorWindow::GetSelectedControllerAddress(), uint8_t(3));
        tabs->setCurrentIndex(1);
        // Choosing a tab writes the shared index back. The journal view opened next is a new
        // window with its own tabs, and it finds the selection only there.
        QCOMPARE(SelectedControllerIndex(), 1);
        three->Frame()->RunCommand(MonitorFrameWindow::ID_VIEW_EVENT_JOURNAL);
        QCOMPARE(three->Frame()->ViewHost()->View(kViewEventJournal)->Selector()->currentIndex(),
                 1);
    }
};

}  // namespace tavrin

// QTEST_MAIN creates the QApplication that widgets need before the first test, then runs the slots
// in the order they are declared. The moc file has to be included below because the Q_OBJECT class
// is declared in a source file and not in a header.
QTEST_MAIN(tavrin::MonitorWindowTest)
#include "monitor_window_test.moc"
