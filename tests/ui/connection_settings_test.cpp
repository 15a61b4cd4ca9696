// "Настройка соединений" and its companions: what they show, every check with its message,
// what OK writes and the restart rule afterwards.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "support/connection_station.h"
#include "ui/dialogs/connection_dialog_parts.h"
#include "ui/dialogs/connection_restart_check.h"
#include "ui/dialogs/connection_settings_dlg.h"
#include "ui/dialogs/controller_connection_dlg.h"
#include "ui/dialogs/ipv4_edit.h"
#include "ui/dialogs/tcp_search_dlg.h"

namespace tavrin {

using namespace test;

// Drives the settings dialog, its entry editor and the TCP endpoint dialog through their control
// IDs. Checks that concern one dialog fill the fields and press button 1, then look for either one
// error message and an unchanged state or no message and the stored values. Nested modal dialogs
// are handled by a WhenModal callback registered before the click that opens them. Station
// supplies settings, an Engine and a directory, and its Written() and Reloaded() show what reached
// the settings file.
class ConnectionSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of each limit: addresses 0 and 1, 247 and 248, passwords of 8 and
    // 9 characters, ports 65535 and 65536. Others carry two errors at once to fix the order of the
    // checks: address, password, IP, port.
    void entryChecks_data() {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<uint>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");  // empty: accepted
        const QString badAddress = QStringLiteral(
            "Недопустимый адрес контроллера. Адрес должен быть в диапазоне от 1 до 247, "
            "исключая 64.");
        const QString badPassword = QStringLiteral(
            "Недопустимый пароль доступа. Длина пароля не должна превышать 8 символов.");
        const QString noIp = QStringLiteral("Не задан IP адрес.");
        const QString badPort = QStringLiteral("Недопустимый номер порта.");
        const uint ip = Ip(10, 0, 0, 7);
        QTest::newRow("address 0") << false << "0"
                                   << "" << 0u << "" << badAddress;
        QTest::newRow("address 1") << false << "1"
                                   << "" << 0u << "" << QString();
        // Inside the range from 1 to 247, yet refused: 64 is the one excluded address.
        QTest::newRow("address 64") << false << "64"
                                    << "" << 0u << "" << badAddress;
        QTest::newRow("address 247") << false << "247"
                                     << "" << 0u << "" << QString();
        QTest::newRow("address 248") << false << "248"
                                     << "" << 0u << "" << badAddress;
        QTest::newRow("address blank") << false << ""
                                       << "" << 0u << "" << badAddress;
        QTest::newRow("address text") << false << "x5"
                                      << "" << 0u << "" << badAddress;
        // Leading blanks and a plus sign are accepted, and the value is read as 12.
        QTest::newRow("address blanks, sign") << false << "  +12"
                                              << "" << 0u << "" << QString();
        QTest::newRow("password 8") << false << "5"
                                    << "12345678" << 0u << "" << QString();
        QTest::newRow("password 9") << false << "5"
                                    << "123456789" << 0u << "" << badPassword;
        // Eight characters, but 16 bytes in UTF-8: six Cyrillic letters of two bytes, a sign of
        // three and a digit of one. The limit therefore has to count characters, not bytes.
        QTest::newRow("password 8 Cyrillic") << false << "5"
                                             << "пароль№1" << 0u << "" << QString();
        QTest::newRow("password 9 Cyrillic") << false << "5"
                                             << "парольпар" << 0u << "" << badPassword;
        // Eleven characters as typed, eight once the blanks around them are removed, so trimming
        // must come before the length check.
        QTest::newRow("password 8 between blanks") << false << "5"
                                                   << "  12345678 " << 0u << "" << QString();
        // Both fields are wrong; only the address is reported.
        QTest::newRow("address before password") << false << "64"
                                                 << "123456789" << 0u << "" << badAddress;
        // A zero IP and an empty port are no error on a serial line.
        QTest::newRow("serial ignores the endpoint") << false << "5"
                                                     << "" << 0u << "" << QString();
        QTest::newRow("tcp without ip") << true << "5"
                                        << "" << 0u << "502" << noIp;
        QTest::newRow("tcp without port") << true << "5"
                                          << "" << ip << "" << badPort;
        QTest::newRow("tcp port 0") << true << "5"
                                    << "" << ip << "0" << badPort;
        QTest::newRow("tcp port 65536") << true << "5"
                                        << "" << ip << "65536" << badPort;
        QTest::newRow("tcp port 65535") << true << "5"
                                        << "" << ip << "65535" << QString();
        // The password is checked before the endpoint, so the missing IP is not mentioned.
        QTest::newRow("tcp password before ip") << true << "5"
                                                << "123456789" << 0u << "" << badPassword;
        // With both parts of the endpoint unusable, the IP is named first.
        QTest::newRow("tcp ip before port") << true << "5"
                                            << "" << 0u << "0" << noIp;
    }
    // Starts from an entry whose values differ from what is typed, so a field that was wrongly
    // kept or wrongly overwritten shows up in the comparison.
    void entryChecks() {
        QFETCH(bool, tcp);
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(uint, ip);
        QFETCH(QString, port);
        QFETCH(QString, message);
        test::ScopedRecordingPrompts hook;
        const ControllerConnection before = Entry(3, "old", "", Ip(1, 2, 3, 4), 600);
        ControllerConnectionDlg dialog(before, tcp);
        SetText(&dialog, 1020, address);
        // The blanks around the title must be gone from the stored entry.
        SetText(&dialog, 1021, QStringLiteral("  Котельная "));
        SetText(&dialog, 1022, password);
        Control<Ipv4Edit>(&dialog, 1071)->SetAddress(ip);
        SetText(&dialog, 1013, port);
        Control(&dialog, 1)->click();

        if (!message.isEmpty()) {
            ExpectOneMessage(hook.prompts, kError, message, MessageIcon::Error);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // The whole entry is compared: a refused OK must not have taken over the fields that
            // were valid, such as the title.
            QCOMPARE(dialog.Entry(), before);
            return;
        }
        QVERIFY(hook.prompts.messages.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The typed text goes through DecimalValue, so the row with blanks and a sign is compared
        // as 12.
        QCOMPARE(int(dialog.Entry().id), DecimalValue(address));
        QCOMPARE(dialog.Entry().title, std::string("Котельная"));
        QCOMPARE(QString::fromStdString(dialog.Entry().phrase), password.trimmed());
        // The endpoint is only taken in TCP mode.
        QCOMPARE(dialog.Entry().ip, tcp ? uint32_t(ip) : before.ip);
        QCOMPARE(int(dialog.Entry().port), tcp ? port.toInt() : int(before.port));
    }

    // Opens the same entry in both modes, as the endpoint fields behave differently: filled and
    // enabled for TCP, blank and disabled for serial.
    void entryDialogShowsTheEntryAndMasksThePassword() {
        const ControllerConnection entry = Entry(12, "Цех 2", "секрет", Ip(192, 168, 0, 40), 5020);
        ControllerConnectionDlg tcp(entry, true);
        QCOMPARE(Control<QLineEdit>(&tcp, 1020)->text(), QStringLiteral("12"));
        QCOMPARE(Control<QLineEdit>(&tcp, 1021)->text(), QStringLiteral("Цех 2"));
        QCOMPARE(Control<QLineEdit>(&tcp, 1022)->text(), QStringLiteral("секрет"));
        // The masking affects only the display; text() above still returns the real password.
        QCOMPARE(Control<QLineEdit>(&tcp, 1022)->echoMode(), QLineEdit::Password);
        QCOMPARE(Control<Ipv4Edit>(&tcp, 1071)->Address(), Ip(192, 168, 0, 40));
        QCOMPARE(Control<QLineEdit>(&tcp, 1013)->text(), QStringLiteral("5020"));
        QVERIFY(Control<Ipv4Edit>(&tcp, 1071)->isEnabled());

        ControllerConnectionDlg serial(entry, false);
        QVERIFY(!Control<Ipv4Edit>(&serial, 1071)->isEnabled());
        QVERIFY(!Control<QLineEdit>(&serial, 1013)->isEnabled());
        QVERIFY(!Control<QLabel>(&serial, 1069)->isEnabled());
        QVERIFY(Control<Ipv4Edit>(&serial, 1071)->IsBlank());
        QCOMPARE(Control<QLineEdit>(&serial, 1013)->text(), QString());

        // ID 0 marks an entry without an address yet, and the field stays empty instead of showing
        // 0.
        ControllerConnectionDlg fresh(Entry(0), false);  // a new entry shows no address
        QCOMPARE(Control<QLineEdit>(&fresh, 1020)->text(), QString());
    }

    void entryDialogIsSizedToItsFields() {
        ControllerConnectionDlg dialog(Entry(12), true);
        dialog.show();
        // Label heights and the dialog's width are settled only once the window is laid out and
        // shown, so the measurements wait for that.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The field captions keep to one line and the notes do not widen the dialog.
        const int line = dialog.fontMetrics().height();
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // Labels with word wrap are the longer notes, which may take several lines. The others
            // are captions and must stay below the height of two lines; with a line of 16 pixels
            // that means less than 32.
            if (!label->wordWrap()) {
                QVERIFY2(label->height() < 2 * line, qPrintable(label->text()));
            }
        }
        QVERIFY2(dialog.width() < 700, qPrintable(QString::number(dialog.width())));
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            QVERIFY(label->geometry().right() <= dialog.width());
        }
    }

    // Covers both directions, setting an address and typing one, because the four octet fields are
    // separate editors joined into one value.
    void ipv4FieldYieldsFourOctetsAndShowsNothingForZero() {
        Ipv4Edit edit;
        edit.SetAddress(Ip(192, 168, 0, 1));
        QCOMPARE(edit.Octet(0)->text(), QStringLiteral("192"));
        QCOMPARE(edit.Octet(2)->text(), QStringLiteral("0"));
        QCOMPARE(edit.Address(), Ip(192, 168, 0, 1));
        // Zero stands for "no address" and must clear all four fields; four zeros would look like
        // a real entry.
        edit.SetAddress(0);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(edit.Octet(i)->text(), QString());
        }
        QVERIFY(edit.IsBlank());
        // The characters arrive one by one: 2 and 25 are accepted, and the 6 is turned away
        // because 256 is above 255, so 25 remains.
        QTest::keyClicks(edit.Octet(0), QStringLiteral("256"));  // 256 is no octet
        QCOMPARE(edit.Octet(0)->text(), QStringLiteral("25"));
        QTest::keyClicks(edit.Octet(3), QStringLiteral("9"));
        // The two middle octets were never typed and count as 0, which gives 25.0.0.9.
        QCOMPARE(edit.Address(), Ip(25, 0, 0, 9));
    }

    // TcpSearchDlg: the endpoint of a search.
    void tcpSearchEndpointChecks_data() {
        QTest::addColumn<uint>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("no ip") << 0u << "502" << QStringLiteral("Не задан IP адрес.");
        QTest::newRow("port 0") << Ip(10, 1, 1, 1) << "0"
                                << QStringLiteral("Недопустимый номер порта.");
        // 70000 does not fit into 16 bits. Cut down to them it would become 4464, a usable port,
        // so the check has to come before the conversion.
        QTest::newRow("port 70000")
            << Ip(10, 1, 1, 1) << "70000" << QStringLiteral("Недопустимый номер порта.");
        // Blanks around the number are ignored; the dialog must return 1502.
        QTest::newRow("usable") << Ip(10, 1, 1, 1) << " 1502 " << QString();
    }
    void tcpSearchEndpointChecks() {
        QFETCH(uint, ip);
        QFETCH(QString, port);
        QFETCH(QString, message);
        test::ScopedRecordingPrompts hook;
        // Opened with an endpoint of its own, which has to be visible before the row's values
        // replace it.
        TcpSearchDlg dialog(Ip(10, 0, 0, 2), 502);
        QCOMPARE(Control<Ipv4Edit>(&dialog, 1071)->Address(), Ip(10, 0, 0, 2));
        QCOMPARE(Control<QLineEdit>(&dialog, 1013)->text(), QStringLiteral("502"));
        Control<Ipv4Edit>(&dialog, 1071)->SetAddress(ip);
        SetText(&dialog, 1013, port);
        Control(&dialog, 1)->click();
        if (!message.isEmpty()) {
            ExpectOneMessage(hook.prompts, kError, message, MessageIcon::Error);
            // A refused endpoint leaves the dialog unaccepted, so no search can start from it.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            return;
        }
        QVERIFY(hook.prompts.messages.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Ip(), uint32_t(ip));
        QCOMPARE(int(dialog.Port()), 1502);
    }

    // The main dialog.
    void opensWithTheSettingsByTheValueTables_data() {
        // The first three columns are stored values, the last three the positions at which the
        // combo boxes must open.
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("rateIndex");
        QTest::addColumn<int>("parityIndex");
        QTest::addColumn<int>("stopIndex");
        QTest::newRow("defaults") << 115200 << 0 << 2 << 3 << 0 << 1;
        // Parity values and positions do not run in step: odd is value 1 at position 2, even is
        // value 2 at position 1.
        QTest::newRow("19200 odd 1") << 19200 << 1 << 0 << 1 << 2 << 0;
        // Stop bits likewise: value 2 is at position 1, and value 0 at position 0.
        QTest::newRow("9600 even") << 9600 << 2 << 2 << 0 << 1 << 1;
        // None of these values has a place in the lists. Each box then falls back to its first
        // position and is not left without a selection.
        QTest::newRow("unknown values") << 4800 << 3 << 1 << 0 << 0 << 0;
    }
    void opensWithTheSettingsByTheValueTables() {
        QFETCH(int, rate);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        Station station;
        station.settings.rate = rate;
        station.settings.parity = parity;
        station.settings.stopBits = stopBits;
        // Stored in seconds but shown in whole minutes: 119 / 60 gives 1, the rest being dropped.
        station.settings.passwordTimeout = 119;
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        // QTEST compares with the named column of the current row, so these three columns need no
        // QFETCH.
        QTEST(Control<QComboBox>(&dialog, 1023)->currentIndex(), "rateIndex");
        QTEST(Control<QComboBox>(&dialog, 1025)->currentIndex(), "parityIndex");
        QTEST(Control<QComboBox>(&dialog, 1026)->currentIndex(), "stopIndex");
        // The station's settings were left in serial mode, which button 1067 stands for.
        QVERIFY(Control<QRadioButton>(&dialog, 1067)->isChecked());
        QCOMPARE(Control<QLineEdit>(&dialog, 1013)->text(), QString());  // port 0
        QCOMPARE(Control<QLineEdit>(&dialog, 1027)->text(), QStringLiteral("1"));
    }

    // The way back from position to stored value: position 2 becomes rate 38400, position 1
    // becomes parity 2 and position 0 becomes stop bits 0.
    void okStoresTheComboValues() {
        Station station;
        // OK refuses an empty list or a missing port, so the station needs a usable serial setup
        // before the combo values can be saved.
        station.UseSerial({Entry(1)});
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        Control<QComboBox>(&dialog, 1023)->setCurrentIndex(2);  // 38400
        Control<QComboBox>(&dialog, 1025)->setCurrentIndex(1);  // even
        Control<QComboBox>(&dialog, 1026)->setCurrentIndex(0);  // one stop bit
        Control(&dialog, 1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The values are taken from a reload, not from the settings object the dialog worked on,
        // so they must have been saved.
        const Settings saved = station.Reloaded();
        QCOMPARE(saved.rate, 38400);
        QCOMPARE(saved.parity, 2);
        QCOMPARE(saved.stopBits, 0);
        // A changed line applies only after a restart; CheckRestartAfterConnections reads this
        // flag later.
        QVERIFY(station.settings.restartRequired);
    }

    // Fixes the limits, COM 1 to 256 and a timeout above 0, and the order of the checks: port,
    // list, timeout.
    void okChecks_data() {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QString>("comPort");
        QTest::addColumn<bool>("withList");
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("message");
        const QString badCom = QStringLiteral("Номер COM-порта не задан или задан неверный!");
        const QString noList = QStringLiteral("Не задан список соединений с контроллерами!");
        const QString noTimeout = QStringLiteral("Не задан таймаут пароля доступа!");
        QTest::newRow("COM empty") << false << "" << true << "15" << badCom;
        QTest::newRow("COM 0") << false << "0" << true << "15" << badCom;
        QTest::newRow("COM 257") << false << "257" << true << "15" << badCom;
        QTest::newRow("COM 1") << false << "1" << true << "15" << QString();
        QTest::newRow("COM 256") << false << "256" << true << "15" << QString();
        // Port and list are both unusable; the port is reported.
        QTest::newRow("COM before list") << false << "0" << false << "15" << badCom;
        QTest::newRow("empty list") << false << "3" << false << "15" << noList;
        // An empty COM number is accepted in TCP mode, where no serial port is opened.
        QTest::newRow("tcp ignores COM") << true << "" << true << "15" << QString();
        QTest::newRow("tcp empty list") << true << "" << false << "15" << noList;
        QTest::newRow("timeout 0") << false << "3" << true << "0" << noTimeout;
        QTest::newRow("timeout empty") << false << "3" << true << "" << noTimeout;
        // A negative number counts as no timeout, the same as 0 or an empty field.
        QTest::newRow("timeout negative") << false << "3" << true << "-5" << noTimeout;
        // The list is checked before the timeout, so the empty timeout is not mentioned.
        QTest::newRow("list before timeout") << false << "3" << false << "" << noList;
    }
    void okChecks() {
        QFETCH(bool, tcp);
        QFETCH(QString, comPort);
        QFETCH(bool, withList);
        QFETCH(QString, timeout);
        QFETCH(QString, message);
        test::ScopedRecordingPrompts hook;
        Station station;
        station.settings.tcp = tcp ? 1 : 0;
        if (withList) {
            // The entry has an endpoint as well, so the same list passes the TCP checks and a
            // failure can only come from the field under test.
            station.settings.connections = {Entry(4, "", "", Ip(10, 0, 0, 4), 502)};
        }
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        SetText(&dialog, 1013, comPort);
        SetText(&dialog, 1027, timeout);
        Control(&dialog, 1)->click();
        if (!message.isEmpty()) {
            ExpectOneMessage(hook.prompts, kError, message, MessageIcon::Error);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // A refused OK must leave the settings file untouched, not partly updated.
            QVERIFY(!station.Written());
            return;
        }
        QVERIFY(hook.prompts.messages.empty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The accepted rows have 15 in the minutes field, which is stored as 15 * 60 = 900
        // seconds.
        QCOMPARE(station.Reloaded().passwordTimeout, 900);
        QCOMPARE(station.Reloaded().comPort, DecimalValue(comPort));
    }

    void tcpOkNamesTheFirstEntryLackingAnEndpoint_data() {
        // Columns give the IP of controller 5 and the port of controller 3; 0 means missing.
        QTest::addColumn<uint>("ip5");
        QTest::addColumn<int>("port3");
        QTest::addColumn<QString>("message");
        // Entry 3 lacks its port, entry 5 its address: the address check runs over the whole
        // list first.
        QTest::newRow("address first")
            << 0u << 0 << QStringLiteral("Для контроллера 5 не задан IP адрес соединения!");
        // Once controller 5 has its address, the second pass over the list reaches the port that
        // controller 3 lacks.
        QTest::newRow("then the port")
            << Ip(10, 0, 0, 5) << 0
            << QStringLiteral("Для контроллера 3 не задан IP порт соединения!");
        QTest::newRow("complete") << Ip(10, 0, 0, 5) << 502 << QString();
    }
    // With both parts missing, controller 5 is named although controller 3 stands earlier in the
    // list. A single pass checking both parts of each entry would name 3.
    void tcpOkNamesTheFirstEntryLackingAnEndpoint() {
        QFETCH(uint, ip5);
        QFETCH(int, port3);
        QFETCH(QString, message);
        test::ScopedRecordingPrompts hook;
        Station station;
        station.settings.tcp = 1;
        station.settings.connections = {Entry(3, "", "", Ip(10, 0, 0, 3), uint16_t(port3)),
                                        Entry(5, "", "", ip5, 502)};
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        // A valid timeout keeps that check from adding a message of its own.
        SetText(&dialog, 1027, QStringLiteral("15"));
        Control(&dialog, 1)->click();
        if (message.isEmpty()) {
            QVERIFY(hook.prompts.messages.empty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        } else {
            ExpectOneMessage(hook.prompts, kError, message, MessageIcon::Error);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
    }

    // Switches from serial to TCP, back, and to TCP again before OK, comparing columns, widths and
    // enabled controls on the way.
    void modeSwitchKeepsTheComNumberDisablesTheLineAndAddsTheEndpointColumn() {
        Station station;
        // The second entry is given no port; the TCP table below shows it with 502.
        station.UseSerial({Entry(9, "Насосная", "1234", Ip(10, 0, 0, 7), 5020),
                           Entry(17, "", "", Ip(10, 0, 0, 17))});
        station.settings.comPort = 3;
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        // The IDs cover the captions of the line settings as well as their fields. An ID is unique
        // only within its dialog: 1071 is the IP field of the entry editor but one of the line
        // controls here.
        const int lineControls[] = {1069, 1013, 1070, 1023, 1071, 1025, 1026};
        QCOMPARE(Headers(&dialog), (QStringList{"ID", "Название", "Пароль"}));
        QCOMPARE(Row(&dialog, 0), (QStringList{"9", "Насосная", "установлен"}));
        QCOMPARE(Row(&dialog, 1), (QStringList{"17", "", "не установлен"}));
        QCOMPARE(List(&dialog)->columnWidth(0), 40);
        QCOMPARE(List(&dialog)->columnWidth(1), 240);
        for (int id : lineControls) {
            QVERIFY(Control<QWidget>(&dialog, id)->isEnabled());
        }

        Control(&dialog, 1068)->click();
        // The endpoint column goes in at position 1 and pushes title and password one to the
        // right.
        QCOMPARE(Headers(&dialog), (QStringList{"ID", "IP/порт", "Название", "Пароль"}));
        QCOMPARE(Row(&dialog, 0), (QStringList{"9", "10.0.0.7:5020", "Насосная", "установлен"}));
        QCOMPARE(Row(&dialog, 1), (QStringList{"17", "10.0.0.17:502", "", "не установлен"}));
        QCOMPARE(List(&dialog)->columnWidth(1), 120);
        // The new column takes its room from the title, so the total is unchanged: 40 + 240 in
        // serial mode, 40 + 120 + 160 in TCP mode.
        QCOMPARE(List(&dialog)->columnWidth(2), 160);
        for (int id : lineControls) {
            QVERIFY2(!Control<QWidget>(&dialog, id)->isEnabled(), qPrintable(QString::number(id)));
        }
        // The number is disabled but not cleared, so that switching back does not lose it.
        QCOMPARE(Control<QLineEdit>(&dialog, 1013)->text(), QStringLiteral("3"));

        Control(&dialog, 1067)->click();  // and back
        QCOMPARE(Headers(&dialog), (QStringList{"ID", "Название", "Пароль"}));
        QVERIFY(Control<QWidget>(&dialog, 1013)->isEnabled());

        Control(&dialog, 1068)->click();
        Control(&dialog, 1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(station.Reloaded().tcp, 1);
        QCOMPARE(station.Reloaded().comPort, 3);  // kept in TCP mode
    }

    // Uses a directory of its own in place of the system's, holding a link to an existing file, a
    // dangling link and nothing for number 4.
    void showsWhichDeviceTheComNumberOpens() {
        Station station;
        test::WriteFile(station.dir / "ttyFAKE", "");
        std::filesystem::create_symlink(station.dir / "ttyFAKE", station.dir / "COM3");
        std::filesystem::create_symlink("/dev/nonexistent-tty", station.dir / "COM5");
        ConnectionSettingsDlg dialog(station.settings, station.engine, nullptr, station.dir.Path());
        auto* device = Control<QLabel>(&dialog, ConnectionSettingsDlg::kComDeviceLabelId);
        // The temporary directory may itself be reached through links. The expected path is
        // resolved completely, as the label shows the final target.
        const auto fake = std::filesystem::canonical(station.dir / "ttyFAKE").string();
        // With no link the number falls back to the system's serial name, which counts from zero:
        // COM4 is ttyS3. An empty or invalid number must clear the label.
        const struct {
            const char* typed;
            QString shown;
        } cases[] = {
            {"3", QStringLiteral("COM3 → ") + QString::fromStdString(fake)},
            {"4", QStringLiteral("COM4 → /dev/ttyS3")},
            {"5", QStringLiteral("COM5 → /dev/nonexistent-tty")},  // a dangling link
            {"", QString()},
            {"257", QString()},
        };
        // One dialog goes through all cases in turn, so a text left over from the case before
        // would be noticed.
        for (const auto& c : cases) {
            SetText(&dialog, 1013, QString::fromUtf8(c.typed));
            QCOMPARE(device->text(), c.shown);
        }
    }

    // A controller's address may appear only once, whether it comes in through adding or through
    // editing. All steps share one dialog, so each builds on the list the previous one left.
    void addEditAndDeleteKeepAddressesUnique() {
        test::ScopedRecordingPrompts hook;
        Station station;
        station.UseSerial({Entry(1, "Первый"), Entry(2, "Второй")});
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        auto* edit = Control(&dialog, 1017);
        auto* remove = Control(&dialog, 1016);
        // Editing and deleting act on the selected row and are disabled as long as there is none.
        QVERIFY(!edit->isEnabled() && !remove->isEnabled());
        List(&dialog)->selectRow(1);
        QVERIFY(edit->isEnabled() && remove->isEnabled());

        const QString duplicate =
            QStringLiteral("Контроллер с заданным адресом уже присутствует в списке соединений!");
        // Only prepares the next editor; the click that follows opens it. The inner lambda
        // captures by copy because it runs after typeEntry has returned and its parameters are
        // gone.
        auto typeEntry = [](const char* address, const char* title) {
            WhenModal<ControllerConnectionDlg>([=](ControllerConnectionDlg* entry) {
                SetText(entry, 1020, QString::fromUtf8(address));
                SetText(entry, 1021, QString::fromUtf8(title));
                Control(entry, 1)->click();
                return true;
            });
        };
        typeEntry("2", "Дубль");
        Control(&dialog, 1015)->click();
        ExpectOneMessage(hook.prompts, kError, duplicate, MessageIcon::Error);
        // The refused entry was accepted by its own dialog, yet the list must not have grown.
        QCOMPARE(Addresses(dialog.Connections()), (std::vector<uint8_t>{1, 2}));

        typeEntry("30", "Третий");
        Control(&dialog, 1015)->click();
        QCOMPARE(Addresses(dialog.Connections()), (std::vector<uint8_t>{1, 2, 30}));
        QCOMPARE(Row(&dialog, 2), (QStringList{"30", "Третий", "не установлен"}));
        QVERIFY(!edit->isEnabled());  // the refill clears the selection

        hook.prompts.messages.clear();
        // Selected again, since adding the entry refilled the table and cleared the selection.
        List(&dialog)->selectRow(0);
        typeEntry("30", "Переименован");  // another entry has 30: the old one stays
        edit->click();
        ExpectOneMessage(hook.prompts, kError, duplicate, MessageIcon::Error);
        QCOMPARE(dialog.Connections()[0], Entry(1, "Первый"));

        List(&dialog)->selectRow(0);
        // The search for duplicates has to leave out the edited entry, otherwise a title could not
        // be changed without a new address.
        typeEntry("1", "Котельная");  // its own address is fine
        edit->click();
        QCOMPARE(dialog.Connections()[0].title, std::string("Котельная"));

        // A double-click on an entry opens its editor too.
        typeEntry("1", "Котельная 1");
        // Mouse events need a laid-out, visible table; the steps before this used click() and
        // worked on a hidden dialog.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget* list = List(&dialog);
        // visualRect() gives viewport coordinates, which is why the mouse events below go to the
        // viewport and not to the table.
        const QRect cell = list->visualRect(list->model()->index(0, 1));
        // As a mouse does it: a click, then the second press that makes it double.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(dialog.Connections()[0].title, std::string("Котельная 1"));

        // Row 1 is controller 2, so 1 and 30 remain.
        List(&dialog)->selectRow(1);
        remove->click();
        QCOMPARE(Addresses(dialog.Connections()), (std::vector<uint8_t>{1, 30}));
        QCOMPARE(List(&dialog)->rowCount(), 2);
        QVERIFY(!remove->isEnabled());
        QVERIFY(!station.Written());  // nothing before OK
    }

    // Controllers behind one gateway share an endpoint, so a new entry starts with that of the
    // last one and needs only its address.
    void addInTcpModeStartsFromTheLastEndpoint() {
        Station station;
        station.settings.tcp = 1;
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        // Records the IP with which each editor opens, before anything is typed.
        std::vector<uint32_t> shownIps;
        // An IP of 0 means that the offered endpoint is left alone and only the address is
        // entered.
        auto typeEntry = [&shownIps](const char* address, uint32_t ip, const char* port) {
            // The text and number arguments are copied because the callback runs later; the vector
            // is captured by reference so that the test sees what was recorded.
            WhenModal<ControllerConnectionDlg>([=, &shownIps](ControllerConnectionDlg* entry) {
                shownIps.push_back(Control<Ipv4Edit>(entry, 1071)->Address());
                SetText(entry, 1020, QString::fromUtf8(address));
                if (ip != 0) {
                    Control<Ipv4Edit>(entry, 1071)->SetAddress(ip);
                    SetText(entry, 1013, QString::fromUtf8(port));
                }
                Control(entry, 1)->click();
                return true;
            });
        };
        typeEntry("7", Ip(10, 0, 0, 70), "1502");
        Control(&dialog, 1015)->click();
        typeEntry("8", 0, "");
        Control(&dialog, 1015)->click();
        // The first editor has no earlier entry to copy and opens with 0, the second with the
        // endpoint just added.
        QCOMPARE(shownIps, (std::vector<uint32_t>{0, Ip(10, 0, 0, 70)}));
        QCOMPARE(dialog.Connections()[1].ip, Ip(10, 0, 0, 70));
        QCOMPARE(int(dialog.Connections()[1].port), 1502);
    }

    // OK compares before it saves: without a change there is no write and no demand for a restart.
    // The Cyrillic title and password must therefore pass through the dialog unaltered.
    void okWithUnchangedValuesWritesNothing() {
        test::ScopedRecordingPrompts hook;
        Station station;
        // The missing IP is no obstacle, because the station is in serial mode.
        station.UseSerial({Entry(2, "Котельная", "пароль", 0, 502)});
        ConnectionSettingsDlg dialog(station.settings, station.engine);
        Control(&dialog, 1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(hook.prompts.messages.empty());
        QVERIFY(!station.Written());
        QVERIFY(!station.settings.restartRequired);
    }

    // Whether the list is complete decides first: without usable connections the restart flag
    // makes no difference to text or icon. Only with a complete list does the flag choose between
    // "changed" and "polling stopped".
    void restartRuleWhenPollingIsNotRunning_data() {
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("incomplete")
            << false << false
            << QStringLiteral(
                   "Для запуска приложения необходимо выполнить настройку соединений с "
                   "контроллерами! Запуск приложения отменен.")
            << int(MessageIcon::Error);
        QTest::newRow("incomplete, changed")
            << false << true
            << QStringLiteral(
                   "Для запуска приложения необходимо выполнить настройку соединений с "
                   "контроллерами! Запуск приложения отменен.")
            << int(MessageIcon::Error);
        QTest::newRow("changed")
            << true << true
            << QStringLiteral(
                   "Изменены настройки соединений с контроллерами. Для применения "
                   "новых настроек требуется перезапуск приложения. Приложение будет "
                   "закрыто.")
            << int(MessageIcon::Information);
        // Nothing was changed, but polling does not run, and only a restart brings it back.
        QTest::newRow("polling stopped")
            << true << false
            << QStringLiteral(
                   "Для возобновления опроса требуется перезапуск приложения. "
                   "Приложение будет закрыто.")
            << int(MessageIcon::Information);
    }
    void restartRuleWhenPollingIsNotRunning() {
        QFETCH(bool, complete);
        QFETCH(bool, restart);
        QFETCH(QString, text);
        QFETCH(int, icon);
        test::ScopedRecordingPrompts hook;
        Station station;
        // Without this the station has no connections, which is the incomplete case.
        if (complete) {
            station.UseSerial({Entry(1)});
        }
        station.settings.restartRequired = restart;
        // A complete list means the station can come back by itself to apply the change.
        QCOMPARE(CheckRestartAfterConnections(station.settings, station.engine, nullptr),
                 complete ? ConnectionsOutcome::RestartApplication
                          : ConnectionsOutcome::EndApplication);
        // The icon travelled through the table as an int and is turned back into its enum for the
        // comparison.
        ExpectOneMessage(hook.prompts, kAttention, text, MessageIcon(icon));
    }

    // Runs the whole sequence, dialog and restart check, through RunConnectionSettings, as opposed
    // to the separate steps tested above.
    void cancelAtFirstStartEndsTheApplication() {
        test::ScopedRecordingPrompts hook;
        Station station;  // no settings file: no usable connection
        // Loads from a path where no file exists, which gives the settings the state of a first
        // start.
        station.settings.LoadSettingsFrom(station.settings.filePath);
        // Registered first, because RunConnectionSettings creates the dialog itself and returns
        // only after it has ended.
        WhenModal<ConnectionSettingsDlg>([](ConnectionSettingsDlg* dialog) {
            Control(dialog, 2)->click();
            return true;
        });
        QCOMPARE(RunConnectionSettings(nullptr), ConnectionsOutcome::EndApplication);
        ExpectOneMessage(hook.prompts, kAttention,
                         QStringLiteral("Для запуска приложения необходимо выполнить настройку "
                                        "соединений с контроллерами! Запуск приложения отменен."),
                         MessageIcon::Error);
        // Cancelling must not leave a settings file behind, so the next start meets the same
        // situation.
        QVERIFY(!station.Written());
    }
};

}  // namespace tavrin

// The data rows of each test are run one after another within this single program, each with a
// newly built set of local objects.
QTEST_MAIN(tavrin::ConnectionSettingsTest)
#include "connection_settings_test.moc"
