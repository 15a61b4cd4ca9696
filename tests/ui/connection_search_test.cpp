// The connection dialog's search for controllers: a simulated serial line over a
// pseudo-terminal and a simulated TCP endpoint, with the Engine's real search thread.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "sim_tcp_server.h"
#include "support/connection_station.h"
#include "ui/dialogs/connection_dialog_parts.h"
#include "ui/dialogs/connection_restart_check.h"
#include "ui/dialogs/connection_settings_dlg.h"
#include "ui/dialogs/ipv4_edit.h"
#include "ui/dialogs/search_dlg.h"
#include "ui/dialogs/tcp_search_dlg.h"

namespace tavrin {

using namespace test;

// Button 1024 of the settings dialog starts a search, and its click() returns only after the modal
// search window has ended. Whatever must happen meanwhile is therefore handed to WhenModal before
// the click; its callback returns true when it is done and false to be tried again. After the
// click the tests compare the dialog's list, the recorded messages and the Engine's polling state.
class ConnectionSearchTest : public QObject {
    Q_OBJECT

private slots:

    // Searches on a simulated line: COM7 in the station directory leads to a pseudo-terminal
    // where controllers 2, 9 and 130 answer. A whole serial search probes 246 addresses, so
    // one test runs it to the end; the other cases search a simulated TCP endpoint.
    void serialSearchMergesTheFoundControllers() {
        test::ScopedRecordingPrompts hook;
        Station station;
        SimLine line(station);
        // Controller 9 is listed with a title and a password and will answer; 40 is listed but
        // silent on this line.
        station.settings.connections = {Entry(9, "Известный", "1234"), Entry(40)};
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        SetText(&dialog, 1013, QStringLiteral("7"));  // not saved yet: the dialog's own value
        Control(&dialog, 1024)->click();

        // What a merge keeps: 9 retains its title and password, 40 stays although it did not
        // answer, and 2 and 130 are appended in the order of their addresses.
        const std::vector<ControllerConnection> expected = {Entry(9, "Известный", "1234"),
                                                            Entry(40), Entry(2), Entry(130)};
        QCOMPARE(dialog.Connections(), expected);
        QCOMPARE(List(&dialog)->rowCount(), 4);
        QCOMPARE(Row(&dialog, 3), (QStringList{"130", "", "не установлен"}));
        ExpectOneMessage(hook.prompts, kSearch, kNewFound, MessageIcon::Information);
        QVERIFY(!station.engine.Poll().IsSearching());
        QVERIFY(!station.Written());  // only OK writes
    }

    // Controllers found before the abort appear in the search window but must not reach the list,
    // which still holds only 40 at the end.
    void abortBreaksTheSearchOffAndAddsNothing() {
        test::ScopedRecordingPrompts hook;
        Station station;
        SimLine line(station);
        station.UseSerial({Entry(40)});
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        // Stays -1 if the callback never reaches its end, which makes the range check below fail.
        int progressWhenAborted = -1;
        QString asking;
        QString found;
        // Aborted once controllers 2 and 9 are behind it: the lines say what it asks and found.
        WhenModal<SearchDlg>([&](SearchDlg* search) {
            const int progress = Control<QProgressBar>(search, 1025)->value();
            // Five hundredths of 246 addresses is about 12, so 9 has been passed while most of the
            // range is still ahead. Returning false leaves the search running and the callback
            // waiting for another try.
            if (progress < 5) {
                return false;
            }
            progressWhenAborted = progress;
            // The texts are copied before the click, while the search window is still there to be
            // read.
            asking = Control<QLabel>(search, SearchDlg::kAskingId)->text();
            found = Control<QLabel>(search, SearchDlg::kFoundId)->text();
            Control(search, 2)->click();
            return true;
        });
        Control(&dialog, 1024)->click();
        // The upper bound shows that the search was really broken off and had not run to its end.
        QVERIFY(progressWhenAborted >= 5 && progressWhenAborted < 100);
        QVERIFY2(asking.startsWith(QStringLiteral("Опрашивается адрес ")) &&
                     asking.endsWith(QStringLiteral(" из 247")),
                 qPrintable(asking));
        // The search thread goes on while the callback waits, so it may or may not have reached
        // 130 when the line is read. Both states are accepted, and only the start of the line is
        // compared.
        QVERIFY2(found.startsWith(QStringLiteral("Найдено контроллеров: 2 (адреса 2, 9")) ||
                     found.startsWith(QStringLiteral("Найдено контроллеров: 3 (адреса 2, 9, 130")),
                 qPrintable(found));
        QCOMPARE(Addresses(dialog.Connections()), (std::vector<uint8_t>{40}));
        ExpectOneMessage(hook.prompts, kSearch, kNothingNew, MessageIcon::Warning);
        QVERIFY(!station.engine.Poll().IsSearching());
    }

    // Goes through three stages with one dialog: refusing the question leaves polling alone,
    // agreeing stops it for the search, and cancelling the dialog afterwards still demands a
    // restart.
    void searchAsksBeforeStoppingPolling() {
        test::ScopedRecordingPrompts hook;
        Station station;
        SimLine line(station);
        station.UseSerial({Entry(2)});
        QVERIFY(station.engine.Start(station.settings));
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        const QString question = QStringLiteral(
            "Для выполнения поиска текущий процесс опроса контроллеров будет остановлен. Начать "
            "поиск?");

        // Sets the answer in advance, since the question box is shown and answered inside the
        // click.
        hook.prompts.messageAnswers = {MessageResult::No};
        Control(&dialog, 1024)->click();
        ExpectOneMessage(hook.prompts, kSearch, question, MessageIcon::Question);
        QCOMPARE(int(hook.prompts.messages[0].buttons), int(MessageButtons::YesNo));
        QVERIFY(station.engine.Poll().IsPolling());

        // Closing now changes nothing while polling runs.
        hook.prompts.messages.clear();
        QCOMPARE(CheckRestartAfterConnections(station.settings, station.engine, nullptr),
                 ConnectionsOutcome::KeepRunning);
        // KeepRunning comes without a message, so the user is not disturbed.
        QVERIFY(hook.prompts.messages.empty());

        hook.prompts.messageAnswers = {MessageResult::Yes};
        bool searched = false;
        WhenModal<SearchDlg>([&](SearchDlg* search) {
            // Read while the search window is open, the moment at which searching must have taken
            // the place of polling.
            searched = station.engine.Poll().IsSearching() && !station.engine.Poll().IsPolling();
            Control(search, 2)->click();
            return true;
        });
        Control(&dialog, 1024)->click();
        QVERIFY(searched);
        QVERIFY(!station.engine.Poll().IsPolling());
        // The first message is the question, the second the result of the aborted search.
        QCOMPARE(hook.prompts.messages.size(), size_t(2));
        QCOMPARE(hook.prompts.messages[1].text, kNothingNew);

        // The search stopped polling: the station must be restarted even after Cancel.
        hook.prompts.messages.clear();
        Control(&dialog, 2)->click();
        QCOMPARE(CheckRestartAfterConnections(station.settings, station.engine, nullptr),
                 ConnectionsOutcome::RestartApplication);
        QCOMPARE(hook.prompts.messages.at(0).text,
                 QStringLiteral("Для возобновления опроса требуется перезапуск приложения. "
                                "Приложение будет закрыто."));
    }

    // An empty number and 257, one above the highest port, are refused by value. Number 9 is valid
    // and fails only when the port is opened, which has its own message.
    void searchChecksTheComPortFirst_data() {
        QTest::addColumn<QString>("comPort");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << ""
                              << QStringLiteral("Номер COM-порта не задан или задан неверный!");
        QTest::newRow("257") << "257"
                             << QStringLiteral("Номер COM-порта не задан или задан неверный!");
        QTest::newRow("cannot open")
            << "9"
            << QStringLiteral(
                   "Не удалось получить доступ к коммуникационному порту COM9! Порт "
                   "отсутствует или занят другим приложением.");
    }
    void searchChecksTheComPortFirst() {
        QFETCH(QString, comPort);
        QFETCH(QString, message);
        test::ScopedRecordingPrompts hook;
        Station station;
        // COM9 leads to a name that does not exist, so opening it fails on any machine, whatever
        // real ports that has. The dialog is given this directory to look in.
        std::filesystem::create_symlink(station.dir / "missing", station.dir / "COM9");
        ConnectionSettingsDlg dialog(station.settings, station.engine, nullptr, station.dir.Path());
        SetText(&dialog, 1013, comPort);
        Control(&dialog, 1024)->click();
        ExpectOneMessage(hook.prompts, kError, message, MessageIcon::Error);
        // A refused port must stop before the Engine begins a search.
        QVERIFY(!station.engine.Poll().IsSearching());
    }

    // The endpoint 127.0.0.1:<server> where controllers 2 and 9 answer; port 0 in a row
    // stands for the server's.
    void tcpSearchUpdatesEndpointsAndAddsControllers_data() {
        using List = std::vector<ControllerConnection>;
        // Search results carry this address, as the simulated server listens on loopback.
        const uint32_t here = Ip(127, 0, 0, 1);
        QTest::addColumn<List>("listed");
        QTest::addColumn<List>("after");
        QTest::addColumn<bool>("changed");
        // Controller 9 answers at a new endpoint, so its address and port are replaced and its
        // title kept. Controller 40 is silent and keeps its old endpoint; 2 is unknown and is
        // appended.
        QTest::newRow("moved and new")
            << List{Entry(9, "Известный", "", Ip(10, 0, 0, 9)), Entry(40, "", "", Ip(10, 0, 0, 40))}
            << List{Entry(9, "Известный", "", here, 0), Entry(40, "", "", Ip(10, 0, 0, 40)),
                    Entry(2, "", "", here, 0)}
            << true;
        // Controller 2 is listed with port 502 but answers on the server's port. The correction
        // alone counts as a change, although no entry is added.
        QTest::newRow("moved only")
            << List{Entry(2, "", "", here, 502), Entry(9, "", "", here, 0)}
            << List{Entry(2, "", "", here, 0), Entry(9, "", "", here, 0)} << true;
        // Both endpoints are already right, so the list keeps its order, 9 before 2, and the
        // outcome is a warning that nothing is new.
        QTest::newRow("nothing new")
            << List{Entry(9, "", "", here, 0), Entry(2, "", "", here, 0)}
            << List{Entry(9, "", "", here, 0), Entry(2, "", "", here, 0)} << false;
    }
    void tcpSearchUpdatesEndpointsAndAddsControllers() {
        using List = std::vector<ControllerConnection>;
        QFETCH(List, listed);
        QFETCH(List, after);
        QFETCH(bool, changed);
        test::ScopedRecordingPrompts hook;
        Station station;
        SimPlant plant{SystemClock::Instance()};
        SimBuildPlant(plant, SimParseScenario(Plant({2, 9})).scenario);
        // Declared after the plant it serves, so it is destroyed before it.
        SimTcpServer server(plant);
        std::string error;
        // Port 0 lets the system pick a free port, which avoids clashes with other programs;
        // Port() then tells which one it was.
        QVERIFY2(server.Start("127.0.0.1", 0, error), error.c_str());
        const uint16_t port = server.Port();
        // The rows were written before the port was known. The loop takes pointers so that it
        // fills in the fetched lists themselves; entries with a port of their own, such as 502,
        // stay as they are.
        for (List* list : {&listed, &after}) {
            for (ControllerConnection& entry : *list) {
                entry.port = entry.port == 0 ? port : entry.port;
            }
        }
        // In TCP mode the same button first asks for an endpoint in TcpSearchDlg.
        station.settings.tcp = 1;
        station.settings.connections = listed;
        ConnectionSettingsDlg dialog(station.settings, station.engine);

        WhenModal<TcpSearchDlg>([port](TcpSearchDlg* endpoint) {
            Control<Ipv4Edit>(endpoint, 1071)->SetAddress(Ip(127, 0, 0, 1));
            SetText(endpoint, 1013, QString::number(port));
            Control(endpoint, 1)->click();
            return true;
        });
        Control(&dialog, 1024)->click();

        QCOMPARE(dialog.Connections(), after);
        ExpectOneMessage(hook.prompts, kSearch, changed ? kNewFound : kNothingNew,
                         changed ? MessageIcon::Information : MessageIcon::Warning);
        // In TCP mode column 1 holds the endpoint, so the visible row must show the corrected one
        // too.
        QCOMPARE(Row(&dialog, 0)[1], FormatEndpoint(after[0].ip, after[0].port));
        QVERIFY(!station.engine.Poll().IsSearching());

        // The endpoint searched is offered again; cancelling it ends the search before it
        // starts.
        hook.prompts.messages.clear();
        // Zero is no usable endpoint, so the comparison below fails if the callback did not read
        // the field.
        uint32_t offered = 0;
        WhenModal<TcpSearchDlg>([&offered](TcpSearchDlg* endpoint) {
            offered = Control<Ipv4Edit>(endpoint, 1071)->Address();
            Control(endpoint, 2)->click();
            return true;
        });
        Control(&dialog, 1024)->click();
        QCOMPARE(offered, Ip(127, 0, 0, 1));
        QVERIFY(hook.prompts.messages.empty());
        QVERIFY(!station.engine.Poll().IsSearching());
    }

    // Address 0 means that nothing has been asked yet, and an empty list has a sentence of its own
    // instead of a count of 0.
    void searchLinesSayWhatIsAskedAndFound() {
        QCOMPARE(SearchDlg::AskingText(0), QStringLiteral("Подготовка к опросу..."));
        QCOMPARE(SearchDlg::AskingText(65), QStringLiteral("Опрашивается адрес 65 из 247"));
        QCOMPARE(SearchDlg::FoundText({}), QStringLiteral("Контроллеры пока не найдены"));
        QCOMPARE(SearchDlg::FoundText({2, 130}),
                 QStringLiteral("Найдено контроллеров: 2 (адреса 2, 130)"));
    }

    // Feeds the window by hand, with no search running. Notification 4024 carries a flag and a
    // progress value: flag 0 moves the bar, flag 1 ends the window as accepted.
    void searchProgressFollowsTheNotifications() {
        Station station;
        SearchDlg search(station.engine);
        RegistryPoster poster;
        poster.Post(search.Handle(), 4024, 0, 37);
        // Posted notifications wait in the event queue; without this call the bar would not have
        // moved yet.
        QCoreApplication::processEvents();
        QCOMPARE(Control<QProgressBar>(&search, 1025)->value(), 37);
        QCOMPARE(search.result(), int(QDialog::Rejected));
        poster.Post(search.Handle(), 4024, 1, 100);  // the whole range was probed
        QCoreApplication::processEvents();
        QCOMPARE(search.result(), int(QDialog::Accepted));

        SearchDlg idle(station.engine);  // "Прервать" with no search running just closes
        // A new dialog already has the result Rejected. Setting Accepted first makes the
        // comparison prove that the button did the work.
        idle.setResult(QDialog::Accepted);
        Control(&idle, 2)->click();
        QCOMPARE(idle.result(), int(QDialog::Rejected));
        QVERIFY(!Control(&idle, 2)->isEnabled());
    }
};

}  // namespace tavrin

// The QApplication created here provides the event handling on which the modal windows and posted
// notifications rely.
QTEST_MAIN(tavrin::ConnectionSearchTest)
#include "connection_search_test.moc"
