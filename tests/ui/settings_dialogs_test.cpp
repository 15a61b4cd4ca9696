// "Общие настройки" and "Настройки записи": what they show, what OK writes, and the restart
// that recording changes need.
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "config/settings.h"
#include "support/recording_prompts.h"
#include "support/temp_dir.h"
#include "ui/dialogs/common_settings_dlg.h"
#include "ui/dialogs/journaling_settings_dlg.h"
#include "ui/platform/control_id.h"

namespace tavrin {
namespace {

// Drives the two settings dialogs through their numbered controls and checks three things: what
// they show, what they leave in the Settings object, and what reaches its file. A test sets the
// fields first, builds a dialog on them, presses controls, then presses 1 (accepts) or 2
// (rejects). Stored values are compared twice, in memory and in a copy read back from the file,
// while a missing file proves that nothing was saved. For recording settings the path goes on
// through restartRequired to NotifyRestartIfNeeded, whose message is collected by
// ScopedRecordingPrompts.
constexpr int kAsk = 1010, kExit = 1011, kTray = 1012;

// Settings backed by a file in a fresh directory, so a test sees exactly what was written.
struct SettingsFile {
    // Declared before settings, so the directory exists when the constructor builds the path and
    // outlives the settings that point into it.
    test::TempDir dir;
    Settings settings;

    SettingsFile() { settings.filePath = dir / "TavrinMonitorSettings.ini"; }
    // The constructor only names the file, so its existence means that a dialog has saved.
    bool Written() const { return std::filesystem::exists(settings.filePath); }
    // Reads into a new object on each call, so a value changed in memory but not written cannot
    // pass for a stored one.
    Settings Reloaded() const {
        Settings again;
        again.LoadSettingsFrom(settings.filePath);
        return again;
    }
};

// Works for push buttons, radio buttons and check boxes alike, through their common base. QVERIFY2
// returns from this helper, not from the calling test: a missing control is recorded as a failure
// and the test's next lines still run.
void Click(QWidget* dialog, int id) {
    QAbstractButton* button = FindControl<QAbstractButton>(dialog, id);
    QVERIFY2(button, qPrintable(QStringLiteral("no control %1").arg(id)));
    button->click();
}

// The id must belong to a button of the dialog, since the result is read without the check that
// Click makes.
bool Checked(QWidget* dialog, int id) {
    return FindControl<QAbstractButton>(dialog, id)->isChecked();
}

}  // namespace

class SettingsDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // askOnClose outranks exitOnClose: with ask 1 the same button is checked for exit 0 and exit
    // 1. With ask 0, exit chooses between kExit and kTray.
    void commonSettingsShowTheCloseBehaviour_data() {
        QTest::addColumn<int>("ask");
        QTest::addColumn<int>("exit");
        QTest::addColumn<int>("checked");
        QTest::newRow("ask, exit 0") << 1 << 0 << kAsk;
        QTest::newRow("ask, exit 1") << 1 << 1 << kAsk;
        QTest::newRow("exit") << 0 << 1 << kExit;
        QTest::newRow("tray") << 0 << 0 << kTray;
    }
    void commonSettingsShowTheCloseBehaviour() {
        QFETCH(int, ask);
        QFETCH(int, exit);
        QFETCH(int, checked);
        SettingsFile file;
        file.settings.askOnClose = ask;
        file.settings.exitOnClose = exit;
        file.settings.panelOnStartup = 1;
        file.settings.openOnAlarm = 0;
        CommonSettingsDlg dialog(file.settings);
        // Looks at the three buttons together, so a second checked one fails too: the row "exit"
        // expects false, true, false.
        for (int id : {kAsk, kExit, kTray}) {
            QCOMPARE(Checked(&dialog, id), id == checked);
        }
        QVERIFY(Checked(&dialog, 1059));
        QVERIFY(!Checked(&dialog, 1058));
        QVERIFY(!Checked(&dialog, 1018));
        // The test leaves soundOnAlarm alone, so this shows that sound is on by default.
        QVERIFY(Checked(&dialog, 1019));
    }

    // Choosing to ask changes askOnClose and leaves exitOnClose as it was, hence the two rows
    // ending in exit 0 and exit 1. The other two buttons set both fields: "ask -> tray" starts
    // from 1, 1 and must end at 0, 0.
    void commonSettingsOkStoresTheCloseBehaviour_data() {
        QTest::addColumn<int>("ask");
        QTest::addColumn<int>("exit");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("newAsk");
        QTest::addColumn<int>("newExit");
        QTest::newRow("tray -> ask keeps exit 0") << 0 << 0 << kAsk << 1 << 0;
        QTest::newRow("exit -> ask keeps exit 1") << 0 << 1 << kAsk << 1 << 1;
        QTest::newRow("ask -> exit") << 1 << 0 << kExit << 0 << 1;
        QTest::newRow("ask -> tray") << 1 << 1 << kTray << 0 << 0;
    }
    void commonSettingsOkStoresTheCloseBehaviour() {
        QFETCH(int, ask);
        QFETCH(int, exit);
        QFETCH(int, button);
        SettingsFile file;
        file.settings.askOnClose = ask;
        file.settings.exitOnClose = exit;
        CommonSettingsDlg dialog(file.settings);
        Click(&dialog, button);
        Click(&dialog, 1059);
        Click(&dialog, 1019);  // sound off
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Starts from the defaults and changes just the fields the clicks touch, so a dialog that
        // altered some other common setting would fail the comparison.
        CommonSettings expected;
        QFETCH(int, newAsk);
        QFETCH(int, newExit);
        expected.askOnClose = newAsk;
        expected.exitOnClose = newExit;
        expected.panelOnStartup = 1;
        expected.soundOnAlarm = 0;
        QCOMPARE(file.settings.Common(), expected);
        QCOMPARE(file.Reloaded().Common(), expected);
        QVERIFY(!file.settings.restartRequired);  // these act at once
    }

    void commonSettingsKeepTheJournalDaysAndTheTrendDeadBand() {
        SettingsFile file;
        file.settings.historyDays = 30;
        file.settings.trendDeadBand = 12;
        CommonSettingsDlg dialog(file.settings);
        // Found by type, without a name, so the test relies on the dialog having one spin box of
        // each kind. QSpinBox and QDoubleSpinBox are unrelated by inheritance, so neither search
        // can return the other's box.
        auto* days = dialog.findChild<QSpinBox*>();
        auto* deadBand = dialog.findChild<QDoubleSpinBox*>();
        QVERIFY(days != nullptr && deadBand != nullptr);
        QCOMPARE(days->value(), 30);
        // The stored 12 is shown as 1.2, and 0.3 typed below is stored as 3. QCOMPARE compares
        // doubles with a tolerance, so the division by ten need not be exact.
        QCOMPARE(deadBand->value(), 1.2);  // percent of the range; the file keeps tenths
        deadBand->setValue(0.3);
        // setValue clamps to the box's range, so reading 0 back also proves that 0 days is an
        // allowed entry.
        days->setValue(0);
        Click(&dialog, 1);
        QCOMPARE(file.Reloaded().trendDeadBand, 3);
        QCOMPARE(file.Reloaded().historyDays, 0);
    }

    void commonSettingsConfirmedUnchangedWriteNothing() {
        SettingsFile file;
        CommonSettingsDlg dialog(file.settings);
        Click(&dialog, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // OK with nothing changed still accepts the dialog, but must not create the file.
        QVERIFY(!file.Written());
    }

    void commonSettingsCancelledKeepEverything() {
        SettingsFile file;
        CommonSettingsDlg dialog(file.settings);
        Click(&dialog, kTray);
        Click(&dialog, 1018);
        // The clicks before this live in the controls alone; rejecting must leave the settings at
        // their defaults and the file unwritten.
        Click(&dialog, 2);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(file.settings.Common(), CommonSettings());
        QVERIFY(!file.Written());
    }

    // The switches are set alternately, off, on, off, on for 1064 to 1067, so two neighbouring
    // controls bound to each other's fields would show. The Cyrillic path checks that the stored
    // bytes are read as UTF-8.
    void recordingDialogShowsTheSettings() {
        SettingsFile file;
        file.settings.recordingPath = "/srv/записи/";
        file.settings.recordJournals = 1;
        file.settings.recordMeasurementJournals = 1;
        JournalingSettingsDlg dialog(file.settings);
        QCOMPARE(FindControl<QLineEdit>(&dialog, 1062)->text(), QStringLiteral("/srv/записи/"));
        QVERIFY(!Checked(&dialog, 1064));
        QVERIFY(Checked(&dialog, 1065));
        QVERIFY(!Checked(&dialog, 1066));
        QVERIFY(Checked(&dialog, 1067));
    }

    // Blanks around the path are cut before it is compared with the stored one, so "   /srv/rec/
    // " counts as unchanged.
    void recordingDialogConfirmedUnchangedWritesNothingAndNeedsNoRestart_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("as shown") << QStringLiteral("/srv/rec/");
        QTest::newRow("blanks around") << QStringLiteral("   /srv/rec/  ");
    }
    void recordingDialogConfirmedUnchangedWritesNothingAndNeedsNoRestart() {
        QFETCH(QString, typed);
        test::ScopedRecordingPrompts hook;
        SettingsFile file;
        file.settings.recordingPath = "/srv/rec/";
        file.settings.recordMeasurements = 1;
        JournalingSettingsDlg dialog(file.settings);
        FindControl<QLineEdit>(&dialog, 1062)->setText(typed);
        Click(&dialog, 1);
        QVERIFY(!file.Written());
        QVERIFY(!file.settings.restartRequired);
        // Without restartRequired the call returns false and puts up no message.
        QVERIFY(!JournalingSettingsDlg::NotifyRestartIfNeeded(file.settings, &dialog));
        QVERIFY(hook.prompts.messages.empty());
    }

    // Each row changes one thing from "/srv/rec/" with the switches off. Paths are compared with
    // case, so "/SRV/rec/" is a change, and an empty path is a value that can be stored.
    void aRecordingChangeIsWrittenAndEndsTheStationWithAMessage_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("toggled");  // 0: none
        QTest::addColumn<QString>("path");
        QTest::newRow("directory")
            << QStringLiteral("/data/rec/") << 0 << QStringLiteral("/data/rec/");
        QTest::newRow("directory, other case")
            << QStringLiteral("/SRV/rec/") << 0 << QStringLiteral("/SRV/rec/");
        QTest::newRow("directory cleared") << QString() << 0 << QString();
        for (int id : {1064, 1065, 1066, 1067}) {
            QTest::addRow("switch %d", id)
                << QStringLiteral("/srv/rec/") << id << QStringLiteral("/srv/rec/");
        }
    }
    void aRecordingChangeIsWrittenAndEndsTheStationWithAMessage() {
        QFETCH(QString, typed);
        QFETCH(int, toggled);
        QFETCH(QString, path);
        test::ScopedRecordingPrompts hook;
        SettingsFile file;
        file.settings.recordingPath = "/srv/rec/";
        JournalingSettingsDlg dialog(file.settings);
        FindControl<QLineEdit>(&dialog, 1062)->setText(typed);
        if (toggled) {
            Click(&dialog, toggled);
        }
        Click(&dialog, 1);

        // The comparisons give 0 or 1, and at most one of them is 1; in the directory rows toggled
        // is 0 and the four switches stay off.
        JournalingSettings expected;
        expected.recordingPath = path.toStdString();
        expected.recordMeasurements = toggled == 1064;
        expected.recordJournals = toggled == 1065;
        expected.recordThresholdJournals = toggled == 1066;
        expected.recordMeasurementJournals = toggled == 1067;
        QCOMPARE(file.settings.Journaling(), expected);
        QCOMPARE(file.Reloaded().Journaling(), expected);
        QVERIFY(file.settings.restartRequired);

        // OK stores the change and raises restartRequired; the message comes from this separate
        // call. True tells the caller that the restart was announced.
        QVERIFY(JournalingSettingsDlg::NotifyRestartIfNeeded(file.settings, &dialog));
        QCOMPARE(hook.prompts.messages.size(), size_t(1));
        const auto& message = hook.prompts.messages.front();
        QCOMPARE(message.caption, QStringLiteral("Внимание!"));
        QCOMPARE(message.text,
                 QStringLiteral("Изменены настройки журналирования. Для применения новых "
                                "настроек требуется перезапуск приложения. Приложение будет "
                                "закрыто."));
        QCOMPARE(message.icon, MessageIcon::Information);
        QCOMPARE(message.buttons, MessageButtons::Ok);
    }

    void aCancelledRecordingDialogChangesNothing() {
        test::ScopedRecordingPrompts hook;
        SettingsFile file;
        JournalingSettingsDlg dialog(file.settings);
        FindControl<QLineEdit>(&dialog, 1062)->setText(QStringLiteral("/tmp/"));
        Click(&dialog, 1066);
        Click(&dialog, 2);
        QVERIFY(!file.Written());
        QVERIFY(!JournalingSettingsDlg::NotifyRestartIfNeeded(file.settings, nullptr));
        QVERIFY(hook.prompts.messages.empty());
    }

    // The answer is trimmed and ends in one separator: "  /mnt/x " becomes "/mnt/x/", while
    // "/mnt/y/" gains nothing. An empty answer stands for a cancelled choice and leaves the old
    // path.
    void theFolderButtonPutsTheChosenFolderInTheEdit_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("/var/lib/записи")
                               << QStringLiteral("/var/lib/записи/");
        QTest::newRow("blanks") << QStringLiteral("  /mnt/x ") << QStringLiteral("/mnt/x/");
        QTest::newRow("separator kept") << QStringLiteral("/mnt/y/") << QStringLiteral("/mnt/y/");
        QTest::newRow("cancelled") << QString() << QStringLiteral("/old/");
    }
    void theFolderButtonPutsTheChosenFolderInTheEdit() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        test::ScopedRecordingPrompts hook;
        // Queued before the click, because the button asks for the folder while the click is being
        // handled.
        hook.prompts.folderAnswers.push_back(answer);
        SettingsFile file;
        file.settings.recordingPath = "/old/";
        file.settings.recordJournals = 1;
        JournalingSettingsDlg dialog(file.settings);
        Click(&dialog, 1063);
        QCOMPARE(hook.prompts.folderQuestions.size(), size_t(1));
        QCOMPARE(hook.prompts.folderQuestions[0].title,
                 QStringLiteral("Выбор директории сохранения"));
        QCOMPARE(hook.prompts.folderQuestions[0].start, QStringLiteral("/old/"));
        QCOMPARE(FindControl<QLineEdit>(&dialog, 1062)->text(), shown);
        QVERIFY(Checked(&dialog, 1065));  // the switches are left alone
    }

    void runShowsTheDialogAndThenTheRestartMessage() {
        test::ScopedRecordingPrompts hook;
        SettingsFile file;
        // Run blocks in the dialog's own event loop, so the clicks must be scheduled beforehand.
        // The zero timer fires once that loop runs, when the dialog is the active modal widget.
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            Click(dialog, 1064);
            Click(dialog, 1);
        });
        QVERIFY(JournalingSettingsDlg::Run(file.settings, nullptr));
        QCOMPARE(file.settings.recordMeasurements, 1);
        QCOMPARE(hook.prompts.messages.size(), size_t(1));
    }
};

}  // namespace tavrin

// Defines main(), so it stands outside the namespace and needs the qualified class name.
QTEST_MAIN(tavrin::SettingsDialogsTest)
#include "settings_dialogs_test.moc"
