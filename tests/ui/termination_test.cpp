// The station's program closes in order on SIGTERM and SIGINT: exit code 0 and the
// single-instance lock released, as after "Закрыть".
#include <signal.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>

#include "support/temp_dir.h"
#include "ui/platform/single_instance.h"

namespace tavrin {

class TerminationTest : public QObject {
    Q_OBJECT
private slots:
    void ClosesInOrderOnSignal_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void ClosesInOrderOnSignal() {
        QFETCH(int, signalNumber);
        test::TempDir dir;
        // A copy of the program in a directory of its own, so its settings file is ours.
        const std::filesystem::path program = dir / "TavrinMonitor";
        std::filesystem::copy_file(TAVRIN_MONITOR_PROGRAM, program);
        const std::filesystem::path runtime = dir / "run";
        std::filesystem::create_directory(runtime);
        ::chmod(runtime.c_str(), 0700);
        const QString lock = QString::fromStdString((runtime / SingleInstance::kLockName).string());
        const QString activation =
            QString::fromStdString((runtime / SingleInstance::kActivationName).string());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        environment.insert("HOME", QString::fromStdString(dir.Path().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
        QProcess station;
        station.setProcessEnvironment(environment);
        station.setProcessChannelMode(QProcess::ForwardedChannels);
        station.start(QString::fromStdString(program.string()), {});
        QVERIFY(station.waitForStarted());
        // The activation socket comes last in start-up: the station is up.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(activation), 30000);
        QVERIFY(QFile::exists(lock));

        QCOMPARE(::kill(static_cast<pid_t>(station.processId()), signalNumber), 0);
        QVERIFY(station.waitForFinished(30000));
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), 0);
        QVERIFY(!QFile::exists(lock));
    }
};

}  // namespace tavrin

QTEST_GUILESS_MAIN(tavrin::TerminationTest)
#include "termination_test.moc"
