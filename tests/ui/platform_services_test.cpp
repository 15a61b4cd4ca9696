// The station's services from the desktop: one instance per session (lock and activation
// socket), keeping the machine awake, the notification area and the alarm sound.
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>
#include <memory>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

#include "support/temp_dir.h"
#include "ui/draw/station_art.h"
#include "ui/platform/application_setup.h"
#include "ui/platform/canberra_alarm_sound.h"
#include "ui/platform/keep_awake.h"
#include "ui/platform/single_instance.h"
#include "ui/platform/station_restart.h"
#include "ui/platform/tray_icon.h"

namespace tavrin {
namespace {

QString RuntimeDir(const test::TempDir& dir) {
    return QString::fromStdString(dir.Path().string());
}

// A process id that is not running.
qint64 DeadPid() {
    for (qint64 pid = 4'000'000; pid > 100'000; pid -= 7919) {
        if (!QFile::exists(QStringLiteral("/proc/%1").arg(pid))) {
            return pid;
        }
    }
    return 4'000'001;
}

// Sets an environment variable for a scope and puts the previous state back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), saved_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, saved_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_;
    QByteArray saved_;
};

}  // namespace

class PlatformServicesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No system bus here, whatever the machine has: keep-awake must just be skipped.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tavrin-test-bus");
    }

    void aSecondStartSignalsTheFirstAndIsToldToExit() {
        test::TempDir dir;
        SingleInstance first(RuntimeDir(dir));
        QVERIFY(first.TryBecomeFirst());
        QVERIFY(first.StartListening());
        QSignalSpy activations(&first, &SingleInstance::Activated);

        SingleInstance second(RuntimeDir(dir));
        QVERIFY(!second.TryBecomeFirst());
        QVERIFY(activations.wait(5000));
        QCOMPARE(activations.count(), 1);

        for (int i = 0; i < 3; ++i) {
            QVERIFY(!SingleInstance(RuntimeDir(dir)).TryBecomeFirst());
        }
        QTRY_COMPARE_WITH_TIMEOUT(activations.count(), 4, 5000);
    }

    void theLockIsFreeAgainWhenTheFirstInstanceEnds() {
        test::TempDir dir;
        auto first = std::make_unique<SingleInstance>(RuntimeDir(dir));
        QVERIFY(first->TryBecomeFirst());
        QVERIFY(first->StartListening());
        first.reset();
        SingleInstance next(RuntimeDir(dir));
        QVERIFY(next.TryBecomeFirst());
        QVERIFY(next.StartListening());
    }

    void leftoversOfACrashedStationDoNotBlockTheNextStart() {
        test::TempDir dir;
        SingleInstance probe(RuntimeDir(dir));
        QFile lock(probe.LockFilePath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QStringLiteral("%1\nTavrinMonitor\n%2\n")
                       .arg(DeadPid())
                       .arg(QSysInfo::machineHostName())
                       .toUtf8());
        lock.close();
        QFile socketFile(probe.ActivationSocketPath());
        QVERIFY(socketFile.open(QIODevice::WriteOnly));
        socketFile.close();

        SingleInstance first(RuntimeDir(dir));
        QVERIFY(first.TryBecomeFirst());
        QVERIFY(first.StartListening());
        QSignalSpy activations(&first, &SingleInstance::Activated);
        QVERIFY(!SingleInstance(RuntimeDir(dir)).TryBecomeFirst());
        QVERIFY(activations.wait(5000));
    }

    // A station that has run for hours holds an old lock file; its age alone must not let a
    // second station take over.
    void anOldLockOfALiveStationStillCounts() {
        test::TempDir dir;
        SingleInstance probe(RuntimeDir(dir));
        QFile lock(probe.LockFilePath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QStringLiteral("%1\n%2\n%3\n")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                       .toUtf8());
        QVERIFY(lock.flush());  // a later flush would stamp the file with the present time
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3 * 3600),
                                 QFileDevice::FileModificationTime));
        lock.close();
        QVERIFY(!SingleInstance(RuntimeDir(dir)).TryBecomeFirst());
    }

    void aSecondStartExitsEvenWhenTheFirstCannotBeReached() {
        test::TempDir dir;
        SingleInstance first(RuntimeDir(dir));
        QVERIFY(first.TryBecomeFirst());  // holds the lock but never listens
        QVERIFY(!SingleInstance(RuntimeDir(dir)).TryBecomeFirst());
    }

    void withoutAPlaceForTheLockTheStationStillStarts() {
        SingleInstance first(QStringLiteral("/nonexistent/tavrin-runtime"));
        QVERIFY(first.TryBecomeFirst());
        QVERIFY(!first.StartListening());
    }

    void theSessionRuntimeDirectoryIsTheDefault() {
        test::TempDir dir;
        ScopedEnv runtime("XDG_RUNTIME_DIR", RuntimeDir(dir).toUtf8());
        SingleInstance instance;
        QCOMPARE(QFileInfo(instance.LockFilePath()).absolutePath(),
                 QFileInfo(RuntimeDir(dir)).absoluteFilePath());
        QCOMPARE(QFileInfo(instance.LockFilePath()).fileName(),
                 QStringLiteral("TavrinMonitorDupProtectionMutex"));
        QCOMPARE(QFileInfo(instance.ActivationSocketPath()).fileName(),
                 QStringLiteral("TavrinMonitorActivationEvent"));
        QVERIFY(instance.TryBecomeFirst());
    }

    void keepAwakeIsSkippedWithoutASystemBus() {
        KeepAwake awake;
        QVERIFY(!awake.IsHeld());
    }

    // The offscreen desktop has no notification area: hiding to the tray must say it failed
    // so the caller minimises instead.
    void theTrayReportsWhenThereIsNoNotificationArea() {
        QVERIFY(!TrayIcon::IsAvailable());
        TrayIcon tray;
        QVERIFY(!tray.Show(StationIcon(), QStringLiteral("Tavrin Monitor")));
        QVERIFY(!tray.IsShown());
        tray.Hide();  // harmless when not shown
    }

    // Where the sound system refuses, the bell stands in, and the sound still counts as played so
    // the alarm timer does not retry it every tick.
    void theAlarmSoundAlwaysReportsASound() {
        ScopedEnv driver("CANBERRA_DRIVER", "tavrin-no-such-driver");  // a refusing system
        SoundOutputPlaces places;
        places.pulseServer = "unix:/nowhere";  // there is output, as far as the station sees
        CanberraAlarmSound sound(places);
        QVERIFY(sound.Play());
        QVERIFY(!sound.LastPlayedBySoundSystem());
        QVERIFY(sound.Play());
    }

    void aRestartTravelsOnTheCommandLine() {
        const StationRestart panel{true, 1, 4242};
        const StationRestart network{false, 2, 17};
        QCOMPARE(RestartFromArguments(QStringList{"TavrinMonitor"} + RestartArguments(panel)),
                 panel);
        QCOMPARE(RestartFromArguments(RestartArguments(network)), network);
        const QStringList notRestarts[] = {
            {},
            {"--face", "panel"},
            {"--restart-after"},
            {"--restart-after", "x"},
            {"--restart-after", "-3"},
        };
        for (const QStringList& arguments : notRestarts) {
            QVERIFY2(!RestartFromArguments(arguments), qPrintable(arguments.join(' ')));
        }
        // A view outside the frame's five falls back to the readings.
        QCOMPARE(RestartFromArguments({"--restart-after", "5", "--view", "9"})->view, 1);
    }

    void theNextStationWaitsForThePreviousToEnd() {
        QVERIFY(!WaitForProcessEnd(QCoreApplication::applicationPid(),
                                   std::chrono::milliseconds(50)));
        const pid_t previous = fork();
        QVERIFY(previous >= 0);
        if (previous == 0) {
            usleep(200000);
            _exit(0);
        }
        std::thread reaper([previous] { waitpid(previous, nullptr, 0); });  // as a launcher does
        QVERIFY(WaitForProcessEnd(previous, std::chrono::seconds(10)));
        reaper.join();
    }

    // Without any sound output the sound system is never asked; the bell rings instead.
    void soundOutputIsLookedForWhereSoundCanGo() {
        test::TempDir dir;
        const auto runtime = dir / "run";
        const auto devices = dir / "snd";
        QDir().mkpath(QString::fromStdString((runtime / "pulse").string()));
        QDir().mkpath(QString::fromStdString(devices.string()));
        test::WriteFile(devices / "controlC0", "");  // a card's mixer, nothing to play to
        SoundOutputPlaces none{runtime, "", devices};
        QVERIFY(!HasSoundOutput(none));
        CanberraAlarmSound silent(none);
        QVERIFY(silent.Play());
        QVERIFY(!silent.LastPlayedBySoundSystem());

        SoundOutputPlaces server = none;
        server.pulseServer = "tcp:10.0.0.1";
        QVERIFY(HasSoundOutput(server));
        SoundOutputPlaces byHand = none;
        byHand.configured = true;
        QVERIFY(HasSoundOutput(byHand));
        test::WriteFile(runtime / "pipewire-0", "");
        QVERIFY(HasSoundOutput(none));
        std::filesystem::remove(runtime / "pipewire-0");
        test::WriteFile(devices / "pcmC0D0p", "");
        QVERIFY(HasSoundOutput(none));
        SoundOutputPlaces missing{dir / "absent", "", dir / "absent-snd"};
        QVERIFY(!HasSoundOutput(missing));
    }

    // The station speaks Russian, so Qt's own dialogs (the folder chooser, the file dialog's
    // question before replacing a file) must too.
    void qtsOwnTextsAreRussianOnceTheApplicationIsPrepared() {
        const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(translations + QStringLiteral("/qtbase_ru.qm"))) {
            QSKIP("Qt's Russian translations (qt6-translations-l10n) are not installed");
        }
        PrepareApplication(*qApp);
        const QString lookIn = QCoreApplication::translate("QFileDialog", "Look in:");
        QVERIFY2(lookIn != QStringLiteral("Look in:"), qPrintable(lookIn));
        QVERIFY2(lookIn.contains(QRegularExpression(QStringLiteral("[А-Яа-я]"))),
                 qPrintable(lookIn));
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel") !=
                QStringLiteral("Cancel"));
        QCOMPARE(qApp->applicationName(), QStringLiteral("TavrinMonitor"));
        QVERIFY(!qApp->quitOnLastWindowClosed());
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::PlatformServicesTest)
#include "platform_services_test.moc"
