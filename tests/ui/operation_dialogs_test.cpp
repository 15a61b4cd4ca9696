// Each operation dialog's own texts, inputs and validation, and the change each makes to the
// simulated controller; the completion protocol they share has its own test.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/notification_ids.h"
#include "history/history_reader.h"
#include "sim_command_effects.h"
#include "support/operation_station.h"
#include "support/recording_publisher.h"
#include "ui/dialogs/clear_journal_dlg.h"
#include "ui/dialogs/clear_lists_dlg.h"
#include "ui/dialogs/device_change_id_dlg.h"
#include "ui/dialogs/device_remove_dlg.h"
#include "ui/dialogs/measure_control_dlg.h"
#include "ui/dialogs/operation_catalogue.h"
#include "ui/dialogs/relay_settings_dlg.h"
#include "ui/dialogs/reset_relays_dlg.h"
#include "ui/dialogs/sensor_calibration_dlg.h"
#include "ui/dialogs/sensor_status_dlg.h"
#include "ui/dialogs/set_password_dlg.h"
#include "ui/dialogs/set_time_dlg.h"
#include "ui/station_log.h"

namespace tavrin {
namespace {

using test::Control;
using test::OperationStation;

// Controller 1: the 64-sensor model with sensor 01 (linked to relay 001), passive sensor 02
// and relays 001 and 002. Controller 2: the 8-sensor model on firmware without a
// measurement journal, nothing installed.
const char* const kPlant =
    "controller address=1 model=64 firmware=0x10003 password=1234 history=20\n"
    "sensor slot=0 cas=630-08-0 name=CO base=4 noise=0.5 relay1=1\n"
    "sensor slot=1 cas=630-08-0 name=CO-2 base=4 passive=1\n"
    "relay number=1 serial=R0000001 name=Fan\n"
    "relay number=2 serial=R0000002 name=Pump\n"
    "controller address=2 model=8 firmware=0x10001 password=1234 history=20\n";

using Factory = std::function<std::unique_ptr<OperationDlg>()>;
using Prepare = std::function<void(QDialog&)>;
using SimCheck = std::function<bool(const SimControllerState&)>;

// Control finds the field by its numeric id. setText replaces the whole content at once, so the
// fields see a finished text and not single key presses.
void Type(QDialog& dialog, int id, const QString& text) {
    Control<QLineEdit>(&dialog, id)->setText(text);
}
// The captures are by value because the returned function lives on in the static row tables, long
// after the arguments of this call are gone.
Prepare Typed(int id, const QString& text) {
    return [=](QDialog& d) { Type(d, id, text); };
}
// 1032 takes the new password and 1033 its repeat. The order of the arguments matters to the rows
// where the two differ, such as "1234" with an empty repeat.
Prepare TypedTwice(const QString& first, const QString& second) {
    return [=](QDialog& d) {
        Type(d, 1032, first);
        Type(d, 1033, second);
    };
}
// For dialogs whose opening state is already a valid request, so OK can be clicked without
// touching an input.
const Prepare kAsOpened = [](QDialog&) {};

// Compares all eight bytes of the name field, so padding counts as well as letters, and `expected`
// must supply eight readable bytes. The literal "\xcd\xc4\0\0\0\0\0" has seven written out and
// gets the eighth from its terminator: Н and Д in Windows-1251 followed by six zeros.
bool NameIs(const RelayRecord& record, const char* expected) {
    return std::memcmp(record.name, expected, 8) == 0;
}

// Slots count from 0 while the dialogs show numbers from 1: sensor 01 is slot 0 and sensor 03 is
// slot 2. The index isn't checked here, and the reference is good only as long as the state it
// came from.
const SensorRecord& SensorOf(const SimControllerState& s, int slot) {
    return s.sensors[size_t(slot)].record;
}
// The same shift as for sensors: relay 001 is index 0, and relay 100 is index 99.
const RelayRecord& RelayOf(const SimControllerState& s, int index) {
    return s.relays[size_t(index)].record;
}

// One operation that can go through. Three tests share these rows: one lets it succeed, one makes
// the controller answer busy, one drops the link first. `changed` therefore has to be false on a
// freshly opened plant, or none of the three proves anything. `make` is a factory because a dialog
// can only be built once the test's own station exists.
struct Success {
    const char* name;
    Factory make;
    Prepare prepare;
    const char* text;     // success message; empty: none
    SimCheck changed;     // false before, true after
    const char* failure;  // the failure message
};

// Returned by reference to a single static table, so an index handed out by a _data function still
// means the same row when the test itself runs.
const std::vector<Success>& Successes() {
    // In the password row the check compares five bytes, the terminator included, so a longer
    // password that merely begins with 5678 doesn't pass. The first field there is typed as " 5678
    // " and still matches its repeat, which shows that the blanks around a password are dropped.
    static const std::vector<Success> rows = {
        {"measurement stopped, no message", [] { return std::make_unique<MeasureControlDlg>(1); },
         kAsOpened, "", [](const SimControllerState& s) { return !s.running || s.stopping; },
         "Останов измерения выполнить не удалось."},
        {"clock set from the PC", [] { return std::make_unique<SetTimeDlg>(1); }, kAsOpened,
         "Коррекция времени контроллера выполнена успешно.",
         [](const SimControllerState& s) {
             // Ten minutes of tolerance absorb the time the test takes. The row works only because
             // the simulated clock starts further off than that. The cast makes the difference
             // signed, so a controller clock behind the PC gives a small negative number and not a
             // huge one.
             return std::llabs(int64_t(s.ControllerTime()) - QDateTime::currentSecsSinceEpoch()) <
                    600;
         },
         "Коррекция времени контроллера не удалась."},
        {"network password changed", [] { return std::make_unique<SetPasswordDlg>(1); },
         TypedTwice(" 5678 ", "5678"), "Смена сетевого пароля выполнена успешно.",
         [](const SimControllerState& s) { return std::memcmp(s.password.data(), "5678", 5) == 0; },
         "Смена сетевого пароля не удалась."},
        {"relay name: semicolons dropped", [] { return std::make_unique<RelaySettingsDlg>(1, 0); },
         Typed(1035, QStringLiteral(" Н;Д ")), "Изменение настроек реле 001 выполнено успешно.",
         [](const SimControllerState& s) { return NameIs(RelayOf(s, 0), "\xcd\xc4\0\0\0\0\0"); },
         "Изменение настроек реле 001 не удалось."},
        {"relay name cleared: eight 255 bytes",
         [] { return std::make_unique<RelaySettingsDlg>(1, 1); }, Typed(1035, QString()),
         "Изменение настроек реле 002 выполнено успешно.",
         [](const SimControllerState& s) {
             // An empty name isn't stored as zeros but as eight 0xFF bytes, the form that reads
             // back as "no name". Relay 002 starts as "Pump", so the check is false beforehand.
             return NameIs(RelayOf(s, 1), "\xff\xff\xff\xff\xff\xff\xff\xff");
         },
         "Изменение настроек реле 002 не удалось."},
        {"passive sensor made active", [] { return std::make_unique<SensorStatusDlg>(1, 1); },
         kAsOpened, "Датчик сделан активным.",
         [](const SimControllerState& s) { return !SensorOf(s, 1).IsPassive(); },
         "Смена статуса датчика не удалась."},
        {"active sensor made passive", [] { return std::make_unique<SensorStatusDlg>(1, 0); },
         kAsOpened, "Датчик сделан пассивным.",
         [](const SimControllerState& s) { return SensorOf(s, 0).IsPassive(); },
         "Смена статуса датчика не удалась."},
        {"sensor 01 moved to the first free number 03",
         [] { return std::make_unique<DeviceChangeIdDlg>(1, DeviceRef::Sensor(0)); }, kAsOpened,
         "Смена сетевого адреса датчика выполнена успешно.",
         [](const SimControllerState& s) {
             // Both ends are checked, because a move that only copied the record would leave the
             // sensor in slot 0 too. Slot 2 is the target since 01 and 02 are taken, and the
             // dialog opens with the first free number selected.
             return SensorOf(s, 0).IsEmpty() && !SensorOf(s, 2).IsEmpty();
         },
         "Смена сетевого адреса датчика не удалась."},
        {"relay 002 moved to the number chosen, 100",
         [] { return std::make_unique<DeviceChangeIdDlg>(1, DeviceRef::Relay(1)); },
         [](QDialog& d) {
             // The entry is looked up by its text because the list leaves out used numbers, so a
             // position in it says nothing about the address. If "100" weren't offered, findText
             // would give -1 and the combo box would lose its selection.
             auto* list = Control<QComboBox>(&d, 1052);
             list->setCurrentIndex(list->findText(QStringLiteral("100")));
         },
         "Смена сетевого адреса реле выполнена успешно.",
         [](const SimControllerState& s) {
             // Number 100 lands at index 99, and index 1, where the relay came from, has to be
             // empty afterwards.
             return RelayOf(s, 1).IsEmpty() && !RelayOf(s, 99).IsEmpty();
         },
         "Смена сетевого адреса реле не удалась."},
        {"sensor removed",
         [] { return std::make_unique<DeviceRemoveDlg>(1, DeviceRef::Sensor(1)); }, kAsOpened,
         "Удаление датчика из таблицы выполнено успешно.",
         [](const SimControllerState& s) { return SensorOf(s, 1).IsEmpty(); },
         "Удаление датчика не удалось."},
        {"relay removed", [] { return std::make_unique<DeviceRemoveDlg>(1, DeviceRef::Relay(1)); },
         kAsOpened, "Удаление реле из таблицы выполнено успешно.",
         [](const SimControllerState& s) { return RelayOf(s, 1).IsEmpty(); },
         "Удаление реле не удалось."},
        {"all lists cleared",
         [] { return std::make_unique<ClearListsDlg>(1, ClearListsDlg::kAll); }, kAsOpened,
         "Удаление выполнено успешно.",
         [](const SimControllerState& s) {
             // This mode must empty both tables, so each of the four installed devices is looked
             // at.
             return SensorOf(s, 0).IsEmpty() && SensorOf(s, 1).IsEmpty() &&
                    RelayOf(s, 0).IsEmpty() && RelayOf(s, 1).IsEmpty();
         },
         "Удаление не удалось."},
        {"sensor list cleared",
         [] { return std::make_unique<ClearListsDlg>(1, ClearListsDlg::kSensors); }, kAsOpened,
         "Удаление выполнено успешно.",
         [](const SimControllerState& s) {
             // The surviving relay is what tells this mode from clearing all lists.
             return SensorOf(s, 0).IsEmpty() && SensorOf(s, 1).IsEmpty() &&
                    !RelayOf(s, 0).IsEmpty();
         },
         "Удаление не удалось."},
        {"relay list cleared",
         [] { return std::make_unique<ClearListsDlg>(1, ClearListsDlg::kRelays); }, kAsOpened,
         "Удаление выполнено успешно.",
         [](const SimControllerState& s) {
             // The mirror case: both relays go and sensor 01 stays, although it was linked to
             // relay 001.
             return RelayOf(s, 0).IsEmpty() && RelayOf(s, 1).IsEmpty() && !SensorOf(s, 0).IsEmpty();
         },
         "Удаление не удалось."},
        {"passive sensors removed",
         [] { return std::make_unique<ClearListsDlg>(1, ClearListsDlg::kPassiveSensors); },
         kAsOpened, "Удаление выполнено успешно.",
         [](const SimControllerState& s) {
             // Slot 1 holds the passive sensor and slot 0 the active one. The active one has to
             // survive, otherwise clearing the whole sensor list would pass as well.
             return SensorOf(s, 1).IsEmpty() && !SensorOf(s, 0).IsEmpty();
         },
         "Удаление не удалось."},
        {"sensor-relay links removed",
         [] { return std::make_unique<ClearListsDlg>(1, ClearListsDlg::kLinks); }, kAsOpened,
         "Удаление выполнено успешно.",
         [](const SimControllerState& s) {
             // Sensor 01 starts linked to relay 1. The second condition requires the sensor itself
             // to remain, since an emptied record could also have lost its link.
             return SensorOf(s, 0).Threshold1Relay() != 1 && !SensorOf(s, 0).IsEmpty();
         },
         "Удаление не удалось."},
        {"relays reset, no message", [] { return std::make_unique<ResetRelaysDlg>(1); }, kAsOpened,
         "",
         [](const SimControllerState& s) {
             // The outcome is read from the simulator's command fields and not from the device
             // records: the code must be the relay reset, with state 2 and a non-zero value at the
             // same time.
             return s.command.code == kSimCmdResetRelays && s.command.state == 2 &&
                    s.command.value != 0;
         },
         "Сброс реле не удался."},
        {"event journal cleared", [] { return std::make_unique<ClearJournalDlg>(1); },
         [](QDialog& d) { Control<QCheckBox>(&d, 1088)->setChecked(true); },
         "Очистка журналов контроллера выполнена успешно.",
         [](const SimControllerState& s) {
             // Up to one entry may remain in the event journal. The threshold journal must still
             // hold more than one, which proves that only the ticked journal was cleared.
             return s.events.Count() <= 1 && s.thresholds.Count() > 1;
         },
         "Очистка журналов контроллера не удалась."},
        {"sensor calibrated with 4.0205 mA as 4020 µA",
         [] { return std::make_unique<SensorCalibrationDlg>(1, 0); },
         Typed(1087, QStringLiteral("4.0205")), "Калибровка датчика выполнена успешно.",
         [](const SimControllerState& s) {
             // Count is tested first so that Newest isn't asked of an empty journal. 4.0205 mA is
             // 4020.5 µA, and the half is cut off, not rounded up, which gives 4020.
             return s.events.Count() > 0 && s.events.Newest().param1 == kSimNetCalibrated &&
                    s.events.Newest().param2 == 4020;
         },
         "Калибровка датчика не удалась."},
    };
    return rows;
}

// One input that OK has to judge. An empty `error` together with a false `sends` means that OK
// does nothing visible at all: no message and no command. `sends` is true for the inputs just
// inside a limit, which must get through.
struct Refusal {
    const char* name;
    Factory make;
    Prepare prepare;
    const char* error;  // error message; empty: none
    bool sends;
};

const std::vector<Refusal>& Refusals() {
    // The rows copy these factories, so it doesn't matter that the locals end with the first call
    // while the table stays.
    const Factory password = [] { return std::make_unique<SetPasswordDlg>(1); };
    const Factory relay = [] { return std::make_unique<RelaySettingsDlg>(1, 0); };
    const Factory calibration = [] { return std::make_unique<SensorCalibrationDlg>(1, 0); };
    // The relay name is judged after trimming and dropping semicolons: "AB;CD;EF;GH" has 11
    // characters typed but 8 left, so it is sent, and " Fan " equals the stored "Fan", so nothing
    // is. For the same reason ";ящик" counts as beginning with "я".
    static const std::vector<Refusal> rows = {
        {"password: same 9 characters twice", password, TypedTwice("123456789", "123456789"),
         "Недопустимый пароль доступа. Длина пароля не должна превышать 8 символов.", false},
        {"password: two different texts", password, TypedTwice("1234", "4321"),
         "Введенный пароль и повтор пароля не совпадают!", false},
        {"password: repeat empty", password, TypedTwice("1234", ""), "", false},
        {"password: blanks only", password, TypedTwice("  ", "  "), "", false},
        {"relay name: 9 characters", relay, Typed(1035, "ABCDEFGHI"),
         "Длина названия не должна превышать 8 символов!", false},
        {"relay name: 8 once the semicolons are dropped", relay, Typed(1035, "AB;CD;EF;GH"), "",
         true},
        {"relay name: unchanged", relay, Typed(1035, " Fan "), "", false},
        // A lower-case "я" is the byte 0xFF, which would read back as "no name".
        {"relay name: begins with a lower-case ya", relay, Typed(1035, QStringLiteral(" ящик")),
         "Название не может начинаться с буквы \"я\".", false},
        {"relay name: a ya past the start", relay, Typed(1035, QStringLiteral(";ящик")),
         "Название не может начинаться с буквы \"я\".", false},
        {"relay name: capital Ya is stored", relay, Typed(1035, QStringLiteral("Ящик")), "", true},
        {"calibration: 65.6 mA", calibration, Typed(1087, "65.6"), "Недопустимое значение тока!",
         false},
        {"calibration: below 0", calibration, Typed(1087, "-0.5"), "Недопустимое значение тока!",
         false},
        {"calibration: not a number", calibration, Typed(1087, "20 mA"),
         "Недопустимое значение тока!", false},
        {"calibration: 65.5 mA", calibration, Typed(1087, "65.5"), "", true},
        {"calibration: 0 mA", calibration, Typed(1087, "0"), "", true},
        {"journals: no box ticked", [] { return std::make_unique<ClearJournalDlg>(1); }, kAsOpened,
         "", false},
    };
    return rows;
}

// Keeps the order of the list, so the first element is the entry the combo box shows first.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        items << list->itemText(i);
    }
    return items;
}

// Joins caption and text into one line per message, so a single comparison checks how many
// messages came, in what order, of which kind and with what wording. An empty list means the
// operator saw nothing.
QStringList Texts(const test::RecordingPrompts& prompts) {
    QStringList texts;
    for (const auto& m : prompts.messages) {
        texts << m.caption + ": " + m.text;
    }
    return texts;
}

// The texts of the dialog's edit fields, in creation order.
QStringList EditTexts(const QDialog& dialog) {
    // Takes in all edit fields and not just the one a row typed into, so a dialog that reset
    // another field would be noticed too. A dialog without edit fields gives an empty list, which
    // then compares equal trivially.
    QStringList texts;
    for (const QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        texts << edit->text();
    }
    return texts;
}

// May return null: a dialog can be without this line, as the refusal dialog is even when the link
// is down. Callers have to test the pointer before using it.
QLabel* NoLinkLine(const QDialog& dialog) {
    return FindControl<QLabel>(&dialog, ControllerDlg::kNoLinkLine);
}

}  // namespace

// Each test runs against its own simulated plant. The usual path is: build a dialog, Initialise
// it, show it, fill it in, click control 1, then let RunUntil drive the station until the dialog
// has settled, and finally look at the prompts and at the simulator's state.
class OperationDialogsTest : public QObject {
    Q_OBJECT

private:
    // Dialogs are given only a controller address and no station, so this has to exist before one
    // is built and outlive it. The dialogs are locals of the tests and so are gone before cleanup
    // runs.
    std::unique_ptr<OperationStation> station;

    // Starts both controllers of kPlant and leaves them ready, so tests can click OK without first
    // waiting for a link.
    void OpenStation() {
        station = std::make_unique<OperationStation>();
        station->StartReady(kPlant, {1, 2});
    }

private slots:
    // Qt Test calls init and cleanup around every test function and, for data-driven ones, around
    // every row. Rows may therefore wipe lists or change the password without disturbing the next.
    // The _data functions run outside this pair, so they must not touch `station`.
    void init() { OpenStation(); }
    void cleanup() { station.reset(); }

    // The column carries just the row's index, because a Success holds std::function members and
    // isn't a type Qt Test knows how to store.
    void successChangesTheController_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < Successes().size(); ++i) {
            QTest::newRow(Successes()[i].name) << int(i);
        }
    }
    void successChangesTheController() {
        QFETCH(int, row);
        const Success& c = Successes()[size_t(row)];
        // Guards the last check of this test: if the condition already held, finding it true at
        // the end would say nothing about the operation.
        QVERIFY(!c.changed(station->Sim(1)));
        std::unique_ptr<OperationDlg> dialog = c.make();
        QVERIFY(dialog->Initialise());
        dialog->show();
        c.prepare(*dialog);
        Control(dialog.get(), 1)->click();
        // The click is handled synchronously, so the dialog must be waiting by now, while the
        // answer can only be dealt with once RunUntil runs.
        QVERIFY(dialog->IsWaiting());
        QVERIFY(station->RunUntil([&] { return dialog->IsClosed(); }));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        const QString text = QString::fromUtf8(c.text);
        // A row with an empty text demands that no message appeared at all, not that an empty one
        // did.
        QCOMPARE(Texts(station->prompts),
                 text.isEmpty() ? QStringList() : QStringList{test::kDone + ": " + text});
        QVERIFY(c.changed(station->Sim(1)));
    }

    void failureShowsTheDialogsText_data() { successChangesTheController_data(); }
    // Same rows as the success test, but the controller turns the command down. The dialog must
    // then stay open and usable, show its own failure text and leave the controller as it was.
    void failureShowsTheDialogsText() {
        QFETCH(int, row);
        const Success& c = Successes()[size_t(row)];
        std::unique_ptr<OperationDlg> dialog = c.make();
        QVERIFY(dialog->Initialise());
        dialog->show();
        c.prepare(*dialog);
        Control(dialog.get(), 1)->click();
        QVERIFY(dialog->IsWaiting());
        // Armed after the click, with the dialog already waiting, and before the station runs on.
        // One busy answer is enough to end the operation as failed.
        station->plant.Find(1)->Faults().busyAnswers = 1;
        // Waits for the end of waiting and not for closing, since a failed dialog doesn't close
        // and the condition would never come true.
        QVERIFY(station->RunUntil([&] { return !dialog->IsWaiting(); }));
        QVERIFY(test::IsIdle(*dialog));
        QCOMPARE(Texts(station->prompts),
                 QStringList{test::kFailed + ": " + QString::fromUtf8(c.failure)});
        QVERIFY(!c.changed(station->Sim(1)));
    }

    // A link that drops while the operator fills a dialog in leaves it open with what was
    // typed, says why OK is disabled, and gives OK back when the controller is ready again;
    // the operation then goes through as it would have.
    void aLostLinkKeepsTheDialogAndWhatWasTyped_data() { successChangesTheController_data(); }
    void aLostLinkKeepsTheDialogAndWhatWasTyped() {
        QFETCH(int, row);
        const Success& c = Successes()[size_t(row)];
        std::unique_ptr<OperationDlg> dialog = c.make();
        QVERIFY(dialog->Initialise());
        dialog->show();
        c.prepare(*dialog);
        // Taken after `prepare`, so it is the operator's text that has to survive and not the
        // opening one.
        const QStringList typed = EditTexts(*dialog);
        // Before the loss the line may be either absent or merely hidden; both are accepted.
        QVERIFY(NoLinkLine(*dialog) == nullptr || !NoLinkLine(*dialog)->isVisible());

        station->plant.Find(1)->Faults().silent = true;
        QVERIFY(station->RunUntil([&] { return !station->engine.Snapshot(1).linkUp; }));
        // RunUntil returns as soon as the engine's snapshot shows the link down. Handling the
        // pending events gives the dialog its chance to react before it is examined.
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible() && !dialog->IsClosed());
        QCOMPARE(EditTexts(*dialog), typed);
        QVERIFY(!Control(dialog.get(), 1)->isEnabled());
        // Cancel stays available, so the operator isn't held in the dialog until the link returns.
        QVERIFY(Control(dialog.get(), 2)->isEnabled());
        QLabel* line = NoLinkLine(*dialog);
        QVERIFY(line != nullptr && line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("Нет связи с контроллером"));
        // The line must lie inside the dialog's area: a label placed beyond the edge would still
        // report itself visible.
        QVERIFY(dialog->rect().contains(line->geometry()));
        QVERIFY(line->width() >= line->sizeHint().width());  // the whole line shows
        Control(dialog.get(), 1)->click();                   // disabled: nothing is sent
        QVERIFY(!dialog->IsWaiting());

        station->plant.Find(1)->Faults().silent = false;
        // Waits on the button itself, because the return of the link matters to the operator only
        // once OK can be used.
        QVERIFY(station->RunUntil([&] { return Control(dialog.get(), 1)->isEnabled(); }));
        QVERIFY(!line->isVisible());
        QCOMPARE(EditTexts(*dialog), typed);
        // Losing and regaining the link is shown in the dialog alone, without any message box.
        // This has to be checked before the operation below adds its own success message.
        QVERIFY(station->prompts.messages.empty());
        Control(dialog.get(), 1)->click();
        QVERIFY(dialog->IsWaiting());
        QVERIFY(station->RunUntil([&] { return dialog->IsClosed(); }));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(c.changed(station->Sim(1)));
    }

    // The password asked for follows the link the same way; the refusal of one, which only
    // tells of what happened, keeps its OK whatever the link does.
    void thePasswordDialogsFollowTheLink() {
        // Both dialogs are open on the same controller during the same outage, so the difference
        // in their behaviour can't come from timing.
        PasswordDlg ask(1);
        QVERIFY(ask.Initialise());
        ask.show();
        Type(ask, 1029, QStringLiteral("12"));
        InvalidPasswordDlg refused(1);
        QVERIFY(refused.Initialise());
        refused.show();

        station->plant.Find(1)->Faults().silent = true;
        // Waits on the dialog's own view of the link and not on the engine's snapshot, so no extra
        // event processing is needed before the checks.
        QVERIFY(station->RunUntil([&] { return !ask.IsLinkUp(); }));
        QVERIFY(ask.isVisible() && !Control(&ask, 1)->isEnabled());
        QCOMPARE(Control<QLineEdit>(&ask, 1029)->text(), QStringLiteral("12"));
        QVERIFY(NoLinkLine(ask) != nullptr && NoLinkLine(ask)->isVisible());
        QVERIFY(refused.isVisible() && Control(&refused, 1)->isEnabled());
        QVERIFY(NoLinkLine(refused) == nullptr);

        station->plant.Find(1)->Faults().silent = false;
        QVERIFY(station->RunUntil([&] { return Control(&ask, 1)->isEnabled(); }));
        QVERIFY(!NoLinkLine(ask)->isVisible());
        QVERIFY(station->prompts.messages.empty());
    }

    // Each operation an operator starts is journaled in words and, linked to it, with its
    // outcome; stopping measurement is journaled as such besides.
    void operationsAreJournaledWithTheirOutcome() {
        // The journal has to be open before the first operation, or its start would go unrecorded.
        QVERIFY(station->context.OpenHistory(station->dir / "history.db"));
        // A QVERIFY that fails in here leaves only the lambda. The test is marked failed, but the
        // code after the call still runs.
        auto run = [&](int busy) {
            MeasureControlDlg dialog(1);
            QVERIFY(dialog.Initialise());
            dialog.show();
            Control(&dialog, 1)->click();
            station->plant.Find(1)->Faults().busyAnswers = busy;
            QVERIFY(station->RunUntil([&] { return !dialog.IsWaiting(); }));
        };
        run(1);  // refused by a busy controller
        run(0);
        // The entries must have reached the file before a separate reader opens it.
        QVERIFY(station->context.history->Flush(10000));
        HistoryReader reader(station->dir / "history.db");
        HistoryFilter operations;
        operations.alarms = operations.station = false;  // the plant's own alarms aside
        // The limit of 10 is above the five entries expected, so a surplus entry would show up in
        // the size check. The page comes newest first, hence the reversal to match the order of
        // events below.
        auto entries = reader.Page(operations, std::nullopt, 10);
        std::reverse(entries.begin(), entries.end());
        // The refused run has a start and an end only. The successful one has the measurement stop
        // between them, so that entry appears just when the controller really stopped.
        const std::pair<HistoryEvent, std::string> expected[] = {
            {HistoryEvent::kOperationStarted, "Останов измерения"},
            {HistoryEvent::kOperationEnded, kOutcomeFailed},
            {HistoryEvent::kOperationStarted, "Останов измерения"},
            {HistoryEvent::kMeasurementStopped, "Останов измерения"},
            {HistoryEvent::kOperationEnded, kOutcomeDone},
        };
        // Also protects the indexing below: on a mismatch the test returns here, before entries[4]
        // is read.
        QCOMPARE(entries.size(), std::size(expected));
        for (size_t i = 0; i < entries.size(); ++i) {
            QCOMPARE(int(entries[i].event), int(expected[i].first));
            QCOMPARE(entries[i].text, expected[i].second);
            QCOMPARE(entries[i].address, uint8_t(1));
            QVERIFY(!entries[i].user.empty());
        }
        // An end entry points back to its start by id. Index 1 ends the run begun at 0, and index
        // 4 the run begun at 2, with the stop entry at 3 in between.
        QCOMPARE(entries[1].origin, entries[0].id);
        QCOMPARE(entries[4].origin, entries[2].id);
    }

    // The broker hears of each operation as the journal does, when it is sent and when it
    // ends, with or without a journal, and never with a password.
    void operationsArePublishedAsEvents() {
        auto owned = std::make_unique<test::RecordingPublisher>();
        // The reference is taken before ownership moves to the context. It stays usable because
        // the publisher lives on there while the test runs.
        test::RecordingPublisher& publisher = *owned;
        station->context.publisher = std::move(owned);
        // Takes the dialog over, so it is destroyed at the end of each run and the second
        // operation starts with none left open.
        auto run = [&](std::unique_ptr<OperationDlg> dialog, const Prepare& prepare, int busy) {
            QVERIFY(dialog->Initialise());
            dialog->show();
            prepare(*dialog);
            Control(dialog.get(), 1)->click();
            QVERIFY(dialog->IsWaiting());
            station->plant.Find(1)->Faults().busyAnswers = busy;
            QVERIFY(station->RunUntil([&] { return !dialog->IsWaiting(); }));
        };
        run(std::make_unique<MeasureControlDlg>(1), kAsOpened, 1);
        // The second operation is the password change because it is the one with a password among
        // its inputs, which makes the search of the payloads below meaningful.
        run(std::make_unique<SetPasswordDlg>(1), TypedTwice("5678", "5678"), 0);

        const auto messages = publisher.Take();
        const struct {
            const char* action;
            const char* operation;
            const char* outcome;  // empty: none in the payload
        } expected[] = {
            {"started", "Останов измерения", ""},
            {"ended", "Останов измерения", kOutcomeFailed},
            {"started", "Смена сетевого пароля", ""},
            {"ended", "Смена сетевого пароля", kOutcomeDone},
        };
        QCOMPARE(messages.size(), std::size(expected));
        for (size_t i = 0; i < messages.size(); ++i) {
            const auto& m = messages[i];
            QCOMPARE(m.topic, std::string("plant/events"));
            QVERIFY(!m.retained);
            const QJsonObject json =
                QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
            QCOMPARE(json.value("event").toString(), QStringLiteral("operation"));
            QCOMPARE(json.value("action").toString(), QString::fromUtf8(expected[i].action));
            QCOMPARE(json.value("address").toInt(), 1);
            QCOMPARE(json.value("operation").toString(), QString::fromUtf8(expected[i].operation));
            // A missing key reads as an empty string, so the "started" rows accept a payload
            // without an outcome.
            QCOMPARE(json.value("outcome").toString(), QString::fromUtf8(expected[i].outcome));
            // "ok" belongs to ended operations only: it must be present exactly where an outcome
            // is expected.
            QCOMPARE(json.contains("ok"), *expected[i].outcome != 0);
            QVERIFY(!json.value("user").toString().isEmpty());
            // 5678 is the new password and 1234 the one in force before. Neither may appear
            // anywhere in the raw payload, whatever the key.
            QVERIFY2(m.payload.find("5678") == std::string::npos &&
                         m.payload.find("1234") == std::string::npos,
                     m.payload.c_str());
        }
        // Message 3 is the end of the successful password change. A missing or non-boolean value
        // would read as false and fail here.
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(messages[3].payload))
                     .object()
                     .value("ok")
                     .toBool(),
                 true);
    }

    void inputsDecideWhatIsSent_data() {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < Refusals().size(); ++i) {
            QTest::newRow(Refusals()[i].name) << int(i);
        }
    }
    // Only the click is carried out and the station isn't run on, so what is seen is the dialog's
    // own decision and not an answer from the controller.
    void inputsDecideWhatIsSent() {
        QFETCH(int, row);
        const Refusal& c = Refusals()[size_t(row)];
        std::unique_ptr<OperationDlg> dialog = c.make();
        QVERIFY(dialog->Initialise());
        dialog->show();
        c.prepare(*dialog);
        Control(dialog.get(), 1)->click();
        const QString error = QString::fromUtf8(c.error);
        QCOMPARE(Texts(station->prompts),
                 error.isEmpty() ? QStringList() : QStringList{test::kFailed + ": " + error});
        // Waiting stands for "a command went out". The silent refusals are told from the accepted
        // inputs by this line alone, as neither shows a message.
        QCOMPARE(dialog->IsWaiting(), c.sends);
        // Holds in both cases: a refused dialog stays for correction, and an accepted one stays
        // while it waits.
        QVERIFY(dialog->isVisible());
    }

    // The value ends up in 16 bits, whose maximum is 65535, and the highest current accepted is
    // 65.5 mA, or 65500 µA.
    void calibrationCurrentInMicroamperes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("microamperes");
        QTest::newRow("0") << "0" << true << 0;
        QTest::newRow("20") << " 20 " << true << 20000;
        QTest::newRow("65.5") << "65.5" << true << 65500;
        QTest::newRow("decimal comma") << "65,5" << true << 65500;
        QTest::newRow("4.0205 truncated") << "4.0205" << true << 4020;
        // Guards against plain floating-point scaling: 4.02 * 1000 in doubles comes out just below
        // 4020 and would be cut to 4019.
        QTest::newRow("4.02 exact") << "4.02" << true << 4020;
        QTest::newRow("fraction only") << ".5" << true << 500;
        QTest::newRow("minus zero") << "-0" << true << 0;
        QTest::newRow("65.6") << "65.6" << false << 0;
        // 65500.1 µA would be cut down to the permitted 65500, so the limit has to apply to the
        // value as typed and not to the truncated one.
        QTest::newRow("65.5001") << "65.5001" << false << 0;
        QTest::newRow("negative") << "-0.001" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("point only") << "." << false << 0;
        // 1e1 would be 10 mA and within range, but exponent notation isn't accepted.
        QTest::newRow("exponent") << "1e1" << false << 0;
        QTest::newRow("huge") << "99999999" << false << 0;
    }
    void calibrationCurrentInMicroamperes() {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(int, microamperes);
        // Starts at a number no row expects, so a parser that reported success without writing a
        // result would be caught. After a refusal the value isn't looked at.
        uint16_t value = 7;
        QCOMPARE(SensorCalibrationDlg::ParseMicroamperes(typed, value), valid);
        if (valid) {
            QCOMPARE(int(value), microamperes);
        }
    }

    void freeAddressesOffered_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("sensor");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // 03 to 63 makes 61 numbers, and 65 is the 62nd. 01 and 02 are in use, while 64 is left
        // out although no sensor has it.
        QTest::newRow("sensors, 64-sensor model")
            << 1 << true << 62 << "03" << QStringList{"63", "65"} << QStringList{"01", "02", "64"};
        // Nothing is installed on controller 2, so all of 01 to 08 are offered. Here there is no
        // extra 65.
        QTest::newRow("sensors, 8-sensor model")
            << 2 << true << 8 << "01" << QStringList{"08"} << QStringList{"09", "65"};
        // 003 to 247 makes 245 numbers; without 064 and 246, which are left out though unused, 243
        // remain.
        QTest::newRow("relays") << 1 << false << 243 << "003" << QStringList{"063", "065", "247"}
                                << QStringList{"001", "002", "064", "246"};
    }
    void freeAddressesOffered() {
        QFETCH(int, address);
        QFETCH(bool, sensor);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        DeviceChangeIdDlg dialog(uint8_t(address),
                                 sensor ? DeviceRef::Sensor(0) : DeviceRef::Relay(0));
        QVERIFY(dialog.Initialise());
        const QStringList items = Items(Control<QComboBox>(&dialog, 1052));
        QCOMPARE(items.size(), count);
        // value(0) gives an empty string for an empty list, so the comparison fails in an orderly
        // way where at(0) would assert.
        QCOMPARE(items.value(0), first);
        // The first free number is preselected, which the "sensor 01 moved" row relies on when it
        // clicks OK without choosing.
        QCOMPARE(Control<QComboBox>(&dialog, 1052)->currentIndex(), 0);
        for (const QString& item : present) {
            QVERIFY2(items.contains(item), qPrintable(item));
        }
        for (const QString& item : absent) {
            QVERIFY2(!items.contains(item), qPrintable(item));
        }
    }

    // The numbers are cast to ClearListsDlg::Mode, so they depend on the order of that
    // enumeration.
    void nothingToRemoveWarnsAndCloses_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("warning");
        QTest::newRow("all") << 0 << "Все списки пусты!";
        QTest::newRow("sensors") << 1 << "Список датчиков пуст!";
        QTest::newRow("relays") << 2 << "Список реле пуст!";
        QTest::newRow("passive") << 3 << "Пассивные датчики отсутствуют!";
        QTest::newRow("links") << 4 << "Связи датчиков с реле отсутствуют!";
    }
    void nothingToRemoveWarnsAndCloses() {
        QFETCH(int, mode);
        QFETCH(QString, warning);
        // Controller 2 has no devices, so each mode finds nothing to do.
        ClearListsDlg dialog(2, ClearListsDlg::Mode(mode));
        // Nobody clicks anything here: exec has to return by itself, or the test would hang.
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(Texts(station->prompts), QStringList{test::kWarning + ": " + warning});
        // A dialog that gave up at the start must not leave itself registered for the completion
        // notification.
        QCOMPARE(station->engine.Notifications().RegisteredCount(NOTIFY_OPERATION_DONE), size_t(0));
    }

    void catalogueChecksTheMeasurementState_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("warning");
        QTest::newRow("sensor address, running")
            << "sensor-address" << true
            << "Для смены адреса устройства требуется остановить измерения!";
        QTest::newRow("relay address, running")
            << "relay-address" << true
            << "Для смены адреса устройства требуется остановить измерения!";
        QTest::newRow("calibration, stopped")
            << "calibration" << false << "Для проведения калибровки требуется запустить измерения!";
    }
    void catalogueChecksTheMeasurementState() {
        QFETCH(QString, key);
        QFETCH(bool, running);
        QFETCH(QString, warning);
        // The plant starts out measuring, so only the row for a stopped controller has to change
        // anything.
        if (!running) {
            // Set directly in the simulator, behind the engine's back. The engine learns of it
            // only by talking to the controller, and until then the catalogue would still see a
            // running measurement.
            station->Sim(1).running = false;
            QVERIFY(station->RunUntil(
                [&] { return !station->engine.Snapshot(1).IsMeasurementRunning(); }));
        }
        const OperationDialogEntry* entry = FindOperationDialog(key);
        QVERIFY(entry);
        // The check comes before the dialog is opened: the warning is the only thing shown, and
        // the call returns without any click.
        QCOMPARE(RunOperationDialog(*entry, 1, 0, nullptr), int(QDialog::Rejected));
        QCOMPARE(Texts(station->prompts), QStringList{test::kWarning + ": " + warning});
    }

    void catalogueMakesEveryDialog() {
        QSet<QString> keys;
        for (const OperationDialogEntry& entry : OperationDialogCatalogue()) {
            keys.insert(QString::fromLatin1(entry.key));
            QVERIFY(entry.make(1, 0, nullptr) != nullptr);
        }
        // The set swallows duplicates, so equal sizes mean that no two entries share a key.
        // FindOperationDialog looks entries up by that key.
        QCOMPARE(keys.size(), int(OperationDialogCatalogue().size()));
        QCOMPARE(FindOperationDialog(QStringLiteral("no-such-dialog")), nullptr);
    }

    void deviceWithoutRecordClosesAtOnce() {
        // Index 2 is relay 003 and slot 5 below is sensor 06, neither of which is in the plant.
        // Such a dialog ends without a word, unlike the list-clearing ones, which warn.
        RelaySettingsDlg relay(1, 2);
        QCOMPARE(relay.exec(), int(QDialog::Rejected));
        SensorStatusDlg sensor(1, 5);
        QCOMPARE(sensor.exec(), int(QDialog::Rejected));
        QVERIFY(station->prompts.messages.empty());
    }

    void openingTexts() {
        RelaySettingsDlg relay(1, 0);
        QVERIFY(relay.Initialise());
        QCOMPARE(relay.windowTitle(), QStringLiteral("Настройка реле 001"));
        QCOMPARE(Control<QLineEdit>(&relay, 1035)->text(), QStringLiteral("Fan"));
        SensorStatusDlg passive(1, 1);
        QVERIFY(passive.Initialise());
        bool found = false;
        // The question is searched for among all labels by its text, so the test doesn't depend on
        // the label's id.
        for (const QLabel* label : passive.findChildren<QLabel*>()) {
            found |= label->text() == QStringLiteral("Сделать датчик 02 активным?");
        }
        QVERIFY(found);
        SensorCalibrationDlg calibration(1, 0);
        // Read without calling Initialise, so the suggested 20 mA must already be in place after
        // construction.
        QCOMPARE(Control<QLineEdit>(&calibration, 1087)->text(), QStringLiteral("20"));
    }

    // The two controllers differ in firmware, and box 1090 is enabled only for the one with a
    // measurement journal. The event journal's box, 1088, has to stay usable on the older
    // firmware.
    void measurementJournalBoxFollowsTheController() {
        ClearJournalDlg with(1);
        QVERIFY(with.Initialise());
        QVERIFY(Control<QCheckBox>(&with, 1090)->isEnabled());
        ClearJournalDlg without(2);
        QVERIFY(without.Initialise());
        QVERIFY(!Control<QCheckBox>(&without, 1090)->isEnabled());
        QVERIFY(Control<QCheckBox>(&without, 1088)->isEnabled());
    }

    void passwordChangeAsksForTheNewOneNextTime() {
        // Establishes that the engine starts with a usable password, so the request further down
        // can only result from the change.
        QVERIFY(!station->engine.Snapshot(1).passwordRequired);
        SetPasswordDlg change(1);
        QVERIFY(change.Initialise());
        change.show();
        TypedTwice("5678", "5678")(change);
        Control(&change, 1)->click();
        QVERIFY(station->RunUntil([&] { return change.IsClosed(); }));
        // The scripted answer has to be in place before the click, because the password is asked
        // for during it.
        station->passwords.typed = {QStringLiteral("5678")};
        ResetRelaysDlg next(1);
        QVERIFY(next.Initialise());
        next.show();
        Control(&next, 1)->click();
        // Checked before the station runs on. The count of exactly one also shows that the
        // password change itself didn't ask.
        QCOMPARE(station->passwords.asked, 1);
        QVERIFY(station->RunUntil([&] { return next.IsClosed(); }));
        QCOMPARE(next.result(), int(QDialog::Accepted));
    }

    void passwordDialogTakesEightCharactersAndDrawsItsKey() {
        PasswordDlg ask(2);
        QVERIFY(ask.Initialise());
        ask.show();
        Control(&ask, 1)->click();  // empty: nothing
        QVERIFY(!ask.IsClosed());
        auto* edit = Control<QLineEdit>(&ask, 1029);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // Nine characters go in and the engine ends up holding the first eight, "12345678"; the
        // ninth is dropped without a message.
        edit->setText(QStringLiteral("123456789"));
        Control(&ask, 1)->click();
        // The result is there right after the click: this dialog hands the password to the engine
        // and doesn't wait for the controller.
        QCOMPARE(ask.result(), int(QDialog::Accepted));
        QVERIFY(station->engine.Snapshot(2).passwordEntered);
        PasswordBytes held{};
        QVERIFY(station->engine.GetPassword(2, held));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(held.data()), 8), QByteArray("12345678"));

        // The key shows in its own colours over the dialog's background.
        auto* picture = FindControl<QWidget>(&ask, 1028);
        QVERIFY(picture);
        const QImage image = picture->grab().toImage();
        // The corner pixel serves as the reference for the background, so the test doesn't depend
        // on the colours of the desktop theme.
        const QRgb background = image.pixel(0, 0);
        int key = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts pixels with much red and little blue, which a grey or white background
                // doesn't have. More than 50 of them show that a picture was really drawn.
                key += c.red() > 150 && c.blue() < 100 ? 1 : 0;
            }
        }
        QVERIFY(key > 50);
        // The opposite corner has to match the first, so the picture lets the dialog show through
        // around the key and isn't a filled rectangle.
        QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), background);
    }
};

}  // namespace tavrin

// Creates the application object that widgets need and runs the private slots as tests. The moc
// output is included after it because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(tavrin::OperationDialogsTest)
#include "operation_dialogs_test.moc"
