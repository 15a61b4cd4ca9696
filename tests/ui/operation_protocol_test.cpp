// The completion protocol every operation dialog shares, on a dialog of its own that sets the
// controller clock, against the Engine polling a simulated plant.
#include <QTest>
#include <cstdlib>

#include "engine/notification_ids.h"
#include "sim_command_effects.h"
#include "support/operation_station.h"
#include "ui/dialogs/operation_dlg.h"

namespace tavrin {
namespace {

using test::OperationStation;

// A table of cases drives most of the testing: each row pairs a script of user actions and plant
// faults with the Outcome it must leave behind. For a row, outcome() starts a station with
// simulated controllers 1 and 2, opens a ProbeDlg on controller 1, lets the script click and pump
// the station, then compares the dialog, the recorded prompts and the controller clock. Separate
// tests cover what the table can't express: progress and cancelling, a chained second request, a
// controller that isn't ready, and unregistering. A station has to be started before its dialog is
// initialised, because the dialog works through the station's engine.
constexpr int64_t kProbeTime = 1800000000;
const QString kProbeDone = QStringLiteral("Проба выполнена.");
const QString kProbeFailed = QStringLiteral("Проба не удалась.");
const QString kLinkLostWhileWaiting = QStringLiteral(
    "Связь с контроллером потеряна до завершения операции. Неизвестно, выполнена ли она.");
const QString kNoLongerPolled =
    QStringLiteral("Контроллер 1 больше не входит в настройки соединения. Окно закрывается.");

class ProbeDlg final : public OperationDlg {
public:
    explicit ProbeDlg(uint8_t address) : OperationDlg(address, QStringLiteral("Проба")) {
        AddQuestion(QStringLiteral("Выполнить пробу?"));
    }
    int sent = 0;

protected:
    // Counts the attempt before asking the poll, so a request the poll refuses still shows up in
    // sent. The returned bool tells the base class whether there is an operation to wait for.
    bool SendRequest(const PasswordBytes& password) override {
        ++sent;
        return engine().Poll().RequestSetClock(Address(), kProbeTime, password);
    }
    QString SuccessText() const override { return kProbeDone; }
    QString FailureText() const override { return kProbeFailed; }
};

// A long operation: a sensor search, with progress, cancellable.
class SearchProbeDlg final : public OperationDlg {
public:
    explicit SearchProbeDlg(uint8_t address)
        : OperationDlg(address, QStringLiteral("Поиск"), nullptr, WithProgress) {}
    // Filled by OnOperationProgress(); the test waits for the first entry as the sign that the
    // search is under way.
    std::vector<int> progress;
    int cancelled = 0;

protected:
    bool SendRequest(const PasswordBytes& password) override {
        return engine().Poll().RequestSearchDevices(Address(), true, password);
    }
    QString FailureText() const override { return kProbeFailed; }
    bool IsCancellable() const override { return true; }
    bool RequestCancel() override { return engine().Poll().CancelSearchDevices(Address()); }
    void OnOperationProgress(int percent) override { progress.push_back(percent); }
    void OnOperationCancelled() override { ++cancelled; }
};

// Two requests in a row: the clock, then a relay reset.
class ChainProbeDlg final : public OperationDlg {
public:
    explicit ChainProbeDlg(uint8_t address) : OperationDlg(address, QStringLiteral("Проба")) {}
    // Limits the chain to one follow-up and also tells the test that the first operation has
    // finished.
    bool resetSent = false;

protected:
    bool SendRequest(const PasswordBytes& password) override {
        return engine().Poll().RequestSetClock(Address(), kProbeTime, password);
    }
    QString SuccessText() const override { return kProbeDone; }
    QString FailureText() const override { return kProbeFailed; }
    // Runs once per finished request. After the clock succeeds it starts the reset and returns
    // without calling the base, which would otherwise finish the dialog between the two requests.
    // The second call finds resetSent true and goes to the base, as does a failure or a follow-up
    // that could not be sent.
    void OnOperationDone(bool success) override {
        if (success && !resetSent) {
            resetSent = SendFollowUp([this](const PasswordBytes& password) {
                return engine().Poll().RequestResetRelays(Address(), password);
            });
            if (resetSent) {
                return;
            }
        }
        OperationDlg::OnOperationDone(success);
    }
};

// Rows fill this by position, so a new or moved field means editing each row. The first two fields
// depend on each other: result is compared only when open is false, and rows that stay open put 0
// there.
struct Outcome {
    bool open;             // still open, OK and Cancel usable
    int result;            // when closed
    int sent;              // requests the dialog sent
    QStringList texts;     // message boxes, "caption: text"
    QStringList refusals;  // InvalidPasswordDlg texts
    int asked;             // PasswordDlg shown
    bool clockSet;         // the simulated controller's clock moved to kProbeTime
};

struct Case {
    const char* name;
    // With an empty phrase the dialog has to ask for a password. The simulated controller accepts
    // "1234", while "9999" in the settings gets refused.
    const char* phrase;  // password in the connection settings
    // Called with the station ready and the dialog initialised and shown. It must leave the dialog
    // in its final state, since outcome() compares right after it returns.
    std::function<void(OperationStation&, ProbeDlg&)> run;
    Outcome expected;
};

// Control 1 is OK and control 2 is Cancel. click() does nothing on a disabled button, just as for
// a user.
void ClickOk(ProbeDlg& dialog) {
    test::Control(&dialog, 1)->click();
}

// Also true before a request has been sent, so wait on it only after ClickOk(), which starts the
// waiting before it returns.
bool Settled(const ProbeDlg& dialog) {
    return !dialog.IsWaiting();
}

// Gives the same "caption: text" form that outcome() builds from the recorded message boxes.
QString Done(const QString& text) {
    return test::kDone + ": " + text;
}
QString Failed(const QString& text) {
    return test::kFailed + ": " + text;
}

// Built on the first call, when the tests are already running, so the QString constants it copies
// have been constructed. The order of rows stays fixed, which lets outcome() look one up by index.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"success closes with the success text",
         "1234",
         [](OperationStation& s, ProbeDlg& d) {
             ClickOk(d);
             // The result of RunUntil() is dropped here: if the dialog never closes, the
             // comparisons in outcome() fail the row.
             s.RunUntil([&] { return d.IsClosed(); });
         },
         {false, QDialog::Accepted, 1, {Done(kProbeDone)}, {}, 0, true}},
        {"typed password, then success",
         "",
         [](OperationStation& s, ProbeDlg& d) {
             s.passwords.typed = {QStringLiteral("1234")};
             ClickOk(d);
             s.RunUntil([&] { return d.IsClosed(); });
         },
         {false, QDialog::Accepted, 1, {Done(kProbeDone)}, {}, 1, true}},
        {"failure stays open with the failure text",
         "1234",
         [](OperationStation& s, ProbeDlg& d) {
             ClickOk(d);
             // One busy answer is enough to end the operation as failed; the expected outcome has
             // a single request and an unchanged clock.
             s.plant.Find(1)->Faults().busyAnswers = 1;
             s.RunUntil([&] { return Settled(d); });
         },
         {true, 0, 1, {Failed(kProbeFailed)}, {}, 0, false}},
        {"settings password refused, next OK asks for one",
         "9999",
         [](OperationStation& s, ProbeDlg& d) {
             ClickOk(d);
             s.RunUntil([&] { return Settled(d); });
             ClickOk(d);  // the password dialog is cancelled: nothing is sent
         },
         {true, 0, 1, {}, {test::kSettingsRefused}, 1, false}},
        {"typed password refused, next OK asks again",
         "",
         [](OperationStation& s, ProbeDlg& d) {
             // Each password dialog takes the next entry: the first OK sends "1111" and is
             // refused, the second sends "1234" and succeeds. That makes two requests, two dialogs
             // and one refusal.
             s.passwords.typed = {QStringLiteral("1111"), QStringLiteral("1234")};
             ClickOk(d);
             s.RunUntil([&] { return Settled(d); });
             ClickOk(d);
             s.RunUntil([&] { return d.IsClosed(); });
         },
         {false, QDialog::Accepted, 2, {Done(kProbeDone)}, {test::kTypedRefused}, 2, true}},
        {"password dialog cancelled: nothing sent",
         "",
         [](OperationStation&, ProbeDlg& d) { ClickOk(d); },
         {true, 0, 0, {}, {}, 1, false}},
        {"link lost while waiting: open, the result said to be unknown, OK back with the link",
         "1234",
         [](OperationStation& s, ProbeDlg& d) {
             s.plant.Find(1)->Faults().silent = true;
             ClickOk(d);
             s.RunUntil([&] { return !d.IsWaiting(); });
             // While the link is down only Cancel may be used. A failing QVERIFY leaves just this
             // lambda, which is why outcome() checks for failure after the script.
             QVERIFY(d.isVisible() && !test::Control(&d, 1)->isEnabled());
             QVERIFY(test::Control(&d, 2)->isEnabled());
             // The link has to come back before the script ends, because the expected open state
             // includes a usable OK button.
             s.plant.Find(1)->Faults().silent = false;
             s.RunUntil([&] { return test::Control(&d, 1)->isEnabled(); });
         },
         {true, 0, 1, {Failed(kLinkLostWhileWaiting)}, {}, 0, false}},
        {"a controller no longer polled closes, saying so",
         "1234",
         [](OperationStation& s, ProbeDlg& d) {
             // The station polls only controller 2 now, and controller 1 is reported lost.
             s.engine.Stop();
             s.context.settings.connections.erase(s.context.settings.connections.begin());
             QVERIFY(s.engine.Start(s.context.settings));
             // The last argument is the controller address and the 0 before it reports the link as
             // lost. Posting it by hand makes the dialog look its controller up in the restarted
             // engine.
             PostWindowMessage(d.Handle(), NOTIFY_CONTROLLER_STATE, 0, 1);
             QCoreApplication::processEvents();
         },
         {false, QDialog::Rejected, 0, {Failed(kNoLongerPolled)}, {}, 0, false}},
        {"another controller's notifications are ignored",
         "1234",
         [](OperationStation& s, ProbeDlg& d) {
             ClickOk(d);
             // Both would end the wait if the dialog looked only at the id; the address 2 in the
             // last argument is what rules them out.
             for (uint32_t id : {NOTIFY_OPERATION_DONE, NOTIFY_INVALID_PASSWORD}) {
                 PostWindowMessage(d.Handle(), id, 1, 2);
             }
             PostWindowMessage(d.Handle(), NOTIFY_CONTROLLER_STATE, 0, 2);
             QCoreApplication::processEvents();
             QVERIFY(d.IsWaiting());
             s.RunUntil([&] { return d.IsClosed(); });
         },
         {false, QDialog::Accepted, 1, {Done(kProbeDone)}, {}, 0, true}},
        {"OK twice sends once",
         "1234",
         [](OperationStation& s, ProbeDlg& d) {
             QTest::mouseClick(test::Control(&d, 1), Qt::LeftButton);
             QTest::mouseClick(test::Control(&d, 1), Qt::LeftButton);
             // Calling accept() goes around the disabled button, so the dialog itself must refuse
             // a second send while it waits.
             d.accept();
             s.RunUntil([&] { return d.IsClosed(); });
         },
         {false, QDialog::Accepted, 1, {Done(kProbeDone)}, {}, 0, true}},
        {"refused request leaves the dialog as it was",
         "1234",
         [](OperationStation& s, ProbeDlg& d) {
             // The reset occupies controller 1 first, so the clock request is turned down. Hence
             // sent is 1 while no message appears and the clock does not move.
             QVERIFY(s.engine.Poll().RequestResetRelays(1, s.HeldPassword(1)));
             ClickOk(d);
         },
         {true, 0, 1, {}, {}, 0, false}},
    };
    return cases;
}

}  // namespace

class OperationProtocolTest : public QObject {
    Q_OBJECT

private slots:
    void outcome_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < Cases().size(); ++i) {
            // Only the index goes into the test data, so Case with its std::function needs no
            // meta-type.
            QTest::newRow(Cases()[i].name) << int(i);
        }
    }
    void outcome() {
        QFETCH(int, row);
        const Case& c = Cases()[size_t(row)];
        OperationStation station;
        station.StartReady(test::SmallPlant({1, 2}), {1, 2}, c.phrase);
        ProbeDlg dialog(1);
        QVERIFY(dialog.Initialise());
        dialog.show();
        c.run(station, dialog);
        // A QVERIFY that failed inside the script returned from the lambda only; stopping here
        // avoids misleading follow-on failures.
        if (QTest::currentTestFailed()) {
            return;
        }

        const Outcome& e = c.expected;
        QCOMPARE(test::IsIdle(dialog), e.open);
        QCOMPARE(dialog.IsClosed(), !e.open);
        if (!e.open) {
            QCOMPARE(dialog.result(), e.result);
        }
        QCOMPARE(dialog.sent, e.sent);
        QStringList texts;
        for (const auto& m : station.prompts.messages) {
            texts << m.caption + ": " + m.text;
            QCOMPARE(int(m.icon),
                     int(m.caption == test::kDone ? MessageIcon::Information : MessageIcon::Error));
        }
        QCOMPARE(texts, e.texts);
        QCOMPARE(station.passwords.refusals, e.refusals);
        QCOMPARE(station.passwords.asked, e.asked);
        const int64_t clock = station.Sim(1).ControllerTime();
        // The clock may have run on since it was set, so a minute of difference is allowed:
        // 1800000007 is 7 seconds off and counts as set.
        QCOMPARE(std::llabs(clock - kProbeTime) < 60, e.clockSet);
    }

    void longOperationReportsProgressAndCanBeCancelled() {
        OperationStation station;
        station.StartReady(test::SmallPlant({1}), {1});
        SearchProbeDlg dialog(1);
        QVERIFY(dialog.Initialise());
        dialog.show();
        test::Control(&dialog, 1)->click();
        QVERIFY(dialog.IsWaiting());
        QVERIFY(test::Control(&dialog, 2)->isEnabled());
        // Cancelling waits for the first progress report, so it meets a search that is really
        // running.
        QVERIFY(station.RunUntil([&] { return !dialog.progress.empty(); }));
        test::Control(&dialog, 2)->click();
        // Cancel during the wait asks the controller to abort and keeps the dialog open until the
        // operation ends. The button is disabled meanwhile, so the request can't be repeated.
        QVERIFY(!dialog.IsClosed());
        QVERIFY(!test::Control(&dialog, 2)->isEnabled());
        QVERIFY(station.RunUntil([&] { return !dialog.IsWaiting(); }));
        QCOMPARE(dialog.cancelled, 1);
        QVERIFY(test::IsIdle(dialog));
        QCOMPARE(station.prompts.messages.size(), size_t(1));
        // A cancelled search ends with the failure text, in addition to the call to
        // OnOperationCancelled().
        QCOMPARE(station.prompts.messages[0].text, kProbeFailed);
        QCOMPARE(int(station.Sim(1).command.state), 3);  // aborted
    }

    void followUpRequestKeepsTheDialogWaiting() {
        OperationStation station;
        station.StartReady(test::SmallPlant({1}), {1});
        ChainProbeDlg dialog(1);
        QVERIFY(dialog.Initialise());
        dialog.show();
        test::Control(&dialog, 1)->click();
        QVERIFY(station.RunUntil([&] { return dialog.resetSent; }));
        // Between the two requests the dialog must not look finished: it still waits and OK stays
        // disabled.
        QVERIFY(dialog.IsWaiting());
        QVERIFY(!test::Control(&dialog, 1)->isEnabled());
        QVERIFY(station.RunUntil([&] { return dialog.IsClosed(); }));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // One message for two requests shows that the first completion was kept quiet.
        QCOMPARE(station.prompts.messages.size(), size_t(1));
        QCOMPARE(int(station.Sim(1).command.code), int(kSimCmdResetRelays));
    }

    void notReadyControllerClosesAtOnce() {
        OperationStation station;
        // Start() is used instead of StartReady(), so the controller is not ready when the dialog
        // opens. exec() has to return by itself, as nothing here would close the dialog.
        station.Start(test::SmallPlant({1}), {1});
        ProbeDlg dialog(1);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(dialog.IsClosed());
        QVERIFY(station.prompts.messages.empty());
    }

    void unregistersWhenDestroyed() {
        OperationStation station;
        station.StartReady(test::SmallPlant({1}), {1});
        {
            ProbeDlg dialog(1);
            QVERIFY(dialog.Initialise());
            QCOMPARE(station.engine.Notifications().RegisteredCount(NOTIFY_OPERATION_DONE),
                     size_t(1));
        }
        QCOMPARE(station.engine.Notifications().RegisteredCount(NOTIFY_OPERATION_DONE), size_t(0));
        QCOMPARE(station.engine.Notifications().RegisteredCount(NOTIFY_CONTROLLER_STATE),
                 size_t(0));
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::OperationProtocolTest)
#include "operation_protocol_test.moc"
