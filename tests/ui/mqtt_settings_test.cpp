// "Публикация MQTT": what it shows and writes (the password never shown, kept when left
// empty), what it refuses, "Проверить" on a thread of its own, and when the station restarts.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <memory>

#include "config/settings.h"
#include "publish/broker_check.h"
#include "support/recording_prompts.h"
#include "support/temp_dir.h"
#include "support/when_modal.h"
#include "ui/dialogs/mqtt_settings_dlg.h"
#include "ui/platform/control_id.h"

namespace tavrin {
namespace {

using Dlg = MqttSettingsDlg;

// Settings backed by a file and a key of their own in a fresh directory.
struct SettingsFile {
    // Declared before settings on purpose: the initializer of settings builds its key path from
    // dir, and members are destroyed in reverse, so the directory outlives the settings that use
    // it.
    test::TempDir dir;
    Settings settings{PasswordProtector(dir / "keys")};

    // Only the path is set here. The file comes into being with the first save, which lets a test
    // tell "nothing written" by the file not existing.
    SettingsFile() { settings.filePath = dir / "TavrinMonitorSettings.ini"; }
    // Reads the file into a new Settings with the same key path, so the result shows what really
    // reached the disk and not what the settings member holds in memory. The key path has to
    // match, because the stored password is read back through it.
    Settings Reloaded() const {
        Settings again{PasswordProtector(dir / "keys")};
        again.LoadSettingsFrom(settings.filePath);
        return again;
    }
    // The raw text, not parsed values: tests search it for a password in the clear and compare it
    // before and after to prove that nothing was written.
    std::string FileText() const { return test::ReadFile(settings.filePath); }
};

// A complete set that the dialog accepts as it stands, for example port 8883 within 1 to 65535 and
// keep alive 45 within 5 to 3600. A test that spoils one field can therefore put the refusal down
// to that field alone.
MqttSettings Stored() {
    MqttSettings values;
    values.mqttEnabled = 1;
    values.mqttHost = "broker.plant";
    values.mqttPort = 8883;
    values.mqttTls = 1;
    values.mqttCaFile = "/etc/plant/ca.crt";
    values.mqttUser = "station";
    values.mqttPassword = "s3cret";
    values.mqttTopicPrefix = "plant/boilers";
    values.mqttKeepAlive = 45;
    values.mqttHomeAssistant = 1;
    return values;
}

// Callers use the result at once without a null check, so the id must name a line edit of this
// dialog.
QLineEdit* Edit(QWidget* dialog, int id) {
    return FindControl<QLineEdit>(dialog, id);
}
// Replaces the whole text in one go instead of sending key presses, so textChanged is emitted but
// textEdited is not.
void Type(QWidget* dialog, int id, const QString& text) {
    Edit(dialog, id)->setText(text);
}
bool Checked(QWidget* dialog, int id) {
    return FindControl<QCheckBox>(dialog, id)->isChecked();
}
QString CheckText(QWidget* dialog) {
    return FindControl<QLabel>(dialog, Dlg::kCheckResult)->text();
}

// A port on the loopback nobody listens on.
quint16 ClosedPort() {
    // Listening without a port number lets the system pick a free one. The server is destroyed on
    // return, which closes the port again, so the number has to be read while it still listens.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without the ending, which then runs once per row. Helpers stay outside the
// slots section so that they are not run as tests.
class MqttSettingsTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that each test, and each row of a table, gets a new recorder: init makes
    // it and cleanup drops it. Prompts() may be used only between the two.
    std::unique_ptr<test::ScopedRecordingPrompts> prompts_;
    test::RecordingPrompts& Prompts() { return prompts_->prompts; }

private slots:
    // Because every row starts with an empty recorder, tests can compare the number of messages
    // with 0 or 1 directly.
    void init() { prompts_ = std::make_unique<test::ScopedRecordingPrompts>(); }
    void cleanup() {
        // A check a test left running ends before the next test begins.
        QThreadPool::globalInstance()->waitForDone(10000);
        // Dropped only after the wait above, so the recorder is still in place while a check
        // finishes.
        prompts_.reset();
    }

    // Every value is shown as stored, except the password, which is never shown back.
    void showsTheStoredValuesButNeverThePassword() {
        SettingsFile file;
        QVERIFY(file.settings.SaveMqttSettings(Stored()));
        Settings loaded = file.Reloaded();
        // Proves the password did survive the save and the load, so the empty field below is the
        // dialog's doing and not a lost value.
        QCOMPARE(loaded.mqttPassword, std::string("s3cret"));
        Dlg dialog(loaded);
        QVERIFY(Checked(&dialog, Dlg::kEnabled));
        QCOMPARE(Edit(&dialog, Dlg::kHost)->text(), QString("broker.plant"));
        QCOMPARE(Edit(&dialog, Dlg::kPort)->text(), QString("8883"));
        QVERIFY(Checked(&dialog, Dlg::kTls));
        QCOMPARE(Edit(&dialog, Dlg::kCaFile)->text(), QString("/etc/plant/ca.crt"));
        QCOMPARE(Edit(&dialog, Dlg::kUser)->text(), QString("station"));
        QLineEdit* password = Edit(&dialog, Dlg::kPassword);
        QVERIFY(password->text().isEmpty());
        // The placeholder is the only sign that a password is stored; the text itself stays empty,
        // which is also what accept() takes as "keep the old one".
        QCOMPARE(password->placeholderText(), QStringLiteral("не изменён"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(Edit(&dialog, Dlg::kTopicPrefix)->text(), QString("plant/boilers"));
        QCOMPARE(Edit(&dialog, Dlg::kKeepAlive)->text(), QString("45"));
        QVERIFY(Checked(&dialog, Dlg::kHomeAssistant));

        // With none stored, nothing suggests one is.
        SettingsFile empty;
        // Settings never saved or loaded, so these are the defaults. The default prefix appears as
        // a placeholder and not as text, unlike port 1883, which is filled in.
        Dlg fresh(empty.settings);
        QVERIFY(Edit(&fresh, Dlg::kPassword)->placeholderText().isEmpty());
        QVERIFY(!Checked(&fresh, Dlg::kEnabled));
        QCOMPARE(Edit(&fresh, Dlg::kPort)->text(), QString("1883"));
        QCOMPARE(Edit(&fresh, Dlg::kTopicPrefix)->placeholderText(),
                 QString::fromStdString(DefaultMqttTopicPrefix()));
    }

    // OK writes the fields; the password field left empty keeps the stored one, a typed one
    // replaces it, and a password without a user is not kept. Never in the clear in the file.
    void okWritesTheFieldsAndKeepsThePasswordLeftEmpty_data() {
        // "stored" is the password expected after the reload, not the one saved beforehand, which
        // is "s3cret" in every row.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("left empty: kept") << "station"
                                          << ""
                                          << "s3cret";
        QTest::newRow("typed: replaced") << "station"
                                         << "n3w pass"
                                         << "n3w pass";
        // Differs from the first row only in the user: the password field is empty in both, yet
        // here the saved "s3cret" has to go, since the user was cleared.
        QTest::newRow("no user: none") << ""
                                       << ""
                                       << "";
    }
    void okWritesTheFieldsAndKeepsThePasswordLeftEmpty() {
        QFETCH(QString, user);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        SettingsFile file;
        QVERIFY(file.settings.SaveMqttSettings(Stored()));
        // The dialog works on this copy, not on file.settings, which keeps the old values. The
        // last check of the test compares this copy with the file.
        Settings loaded = file.Reloaded();
        Dlg dialog(loaded);
        Type(&dialog, Dlg::kHost, " 10.0.0.5 ");
        Type(&dialog, Dlg::kPort, "1884");
        FindControl<QCheckBox>(&dialog, Dlg::kTls)->setChecked(false);
        Type(&dialog, Dlg::kUser, user);
        Type(&dialog, Dlg::kPassword, typed);
        // A slash at the end is dropped and not refused: "plant/north/" is stored as
        // "plant/north".
        Type(&dialog, Dlg::kTopicPrefix, "plant/north/");
        Type(&dialog, Dlg::kKeepAlive, "60");
        FindControl<QCheckBox>(&dialog, Dlg::kHomeAssistant)->setChecked(false);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(Prompts().messages.empty());

        const Settings again = file.Reloaded();
        QCOMPARE(again.mqttEnabled, 1);
        QCOMPARE(again.mqttHost, std::string("10.0.0.5"));
        QCOMPARE(again.mqttPort, 1884);
        QCOMPARE(again.mqttTls, 0);
        // The CA file was not touched, and switching TLS off must not clear it.
        QCOMPARE(again.mqttCaFile, std::string("/etc/plant/ca.crt"));
        QCOMPARE(again.mqttUser, user.toStdString());
        QCOMPARE(again.mqttPassword, stored.toStdString());
        QCOMPARE(again.mqttTopicPrefix, std::string("plant/north"));
        QCOMPARE(again.mqttKeepAlive, 60);
        QCOMPARE(again.mqttHomeAssistant, 0);
        QVERIFY(file.FileText().find("s3cret") == std::string::npos);
        QVERIFY(file.FileText().find("n3w pass") == std::string::npos);
        QVERIFY(loaded.Mqtt() == again.Mqtt());  // the dialog's settings are the file's
    }

    // A value the station cannot use is refused with a message saying what is wanted, the
    // dialog stays open and nothing is written.
    void badValuesAreRefusedWithAMessage_data() {
        // The control id travels as an int, so one test body can type into whichever field the row
        // names. An empty message marks a row that must be accepted.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString port = "Порт брокера должен быть числом от 1 до 65535.";
        const QString keepAlive = "Интервал проверки связи должен быть числом от 5 до 3600 с.";
        const QString prefix =
            "Префикс топиков не должен содержать символы \"#\" и \"+\", начинаться с \"/\" или "
            "\"$\" и содержать пустые уровни (\"//\").";
        const QString host = "Укажите адрес брокера MQTT: без него публикация невозможна.";
        QTest::newRow("port 0") << int(Dlg::kPort) << "0" << port;
        QTest::newRow("port 65536") << int(Dlg::kPort) << "65536" << port;
        QTest::newRow("port not a number") << int(Dlg::kPort) << "18x3" << port;
        QTest::newRow("port empty") << int(Dlg::kPort) << "" << port;
        QTest::newRow("keep alive 4") << int(Dlg::kKeepAlive) << "4" << keepAlive;
        QTest::newRow("keep alive 3601") << int(Dlg::kKeepAlive) << "3601" << keepAlive;
        QTest::newRow("prefix with #") << int(Dlg::kTopicPrefix) << "plant/#" << prefix;
        QTest::newRow("prefix with +") << int(Dlg::kTopicPrefix) << "plant/+/x" << prefix;
        QTest::newRow("prefix from the root") << int(Dlg::kTopicPrefix) << "/plant" << prefix;
        QTest::newRow("prefix with an empty level") << int(Dlg::kTopicPrefix) << "a//b" << prefix;
        // Two blanks count as no host. The row relies on Stored() having publishing switched on,
        // as an empty host is refused only then.
        QTest::newRow("no host while enabled") << int(Dlg::kHost) << "  " << host;
        QTest::newRow("port 65535: fine") << int(Dlg::kPort) << "65535"
                                          << "";
        // The lower limit itself is allowed, and blanks around a number do not make it invalid.
        QTest::newRow("keep alive 5: fine") << int(Dlg::kKeepAlive) << " 5 "
                                            << "";
        QTest::newRow("keep alive 3600: fine") << int(Dlg::kKeepAlive) << "3600"
                                               << "";
    }
    void badValuesAreRefusedWithAMessage() {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        SettingsFile file;
        QVERIFY(file.settings.SaveMqttSettings(Stored()));
        // Taken after the save, so any later write, even of a single field, shows up as a
        // difference.
        const std::string before = file.FileText();
        Dlg dialog(file.settings);
        // Shown first because isVisible() below would be false for a dialog that was never opened,
        // whether or not accept() refused the value.
        dialog.show();
        Type(&dialog, field, text);
        dialog.accept();
        if (message.isEmpty()) {
            QVERIFY(Prompts().messages.empty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // Accepting is not enough: the typed value differs from the stored one, so the file
            // must have changed as well.
            QVERIFY(file.FileText() != before);
            return;
        }
        QCOMPARE(Prompts().messages.size(), size_t(1));
        QCOMPARE(Prompts().messages[0].text, message);
        QCOMPARE(Prompts().messages[0].icon, MessageIcon::Error);
        QVERIFY(dialog.isVisible());
        QCOMPARE(file.FileText(), before);
        // The settings in memory must be as untouched as the file; a refusal may not leave them
        // half updated.
        QCOMPARE(file.settings.Mqtt(), Stored());
    }

    // No host is fine while publishing is off.
    void noHostIsFineWhilePublishingIsOff() {
        SettingsFile file;
        Dlg dialog(file.settings);
        FindControl<QCheckBox>(&dialog, Dlg::kEnabled)->setChecked(false);
        Type(&dialog, Dlg::kHost, "");
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(Prompts().messages.empty());
    }

    void theCaFileIsChosenFromAFileDialog() {
        SettingsFile file;
        Dlg dialog(file.settings);
        // One answer per click, in order: first a chosen path, then an empty one that stands for a
        // cancelled dialog and must leave the field alone.
        Prompts().openFileAnswers = {"/etc/ssl/plant-ca.pem", ""};
        FindControl<QPushButton>(&dialog, Dlg::kCaFileBrowse)->click();
        QCOMPARE(Edit(&dialog, Dlg::kCaFile)->text(), QString("/etc/ssl/plant-ca.pem"));
        FindControl<QPushButton>(&dialog, Dlg::kCaFileBrowse)->click();  // cancelled
        QCOMPARE(Edit(&dialog, Dlg::kCaFile)->text(), QString("/etc/ssl/plant-ca.pem"));
        QCOMPARE(Prompts().openFileQuestions.size(), size_t(2));
        // The second dialog opens at the file already chosen, so the field's present text is what
        // it starts from.
        QCOMPARE(Prompts().openFileQuestions[1].start, QString("/etc/ssl/plant-ca.pem"));
    }

    // "Проверить" against a port nobody listens on says there is no broker there.
    void checkAgainstAClosedPortSaysNoBroker() {
        SettingsFile file;
        Dlg dialog(file.settings);
        dialog.show();
        // Nothing is saved before the click: the host and port to be checked stand only in the
        // fields.
        Type(&dialog, Dlg::kHost, "127.0.0.1");
        Type(&dialog, Dlg::kPort, QString::number(ClosedPort()));
        // Connected before the click, so the signal cannot slip by unseen.
        QSignalSpy finished(&dialog, &Dlg::CheckFinished);
        FindControl<QPushButton>(&dialog, Dlg::kCheck)->click();
        // wait() runs the event loop, which lets the answer from the other thread reach the
        // dialog, and returns false if no signal comes within 15 s.
        QVERIFY(finished.wait(15000));
        const QString words =
            QString::fromStdString(BrokerResultText({BrokerOutcome::kNoBroker, {}}));
        QCOMPARE(finished.at(0).at(0).toString(), words);
        QCOMPARE(CheckText(&dialog), words);
        QVERIFY(FindControl<QPushButton>(&dialog, Dlg::kCheck)->isEnabled());
        QVERIFY(!dialog.IsChecking());
    }

    // A broker that never answers: the check takes its whole time on its own thread while the
    // dialog goes on living, the button greyed and "Проверка…" shown.
    void aCheckNeverHoldsTheWindowThread() {
        QTcpServer silent;  // takes connections (the system does) and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        SettingsFile file;
        Dlg dialog(file.settings);
        dialog.show();
        Type(&dialog, Dlg::kHost, "127.0.0.1");
        Type(&dialog, Dlg::kPort, QString::number(silent.serverPort()));
        QSignalSpy finished(&dialog, &Dlg::CheckFinished);
        int ticks = 0;
        // The timer fires only while the window thread runs its event loop, so the number of ticks
        // measures how free that thread was during the check.
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        QPushButton* check = FindControl<QPushButton>(&dialog, Dlg::kCheck);
        check->click();
        // Looked at straight after click(), before any event is handled: the busy state has to be
        // set within the click itself, or a quick second click could start another check.
        QVERIFY(dialog.IsChecking());
        QVERIFY(!check->isEnabled());
        QCOMPARE(CheckText(&dialog), QStringLiteral("Проверка…"));
        check->click();  // greyed: no second check
        // The check's own time limit plus 10 s to spare for a slow machine.
        QVERIFY(finished.wait(int(Dlg::kCheckTimeoutMs) + 10000));
        QCOMPARE(finished.count(), 1);
        // Some 250 ticks in 5 s; a window thread held by the check would see one or none.
        QVERIFY2(ticks > 50, qPrintable(QString::number(ticks)));
        // A broker that stays silent is reported with the same words as a port nobody listens on.
        QCOMPARE(finished.at(0).at(0).toString(),
                 QString::fromStdString(BrokerResultText({BrokerOutcome::kNoBroker, {}})));
        QVERIFY(check->isEnabled());
    }

    // The dialog closed and gone while its check runs: the check ends in the pool and its
    // answer goes nowhere.
    void closingDuringACheckIsSafe() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        SettingsFile file;
        // On the heap so that the test can destroy it at a chosen moment, in the middle of the
        // check.
        auto dialog = std::make_unique<Dlg>(file.settings);
        dialog->show();
        Type(dialog.get(), Dlg::kHost, "127.0.0.1");
        Type(dialog.get(), Dlg::kPort, QString::number(silent.serverPort()));
        FindControl<QPushButton>(dialog.get(), Dlg::kCheck)->click();
        QVERIFY(dialog->IsChecking());
        // reject() only closes the dialog; the reset() after it destroys the object while the
        // check is still waiting on the silent server.
        dialog->reject();
        dialog.reset();
        // This blocks the window thread without running its events, so an answer posted meanwhile
        // is still queued when it returns. The two calls below then let such events through, with
        // the dialog already gone.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(int(Dlg::kCheckTimeoutMs) + 10000));
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QVERIFY(Prompts().messages.empty());
        // Neither the check nor the closing may save: the file was never written in this test, so
        // it must not exist.
        QVERIFY(!std::filesystem::exists(file.settings.filePath));
    }

    // A change that touches publishing restarts the station after telling the operator; one
    // made while publishing stays off does not; no change, nothing.
    void aChangeToPublishingRestartsTheStation_data() {
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("outcome");
        // Rows with "broker.plant" leave the host as Stored() has it, so only the switch can make
        // a difference there; "other" is a changed host.
        QTest::newRow("on, host changed") << true << true << "other" << int(Dlg::Outcome::kRestart);
        QTest::newRow("switched on")
            << false << true << "broker.plant" << int(Dlg::Outcome::kRestart);
        QTest::newRow("switched off")
            << true << false << "broker.plant" << int(Dlg::Outcome::kRestart);
        // The change is still written, as the reload at the end of the test shows, but no message
        // is given.
        QTest::newRow("off, host changed")
            << false << false << "other" << int(Dlg::Outcome::kSaved);
        QTest::newRow("nothing changed")
            << true << true << "broker.plant" << int(Dlg::Outcome::kUnchanged);
    }
    void aChangeToPublishingRestartsTheStation() {
        QFETCH(bool, enabledBefore);
        QFETCH(bool, enabledAfter);
        QFETCH(QString, host);
        QFETCH(int, outcome);
        SettingsFile file;
        MqttSettings values = Stored();
        values.mqttEnabled = enabledBefore ? 1 : 0;
        QVERIFY(file.settings.SaveMqttSettings(values));
        // Set up before Run, which does not return until its modal dialog is closed; the callback
        // fills in that dialog and accepts it.
        test::WhenModal<Dlg>([&](Dlg* dialog) {
            FindControl<QCheckBox>(dialog, Dlg::kEnabled)->setChecked(enabledAfter);
            Type(dialog, Dlg::kHost, host);
            dialog->accept();
            return true;
        });
        QCOMPARE(int(Dlg::Run(file.settings, nullptr)), outcome);
        // Only a restart is announced, with exactly one message; a plain save and an unchanged
        // dialog stay silent.
        const bool told = outcome == int(Dlg::Outcome::kRestart);
        QCOMPARE(Prompts().messages.size(), size_t(told ? 1 : 0));
        if (told) {
            QCOMPARE(Prompts().messages[0].text, QString::fromUtf8(Dlg::kRestartText));
        }
        // Holds in every row: a changed host has reached the file, and an unchanged one is still
        // there.
        QCOMPARE(file.Reloaded().mqttHost, host.toStdString());
    }
};

}  // namespace tavrin

// Creates the application object that the widgets and the event loop need, then runs the tests.
// The moc include after it is required because a class with Q_OBJECT is defined in a source file
// and not in a header.
QTEST_MAIN(tavrin::MqttSettingsTest)
#include "mqtt_settings_test.moc"
