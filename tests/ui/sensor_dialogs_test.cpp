// The sensor settings, sensor entry and preset dialogs against a simulated plant: what they
// show, the questions they ask and in which order, and the record that reaches the
// controller (read back from the simulator), or that nothing is sent.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>

#include "model/sensor_record_form.h"
#include "model/text_forms.h"
#include "support/operation_station.h"
#include "ui/dialogs/sensor_enter_dlg.h"
#include "ui/dialogs/sensor_settings_dlg.h"
#include "ui/dialogs/sensors_preset_dlg.h"

namespace tavrin {
namespace {

using test::Control;
using test::OperationStation;
using test::RecordingPrompts;

// Controller 1: the 64-sensor model; sensor 01 is bound to network relay 1 and, for its
// alarm relay, to relay 9, which is not installed; sensor 02 to built-in relay 1, which
// cannot be chosen. Controller 2: the compact model with sensors in slots 0 (calibrated
// 2023-01-01) and 2 (never calibrated);
// controller 3 has no sensors and controller 4 no free slot.
const char* kPlant = R"(
controller address=1 model=64 firmware=0x10003 password=1234
sensor slot=0 cas=630-08-0 name=CO-1 base=4 noise=0 relay1=1 fault-relay=9
sensor slot=1 cas=7782-44-7 name=O2 base=20 noise=0 relay2=i1 sound=1,2
relay number=1 name=Fan
relay number=2 name=Siren
controller address=2 model=8 firmware=0x10004 password=1234
sensor slot=0 cas=630-08-0 name=CO base=4 noise=0 lower-limit=0
sensor slot=2 cas=74-98-6 name=Prop base=0 noise=0 lower-limit=0 calibrated=4294967295
relay number=3 name=Fan
controller address=3 model=8 firmware=0x10004 password=1234
controller address=4 model=8 firmware=0x10004 password=1234
sensor slot=0 cas=630-08-0
sensor slot=1 cas=630-08-0
sensor slot=2 cas=630-08-0
sensor slot=3 cas=630-08-0
sensor slot=4 cas=630-08-0
sensor slot=5 cas=630-08-0
sensor slot=6 cas=630-08-0
sensor slot=7 cas=630-08-0
)";

const QString kAttention = QStringLiteral("Внимание!");
// Asked when a threshold exceeds the sensor's measuring limit, which is 300 for the CO sensor used
// below. "Yes" lets the value through all the same, so this is a warning and not a range check.
const QString kLimit1 = QStringLiteral(
    "Указанная величина порога 1 превышает предел измерения датчика! Все равно установить?");
const QString kLimit2 = QStringLiteral(
    "Указанная величина порога 2 превышает предел измерения датчика! Все равно установить?");
// Asked when a relay is bound to a threshold that has no value. The dialog puts these after both
// limit questions, and the tests below rely on that order.
const QString kMissing1 = QStringLiteral(
    "Не установлено значение порога 1 при установленном реле превышения порога! Все равно "
    "сохранить?");
const QString kMissing2 = QStringLiteral(
    "Не установлено значение порога 2 при установленном реле превышения порога! Все равно "
    "сохранить?");

// Texts come in list order, so comparing the result also checks the order in which the choices are
// offered.
QStringList Items(const QWidget* dialog, int id) {
    QStringList texts;
    const auto* combo = Control<QComboBox>(dialog, id);
    for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
    }
    return texts;
}

QString Selected(const QWidget* dialog, int id) {
    return Control<QComboBox>(dialog, id)->currentText();
}

// Matches the whole text, case included. On a missing entry QVERIFY2 marks the test failed but
// returns from this helper only; the caller carries on with the old choice.
void Select(const QWidget* dialog, int id, const QString& text) {
    auto* combo = Control<QComboBox>(dialog, id);
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

void SetText(const QWidget* dialog, int id, const QString& text) {
    Control<QLineEdit>(dialog, id)->setText(text);
}

// Acts on the modal dialog of type T once exec() shows it.
template <class T>
void WhenModal(std::function<void(T*)> act) {
    // Must be called before the action that opens the dialog, because exec() blocks the caller and
    // only its event loop lets this timer fire. It keeps polling every 5 ms until a modal widget
    // of type T is active.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, since the action may start another event loop in
            // which the timer would fire again. Deletion is deferred because this code is still
            // inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

void ExpectOneMessage(const RecordingPrompts& prompts, const QString& caption, const QString& text,
                      MessageIcon icon) {
    // A wrong count returns here, before messages[0] is read, so an empty list gives a failed test
    // and not an access out of range.
    QCOMPARE(prompts.messages.size(), size_t(1));
    QCOMPARE(prompts.messages[0].caption, caption);
    QCOMPARE(prompts.messages[0].text, text);
    QCOMPARE(int(prompts.messages[0].icon), int(icon));
}

// Editable fields and plain labels are read alike. The line edit is looked for first, with a
// lookup that may give null; anything else has to be a label.
QString Text(const QWidget* dialog, int id) {
    if (auto* edit = FindControl<QLineEdit>(dialog, id)) {
        return edit->text();
    }
    return Control<QLabel>(dialog, id)->text();
}

// Leaves out captions and icons, so that a whole series of questions and results can be compared
// at once, order included.
QStringList Texts(const RecordingPrompts& prompts) {
    QStringList texts;
    for (const auto& message : prompts.messages) {
        texts << message.text;
    }
    return texts;
}

// Compares records by their memory. An unset threshold is a NaN, which is unequal even to itself
// as a float, whereas its bytes compare equal.
QByteArray Bytes(const SensorRecord& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// All 32 bits set, the pattern a record holds for a threshold without a value. Read as a float it
// is a NaN, so test for it with IsNotSet() or by bytes, not with ==.
float NotSet() {
    float value;
    std::memset(&value, 0xFF, sizeof value);
    return value;
}

// Starts at 2 because built-in relay 1 can't be chosen. For 16 this gives fifteen entries, from
// "встр. i02" to "встр. i16", with the number padded to two digits.
QStringList BuiltInItems(int last) {
    QStringList texts;
    for (int k = 2; k <= last; ++k) {
        texts << QStringLiteral("встр. i%1").arg(k, 2, 10, QLatin1Char('0'));
    }
    return texts;
}

}  // namespace

// Each test starts from a fresh station and plant, made in init() and dropped in cleanup(), which
// QtTest also calls around every data row. Changes to a simulated sensor thus don't reach the next
// case.
class SensorDialogsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OperationStation> station;
    // The reference belongs to the current station, so it must not be kept across StartPlant().
    RecordingPrompts& prompts() { return station->prompts; }

    void StartPlant(const std::string& password = "1234") {
        // The old station goes first. Assigning straight away would build the new one while the
        // old still lived.
        station.reset();
        station = std::make_unique<OperationStation>();
        // All four controllers of kPlant are started, and the default password is the one they are
        // set up with. An empty one makes the station ask the operator.
        station->StartReady(kPlant, {1, 2, 3, 4}, password);
    }

    // OK, then the poll steps until the dialog has its outcome (or nothing was sent).
    void PressOkAndRun(OperationDlg& dialog) {
        // Control 1 is the OK button. A dialog that refuses its input or finds nothing to send
        // isn't waiting after the click, and then no time is run.
        Control(&dialog, 1)->click();
        if (dialog.IsWaiting()) {
            QVERIFY(station->RunUntil([&] { return !dialog.IsWaiting(); }, 60000));
        }
    }

    // The record at the controller once the station has read it back after the change.
    SensorRecord Confirmed(uint8_t address, int slot, const SensorRecord& sent) {
        // The result of RunUntil() is not used: if the record doesn't arrive in time, the last one
        // read, or zeros, is returned and the caller's comparison fails. Callers compare all bytes
        // again for that reason.
        SensorRecord seen{};
        station->RunUntil([&] {
            return station->engine.Snapshot(address).GetSensorRecord(slot, seen) &&
                   SameRecord(seen, sent);
        });
        return seen;
    }

private slots:
    void init() { StartPlant(); }
    void cleanup() { station.reset(); }

    void settingsDialogShowsTheRecord() {
        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        // Numbers on screen are the slot plus one, so slot 0 is 01. The title names the component,
        // CO, and not the sensor's own name, CO-1, which is in the field below.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройка датчика 01, CO"));
        QCOMPARE(Text(&dialog, 1035), QStringLiteral("CO-1"));
        QCOMPARE(Text(&dialog, 1038), QStringLiteral("20.00"));
        QCOMPARE(Text(&dialog, 1040), QStringLiteral("100.0"));
        QCOMPARE(Text(&dialog, 1039), QStringLiteral("мг/м3"));
        QCOMPARE(Text(&dialog, 1036), QStringLiteral("(предел измерения датчика 300.0 мг/м3)"));
        QCOMPARE(Control(&dialog, 1037)->text(), QStringLiteral(">"));
        // The list starts with "not set", then the built-in relays 02 to 16, then the installed
        // network relays in three digits. The tests pick entries by these exact texts.
        const QStringList relays = QStringList{QStringLiteral("не уст.")} + BuiltInItems(16) +
                                   QStringList{QStringLiteral("001"), QStringLiteral("002")};
        QCOMPARE(Items(&dialog, 1044), relays);
        QCOMPARE(Selected(&dialog, 1044), QStringLiteral("001"));
        QCOMPARE(Selected(&dialog, 1045), QStringLiteral("не уст."));
        QCOMPARE(Items(&dialog, 1046), relays + QStringList{QStringLiteral("?? 009")});
        QCOMPARE(Selected(&dialog, 1046), QStringLiteral("?? 009"));
        QVERIFY(!Control<QCheckBox>(&dialog, 1050)->isChecked());
        QVERIFY(!Control<QCheckBox>(&dialog, 1051)->isChecked());

        // "сброс" empties its own field or list only; the direction button flips.
        SetText(&dialog, 1035, QStringLiteral("Boiler"));
        // Button 1042 clears threshold 1 and 1049 unbinds the alarm relay. The checks after it
        // cover the neighbours too: threshold 2, the first relay and the typed name must stay.
        Control(&dialog, 1042)->click();
        Control(&dialog, 1049)->click();
        Control(&dialog, 1037)->click();
        QCOMPARE(Text(&dialog, 1038), QString());
        QCOMPARE(Text(&dialog, 1040), QStringLiteral("100.0"));
        QCOMPARE(Selected(&dialog, 1046), QStringLiteral("не уст."));
        QCOMPARE(Selected(&dialog, 1044), QStringLiteral("001"));
        QCOMPARE(Text(&dialog, 1035), QStringLiteral("Boiler"));
        QCOMPARE(Control(&dialog, 1037)->text(), QStringLiteral("<"));

        // Slot 5 has no sensor. Initialise() returns false with the dialog already rejected and
        // without a message, so callers must check the result before showing it.
        SensorSettingsDlg empty(1, 5);
        QVERIFY(!empty.Initialise());
        QCOMPARE(empty.result(), int(QDialog::Rejected));
        QVERIFY(prompts().messages.empty());

        SensorSettingsDlg o2(1, 1);
        QVERIFY(o2.Initialise());
        QCOMPARE(Control(&o2, 1037)->text(), QStringLiteral("<"));
        // Built-in relays are numbered from 256 in the record, so i1 is 256. It can't be chosen,
        // yet an existing link to it is displayed like one to a missing relay.
        QCOMPARE(Selected(&o2, 1045), QStringLiteral("?? 256"));
        QVERIFY(Control<QCheckBox>(&o2, 1050)->isChecked());
        QVERIFY(Control<QCheckBox>(&o2, 1051)->isChecked());
    }

    void settingsDialogWritesTheRecordItBuilt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("threshold1");
        QTest::addColumn<QString>("threshold2");
        QTest::addColumn<bool>("invert");
        QTest::addColumn<QString>("relay1");
        QTest::addColumn<QString>("relay2");
        QTest::addColumn<QString>("alarmRelay");
        QTest::addColumn<bool>("sound1");
        QTest::addColumn<bool>("sound2");
        QTest::addColumn<QByteArray>("name8");
        QTest::addColumn<float>("t1");
        QTest::addColumn<float>("t2");
        QTest::addColumn<uint>("links");
        QTest::addColumn<uint>("flags");
        // The length is given because the array would otherwise end at the first zero byte, and
        // names are compared over all 8.
        const QByteArray co1("CO-1\0\0\0\0", 8);
        // An empty text makes the test skip the selection, so the link already in the record has
        // to come back unchanged.
        const QString keep;  // the list's current choice
        // A threshold text of "0" is stored as not set. The links hold three ten-bit numbers:
        // threshold 1 relay in the lowest bits, threshold 2 relay from bit 10, alarm relay from
        // bit 20; 1023 means none. Here that is 1, none and 9.
        QTest::newRow("thresholds and direction")
            << "CO-1"
            << "15.5"
            << "0" << true << keep << keep << keep << false << false << co1 << 15.5f << NotSet()
            << (9u << 20 | 1023u << 10 | 1u) << 1u;
        // Reading stops at the first character that doesn't belong to a number: "2,5" gives 2
        // because of the comma, and the blanks around 150 don't matter.
        QTest::newRow("threshold texts read as far as they go")
            << "CO-1"
            << "2,5"
            << " 150 " << false << keep << keep << keep << false << false << co1 << 2.0f << 150.0f
            << (9u << 20 | 1023u << 10 | 1u) << 0u;
        // "встр. i03" becomes 255 + 3 = 258, network relay 002 becomes 2, and "не уст." becomes
        // 1023. Each list changes to a different value, so a link stored in the wrong field would
        // show.
        QTest::newRow("each relay binding") << "CO-1"
                                            << "20.00"
                                            << "100.0" << false << "встр. i03"
                                            << "002"
                                            << "не уст." << false << false << co1 << 20.0f << 100.0f
                                            << (1023u << 20 | 2u << 10 | 258u) << 0u;
        // The sound options are bits 1 and 2 of the flags, together 2 + 4 = 6. Bit 0, the
        // direction, stays clear.
        QTest::newRow("sound options")
            << "CO-1"
            << "20.00"
            << "100.0" << false << keep << keep << keep << true << true << co1 << 20.0f << 100.0f
            << (9u << 20 | 1023u << 10 | 1u) << 6u;
        // Both semicolons and the outer blanks are dropped. The five letters left take one byte
        // each, and zeros fill the field up to 8.
        QTest::newRow("name without semicolons, in Windows-1251")
            << " Ко;тел; "
            << "20.00"
            << "100.0" << false << keep << keep << keep << false << false
            << QByteArray("\xCA\xEE\xF2\xE5\xEB\0\0\0", 8) << 20.0f << 100.0f
            << (9u << 20 | 1023u << 10 | 1u) << 0u;
        // An emptied name is stored as eight FF bytes, the unset pattern, and not as zeros.
        QTest::newRow("emptied name")
            << ""
            << "20.00"
            << "100.0" << false << keep << keep << keep << false << false << QByteArray(8, '\xFF')
            << 20.0f << 100.0f << (9u << 20 | 1023u << 10 | 1u) << 0u;
    }

    void settingsDialogWritesTheRecordItBuilt() {
        QFETCH(QString, name);
        QFETCH(QString, threshold1);
        QFETCH(QString, threshold2);
        QFETCH(bool, invert);
        QFETCH(QString, relay1);
        QFETCH(QString, relay2);
        QFETCH(QString, alarmRelay);
        QFETCH(bool, sound1);
        QFETCH(bool, sound2);
        QFETCH(QByteArray, name8);
        QFETCH(float, t1);
        QFETCH(float, t2);
        QFETCH(uint, links);
        QFETCH(uint, flags);

        // A copy taken before the dialog acts. Fields the dialog doesn't edit keep their old
        // values in it, so the final comparison also proves that they were left alone.
        SensorRecord expected = station->Sim(1).sensors[0].record;
        std::memcpy(expected.name, name8.constData(), 8);
        expected.threshold1 = t1;
        expected.threshold2 = t2;
        // The three links fill bits 0 to 29. The top two bits are not part of them and must come
        // through as they were.
        expected.relayLinks = (expected.relayLinks & 0xC0000000u) | links;
        // Direction and the two sound options are the low three bits; the higher flags are carried
        // over from the record.
        expected.flags = (expected.flags & ~7u) | flags;

        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        SetText(&dialog, 1035, name);
        SetText(&dialog, 1038, threshold1);
        SetText(&dialog, 1040, threshold2);
        if (invert) {
            Control(&dialog, 1037)->click();
        }
        const std::pair<int, QString> relays[] = {
            {1044, relay1}, {1045, relay2}, {1046, alarmRelay}};
        for (const auto& [id, text] : relays) {
            if (!text.isEmpty()) {
                Select(&dialog, id, text);
            }
        }
        Control<QCheckBox>(&dialog, 1050)->setChecked(sound1);
        Control<QCheckBox>(&dialog, 1051)->setChecked(sound2);
        PressOkAndRun(dialog);

        // The success text must be the sole message. In the first data row threshold 2 is unset,
        // but its relay is unset too, so even there no question is due.
        QCOMPARE(Texts(prompts()),
                 QStringList{QStringLiteral("Изменение настроек датчика 01 выполнено успешно.")});
        QCOMPARE(int(prompts().messages[0].icon), int(MessageIcon::Information));
        QVERIFY(dialog.IsClosed());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Checked in two places: what the controller holds, and what the station reads back from
        // it afterwards.
        QCOMPARE(Bytes(station->Sim(1).sensors[0].record), Bytes(expected));
        QCOMPARE(Bytes(Confirmed(1, 0, expected)), Bytes(expected));
    }

    void settingsDialogSendsNothingWithoutAChange() {
        const SensorRecord before = station->Sim(1).sensors[0].record;
        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        SetText(&dialog, 1035, QStringLiteral(" CO-1; "));  // the same once cleaned
        PressOkAndRun(dialog);
        QVERIFY(!dialog.IsWaiting());
        // With nothing to send the settings dialog stays open and silent. The entry dialog
        // differs: it closes as accepted in the same situation.
        QVERIFY(!dialog.IsClosed());
        QVERIFY(prompts().messages.empty());
        // Gives a write that was queued by mistake time to reach the simulator; comparing at once
        // would pass too early.
        station->RunFor(3000);
        QCOMPARE(Bytes(station->Sim(1).sensors[0].record), Bytes(before));
        QVERIFY(Control(&dialog, 1)->isEnabled());
    }

    void settingsDialogRefusesALongName() {
        const SensorRecord before = station->Sim(1).sensors[0].record;
        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        SetText(&dialog, 1035, QStringLiteral("Котельная"));  // 9 letters
        PressOkAndRun(dialog);
        QVERIFY(!dialog.IsWaiting());
        ExpectOneMessage(prompts(), test::kFailed,
                         QStringLiteral("Длина названия не должна превышать 8 символов!"),
                         MessageIcon::Error);
        // The refused name stays in the field, so the operator can shorten it instead of typing it
        // again.
        QCOMPARE(Text(&dialog, 1035), QStringLiteral("Котельная"));
        station->RunFor(3000);
        QCOMPARE(Bytes(station->Sim(1).sensors[0].record), Bytes(before));
    }

    void settingsDialogAsksLimitsThenRelaysThenThePassword() {
        // Replaces the station made by init(), so it has to come before the dialog and before any
        // answers are queued.
        StartPlant("");  // no password in the settings: the operator is asked for it
        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        SetText(&dialog, 1038, QStringLiteral("400"));  // above the limit of 300
        // With threshold 2 empty there is no limit to check for it, but the relay chosen next then
        // lacks its threshold. Together with the 400 this makes exactly two questions due.
        SetText(&dialog, 1040, QString());
        Select(&dialog, 1045, QStringLiteral("002"));  // a relay on the cleared threshold 2
        // Declining the first question ends it before the password is asked.
        prompts().messageAnswers = {MessageResult::No};
        PressOkAndRun(dialog);
        QCOMPARE(Texts(prompts()), QStringList{kLimit1});
        // The password is for sending, so it is asked once all questions are answered with "Yes".
        // A declined question must not trouble the operator with it.
        QCOMPARE(station->passwords.asked, 0);

        // The messages are cleared so that the second attempt is compared alone. The typed values
        // are still in the dialog, so the first question comes again.
        prompts().messages.clear();
        prompts().messageAnswers = {MessageResult::Yes, MessageResult::Yes};
        station->passwords.typed = {QStringLiteral("1234")};
        PressOkAndRun(dialog);
        QCOMPARE(station->passwords.asked, 1);
        QCOMPARE(Texts(prompts()),
                 (QStringList{kLimit1, kMissing2,
                              QStringLiteral("Изменение настроек датчика 01 выполнено успешно.")}));
        QCOMPARE(prompts().messages[0].caption, kAttention);
        QCOMPARE(int(prompts().messages[0].buttons), int(MessageButtons::YesNo));
        QVERIFY(dialog.IsClosed());
        const SensorRecord& written = station->Sim(1).sensors[0].record;
        // After "Yes" the 400 is stored as typed and not cut down to the limit of 300.
        QCOMPARE(written.threshold1, 400.0f);
        QVERIFY(IsNotSet(written.threshold2));
        QCOMPARE(written.Threshold2Relay(), 2u);
    }

    void settingsDialogStopsAtTheFirstNo_data() {
        QTest::addColumn<QString>("threshold1");
        QTest::addColumn<QString>("threshold2");
        QTest::addColumn<QString>("relay1");
        QTest::addColumn<QStringList>("asked");
        // Both values are above 300, but "No" to the first question ends the attempt, so the one
        // about threshold 2 must not appear.
        QTest::newRow("threshold 1 above the limit") << "301"
                                                     << "500" << QString() << QStringList{kLimit1};
        QTest::newRow("threshold 2 above the limit") << "20"
                                                     << "301" << QString() << QStringList{kLimit2};
        // Two questions are due here: threshold 2 is above the limit, and relay 002 has no
        // threshold 1. The limit question comes first, and the "No" keeps the other from being
        // asked.
        QTest::newRow("relay without threshold 1") << ""
                                                   << "301"
                                                   << "002" << QStringList{kLimit2};
        // 100 is within the limit, so both limit checks pass silently and the missing threshold 1
        // becomes the first question.
        QTest::newRow("relay question after the limits") << ""
                                                         << "100"
                                                         << "002" << QStringList{kMissing1};
    }

    void settingsDialogStopsAtTheFirstNo() {
        QFETCH(QString, threshold1);
        QFETCH(QString, threshold2);
        QFETCH(QString, relay1);
        QFETCH(QStringList, asked);
        const SensorRecord before = station->Sim(1).sensors[0].record;
        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        SetText(&dialog, 1038, threshold1);
        SetText(&dialog, 1040, threshold2);
        if (!relay1.isEmpty()) {
            Select(&dialog, 1044, relay1);
        }
        prompts().messageAnswers = {MessageResult::No};
        PressOkAndRun(dialog);
        // Compares the full list of texts, so an extra question after the "No" fails the test as
        // well as a wrong first one.
        QCOMPARE(Texts(prompts()), asked);
        QVERIFY(!dialog.IsWaiting());
        station->RunFor(3000);
        QCOMPARE(Bytes(station->Sim(1).sensors[0].record), Bytes(before));
    }

    void settingsDialogKeepsALinkToAMissingRelay() {
        SensorSettingsDlg dialog(1, 1);
        QVERIFY(dialog.Initialise());
        dialog.show();
        // Any change will do. The rename makes the dialog send a record while the relay lists are
        // left as they were filled.
        SetText(&dialog, 1035, QStringLiteral("O2-new"));
        PressOkAndRun(dialog);
        QVERIFY(dialog.IsClosed());
        const SensorRecord& written = station->Sim(1).sensors[1].record;
        QCOMPARE(QByteArray(written.name, 8), QByteArray("O2-new\0\0", 8));
        QCOMPARE(written.Threshold2Relay(), 256u);
    }

    void settingsDialogReportsAFailureAndStaysOpen() {
        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        SetText(&dialog, 1038, QStringLiteral("25"));
        // Enough busy answers in a row for the change to end as failed. They are set after
        // Initialise(), so the dialog is filled as usual.
        station->plant.Find(1)->Faults().busyAnswers = 20;
        PressOkAndRun(dialog);
        ExpectOneMessage(prompts(), test::kFailed,
                         QStringLiteral("Изменение настроек датчика 01 не удалось."),
                         MessageIcon::Error);
        QVERIFY(!dialog.IsClosed());
        // Controls 1 and 2 are usable again after the failure, and the typed 25 is still there, so
        // the operator can retry or leave.
        QVERIFY(Control(&dialog, 1)->isEnabled());
        QVERIFY(Control(&dialog, 2)->isEnabled());
        QCOMPARE(Text(&dialog, 1038), QStringLiteral("25"));
    }

    void entryOffersFreeOrInstalledSlots() {
        SensorEnterDlg insert(2, SensorEnterDlg::Mode::Insert);
        QVERIFY(insert.Initialise());
        QCOMPARE(insert.windowTitle(), QStringLiteral("Вставка нового датчика"));
        // Slots 0 and 2 of the eight are taken, so 01 and 03 are missing from the list. The first
        // free one is preselected.
        QCOMPARE(Items(&insert, 1084), (QStringList{"02", "04", "05", "06", "07", "08"}));
        QCOMPARE(Selected(&insert, 1084), QStringLiteral("02"));
        QCOMPARE(Text(&insert, 1075), QString());
        // A new sensor starts with both sounds on, unlike the empty text fields.
        QVERIFY(Control<QCheckBox>(&insert, 1050)->isChecked());
        QVERIFY(Control<QCheckBox>(&insert, 1051)->isChecked());

        SensorEnterDlg edit(2, SensorEnterDlg::Mode::Edit, 2);
        QVERIFY(edit.Initialise());
        QCOMPARE(edit.windowTitle(), QStringLiteral("Редактирование установок датчика"));
        QCOMPARE(Items(&edit, 1084), (QStringList{"01", "03"}));
        QCOMPARE(Selected(&edit, 1084), QStringLiteral("03"));
        QCOMPARE(Text(&edit, 1075), QStringLiteral("74-98-6"));
        QCOMPARE(Text(&edit, 1035), QStringLiteral("Prop"));
        // Choosing another slot loads that sensor's record into all the fields, replacing what was
        // shown for slot 03.
        Select(&edit, 1084, QStringLiteral("01"));
        QCOMPARE(Text(&edit, 1035), QStringLiteral("CO"));
        QCOMPARE(Text(&edit, 1078), QStringLiteral("мг/м3"));  // as the tables show it
        // The range and lower limit are shown in short form, "300" and "0", while the thresholds
        // keep the padded form "20.00".
        QCOMPARE(Text(&edit, 1076), QStringLiteral("300"));
        QCOMPARE(Text(&edit, 1077), QStringLiteral("0"));
        QCOMPARE(Text(&edit, 1038), QStringLiteral("20.00"));
        // The compact model's 17 built-in relays and its one network relay.
        QCOMPARE(Items(&edit, 1044), QStringList{QStringLiteral("не уст.")} + BuiltInItems(17) +
                                         QStringList{QStringLiteral("003")});
    }

    void entryWithoutSlotsSaysSoAndCloses() {
        SensorEnterDlg edit(3, SensorEnterDlg::Mode::Edit);
        QVERIFY(!edit.Initialise());
        QCOMPARE(edit.result(), int(QDialog::Rejected));
        SensorEnterDlg insert(4, SensorEnterDlg::Mode::Insert);
        QVERIFY(!insert.Initialise());
        QCOMPARE(insert.result(), int(QDialog::Rejected));
        // Both refusals are in one list because the messages are not cleared between the two
        // dialogs. Unlike the settings dialog for an empty slot, this one says why it doesn't
        // open.
        QCOMPARE(Texts(prompts()),
                 (QStringList{QStringLiteral("Нет установленных датчиков для редактирования."),
                              QStringLiteral("Нет свободных ID датчиков для вставки нового.")}));
    }

    void entryInsertsASensorIntoTheChosenSlot() {
        SensorEnterDlg dialog(2, SensorEnterDlg::Mode::Insert);
        QVERIFY(dialog.Initialise());
        dialog.show();
        Select(&dialog, 1084, QStringLiteral("04"));
        SetText(&dialog, 1075, QStringLiteral("630-08-0"));
        SetText(&dialog, 1035, QStringLiteral("Котел"));
        SetText(&dialog, 1079, QStringLiteral("N123"));
        Control<QDateEdit>(&dialog, 1080)->setDate(QDate(2024, 5, 1));
        SetText(&dialog, 1078, QStringLiteral("мг/м3"));  // stored as its code
        SetText(&dialog, 1076, QStringLiteral("300"));
        SetText(&dialog, 1077, QStringLiteral("0"));
        SetText(&dialog, 1038, QStringLiteral("20"));
        SetText(&dialog, 1040, QStringLiteral("100"));
        Select(&dialog, 1044, QStringLiteral("встр. i17"));
        Control<QCheckBox>(&dialog, 1051)->setChecked(false);
        PressOkAndRun(dialog);

        QCOMPARE(Texts(prompts()),
                 QStringList{QStringLiteral("Изменение установок датчика 04 выполнено успешно.")});
        QVERIFY(dialog.IsClosed());
        // Slot 3 is what the list shows as 04. The record is copied, so later polling can't change
        // it during the comparisons.
        const SensorRecord written = station->Sim(2).sensors[3].record;
        SensorRecord expected = NewEnteredSensorRecord();
        // The serial number, component number and unit code are filled up with blanks, whereas the
        // name is filled with zeros. "630-08-0" has 8 characters and so gets 8 blanks in its field
        // of 16.
        std::memcpy(expected.serial, "N123    ", 8);
        std::memcpy(expected.cas, "630-08-0        ", 16);
        std::memcpy(expected.unitCode, "mgm3    ", 8);
        std::memcpy(expected.name, "\xCA\xEE\xF2\xE5\xEB\0\0\0", 8);
        // Taken over from the written record, so the byte comparison can't fail on the date. The
        // date itself is checked separately below, read as UTC.
        expected.calibrationDate = written.calibrationDate;
        expected.range = 300.0f;
        expected.extension = 0.0f;
        expected.threshold1 = 20.0f;
        expected.threshold2 = 100.0f;
        // Relay i17 is 255 + 17 = 272 in the lowest ten bits. The other two links are 1023, none,
        // and the top two bits are set in a new record.
        expected.relayLinks = 0xC0000000u | 1023u << 20 | 1023u << 10 | 272u;
        expected.flags = 0x7FFFFFFAu;  // active, upper threshold 1, sound on threshold 1
        QCOMPARE(Bytes(written), Bytes(expected));
        QCOMPARE(QDateTime::fromSecsSinceEpoch(written.calibrationDate, Qt::UTC).date(),
                 QDate(2024, 5, 1));
        // The simulator has the sensor at once, but the station learns of it by polling, so time
        // must run before its snapshot shows slot 3 as installed.
        QVERIFY(
            station->RunUntil([&] { return station->engine.Snapshot(2).IsSensorInstalled(3); }));
        QCOMPARE(Bytes(Confirmed(2, 3, expected)), Bytes(expected));
    }

    void entryAsksForNumbersInTheLimitFields() {
        SensorEnterDlg dialog(2, SensorEnterDlg::Mode::Edit, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        // The lower limit must be a number as a whole: "1,5" is refused, not cut to 1. Threshold
        // texts in the settings dialog are read more loosely, "2,5" giving 2.
        SetText(&dialog, 1077, QStringLiteral("1,5"));
        PressOkAndRun(dialog);
        ExpectOneMessage(prompts(), test::kFailed, QStringLiteral("Введите число."),
                         MessageIcon::Error);
        QVERIFY(!dialog.IsClosed());
        QVERIFY(!dialog.IsWaiting());
    }

    void entryWithoutChangesClosesAndSendsNothing() {
        const SensorRecord before = station->Sim(2).sensors[2].record;
        SensorEnterDlg dialog(2, SensorEnterDlg::Mode::Edit, 2);
        QVERIFY(dialog.Initialise());
        dialog.show();
        PressOkAndRun(dialog);
        // Pressing OK with nothing changed counts as done: the dialog closes as accepted, without
        // a success message, since no record went out.
        QVERIFY(dialog.IsClosed());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(prompts().messages.empty());
        station->RunFor(3000);
        QCOMPARE(Bytes(station->Sim(2).sensors[2].record), Bytes(before));
    }

    // The date shown is the date stored: "не задана" for none, whether left, picked or
    // cleared by the operator.
    void entryStoresTheCalibrationDateItShows_data() {
        QTest::addColumn<int>("slot");  // -1: a new sensor into the first free slot, 02
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("action");  // empty: left as shown; "clear"; else a date
        QTest::addColumn<quint32>("stored");
        const quint32 notSet = 0xFFFFFFFFu;
        // Dates are stored as seconds at midnight UTC. Using local time here would shift the value
        // by the zone's offset and could give another day.
        const auto may1 =
            quint32(QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch());
        QTest::newRow("not set, left") << 2 << "не задана"
                                       << "" << notSet;
        QTest::newRow("not set, dated") << 2 << "не задана"
                                        << "2024-05-01" << may1;
        QTest::newRow("new sensor, left") << -1 << "не задана"
                                          << "" << notSet;
        QTest::newRow("new sensor, dated") << -1 << "не задана"
                                           << "2024-05-01" << may1;
        // 1672531200 is midnight UTC on 2023-01-01, the date the plant gives this sensor. Leaving
        // it untouched must write back the same second.
        QTest::newRow("dated, left") << 0 << "01.01.2023"
                                     << "" << quint32(1672531200);
        QTest::newRow("dated, cleared") << 0 << "01.01.2023"
                                        << "clear" << notSet;
    }

    void entryStoresTheCalibrationDateItShows() {
        QFETCH(int, slot);
        QFETCH(QString, shown);
        QFETCH(QString, action);
        QFETCH(quint32, stored);
        const bool insert = slot < 0;
        SensorEnterDlg dialog(2, insert ? SensorEnterDlg::Mode::Insert : SensorEnterDlg::Mode::Edit,
                              slot);
        QVERIFY(dialog.Initialise());
        dialog.show();
        auto* date = Control<QDateEdit>(&dialog, 1080);
        QCOMPARE(date->text(), shown);
        if (action == QStringLiteral("clear")) {
            // The minimum date stands for "not set": the field shows the text "не задана" for it.
            // It must be stored as the unset value and not as that date.
            date->setDate(date->minimumDate());
            QCOMPARE(date->text(), QStringLiteral("не задана"));
        } else if (!action.isEmpty()) {
            date->setDate(QDate::fromString(action, Qt::ISODate));
        }
        SetText(&dialog, 1035, QStringLiteral("Renamed"));  // so that edit mode sends
        PressOkAndRun(dialog);
        QVERIFY(dialog.IsClosed());
        // In insert mode the dialog was left on the first free slot, 02, which is index 1. In edit
        // mode the index is the slot itself.
        const SensorRecord& written = station->Sim(2).sensors[size_t(insert ? 1 : slot)].record;
        // Proves that the record was really written. In the rows where the date is left alone, the
        // old record would otherwise pass the date check by itself.
        QCOMPARE(QByteArray(written.name, 7), QByteArray("Renamed"));
        QCOMPARE(quint32(written.calibrationDate), stored);
    }

    // While the record is on its way nothing that built it can change, the slot least of
    // all; the outcome gives the inputs back.
    void entryHoldsItsInputsWhileWaiting() {
        SensorEnterDlg dialog(2, SensorEnterDlg::Mode::Edit, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        const int inputs[] = {1084, 1081, 1075, 1035, 1079, 1080, 1078, 1076, 1077, 1037, 1038,
                              1042, 1040, 1043, 1044, 1047, 1045, 1048, 1046, 1049, 1050, 1051};
        // Returns the ids of the enabled inputs instead of a yes or no, so a failed comparison
        // shows which control was missed.
        auto enabled = [&] {
            QList<int> on;
            for (int id : inputs) {
                if (Control<QWidget>(&dialog, id)->isEnabled()) {
                    on << id;
                }
            }
            return on;
        };
        const QList<int> all(std::begin(inputs), std::end(inputs));
        QCOMPARE(enabled(), all);
        SetText(&dialog, 1038, QStringLiteral("25"));
        station->plant.Find(2)->Faults().busyAnswers = 20;
        // Clicked directly and not through PressOkAndRun(), which would run on to the outcome; the
        // state in between is what this test is about.
        Control(&dialog, 1)->click();
        QVERIFY(dialog.IsWaiting());
        // Not one input may stay enabled. Changing the slot now would load another record into the
        // fields while the first is still being sent.
        QCOMPARE(enabled(), QList<int>());
        QVERIFY(station->RunUntil([&] { return !dialog.IsWaiting(); }, 60000));
        ExpectOneMessage(prompts(), test::kFailed,
                         QStringLiteral("Изменение установок датчика 01 не удалось."),
                         MessageIcon::Error);
        // The full list is back after the failure, and the slot still matches the one named in the
        // message.
        QCOMPARE(enabled(), all);
        QCOMPARE(Selected(&dialog, 1084), QStringLiteral("01"));
    }

    void settingsDialogHoldsItsInputsWhileWaiting() {
        SensorSettingsDlg dialog(1, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        SetText(&dialog, 1038, QStringLiteral("25"));
        Control(&dialog, 1)->click();
        QVERIFY(dialog.IsWaiting());
        // No busy answers are set here, so the change succeeds and the dialog closes. Getting the
        // inputs back after a failure is covered by the entry dialog's test.
        for (int id : {1035, 1037, 1038, 1042, 1043, 1044, 1049, 1050, 1051}) {
            QVERIFY2(!Control<QWidget>(&dialog, id)->isEnabled(), qPrintable(QString::number(id)));
        }
        QVERIFY(station->RunUntil([&] { return dialog.IsClosed(); }, 60000));
    }

    void presetPreselectsTheLastRowOfTheComponent() {
        SensorRecord record = station->Sim(2).sensors[2].record;  // 74-98-6
        // The record supplies the component to look for. Its name is "Prop", so the selected "CH
        // (74-98-6)" can only have been matched by the component number.
        SensorsPresetDlg presets(2, record);
        QVERIFY(presets.Initialise());
        // The number of entries and the first and last texts pin down the list, so adding a preset
        // means changing them here.
        QCOMPARE(Items(&presets, 1083).size(), 39);
        QCOMPARE(Items(&presets, 1083).first(), QStringLiteral("NO2 (10102-44-0)"));
        QCOMPARE(Items(&presets, 1083).last(), QStringLiteral("Нефть (xxxxx-xx-x)"));
        QCOMPARE(Selected(&presets, 1083), QStringLiteral("CH (74-98-6)"));
    }

    void presetFillsTheEntryFields() {
        SensorEnterDlg dialog(2, SensorEnterDlg::Mode::Edit, 0);
        QVERIFY(dialog.Initialise());
        dialog.show();
        // Typed first to show that a preset puts the record's own name back, even over an edit
        // that has not been saved.
        SetText(&dialog, 1035, QStringLiteral("Helium"));
        QString presetUnits;
        // Set up before the click on 1081, which doesn't return until the preset dialog closes.
        // The action has to read the units while that dialog exists, hence the variable outside
        // it.
        WhenModal<SensorsPresetDlg>([&presetUnits](SensorsPresetDlg* presets) {
            Select(presets, 1083, QStringLiteral("He (7440-59-7)"));
            presetUnits = Text(presets, SensorsPresetDlg::kUnitsLabelId);
            presets->accept();
            return true;
        });
        Control(&dialog, 1081)->click();
        QCOMPARE(Text(&dialog, 1075), QStringLiteral("7440-59-7"));
        QCOMPARE(presetUnits, QStringLiteral("Единицы измерения: % об."));
        QCOMPARE(Text(&dialog, 1078), QStringLiteral("% об."));
        QCOMPARE(Text(&dialog, 1076), QStringLiteral("100"));
        QCOMPARE(Text(&dialog, 1077), QStringLiteral("0"));
        // This preset brings no thresholds, so the ones the CO sensor had must be emptied. Left in
        // place they would apply to another component and unit.
        QCOMPARE(Text(&dialog, 1038), QString());
        QCOMPARE(Text(&dialog, 1040), QString());
        QCOMPARE(Text(&dialog, 1035), QStringLiteral("CO"));  // the record's name again

        PressOkAndRun(dialog);
        QVERIFY(dialog.IsClosed());
        const SensorRecord& written = station->Sim(2).sensors[0].record;
        // The nine characters of the number are filled up to 16 with blanks. The unit goes in as
        // the code "percentV", which fills its eight bytes, not as the text shown on screen.
        QCOMPARE(QByteArray(written.cas, 16), QByteArray("7440-59-7       "));
        QCOMPARE(QByteArray(written.unitCode, 8), QByteArray("percentV"));
        QCOMPARE(written.range, 100.0f);
        // Emptied fields are stored as unset and not as 0. A NaN can't be checked with QCOMPARE
        // against a value, so IsNotSet() is used.
        QVERIFY(IsNotSet(written.threshold1));
        QVERIFY(IsNotSet(written.threshold2));
    }
};

}  // namespace tavrin

// Supplies main() with the QApplication that the dialogs and the timer's parent, qApp, need.
QTEST_MAIN(tavrin::SensorDialogsTest)
#include "sensor_dialogs_test.moc"
