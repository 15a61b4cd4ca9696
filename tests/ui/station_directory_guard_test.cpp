// The desktop station and tavrin-stationd on one station directory: the desktop refuses to
// start beside a running tavrin-stationd, and says why.
#include "ui/platform/station_directory_guard.h"

#include <QProcess>
#include <QTest>
#include <fstream>

#include "platform/station_directory_lock.h"
#include "platform/station_paths.h"
#include "support/recording_prompts.h"
#include "support/temp_dir.h"

namespace tavrin {

class StationDirectoryGuardTest : public QObject {
    Q_OBJECT

private slots:
    void theDesktopRefusesADirectoryTavrinStationdWorksWith() {
        test::TempDir dir;
        // A complete connection to a port where nothing answers: the service runs, polls
        // in vain and holds the directory.
        std::ofstream(StationSettingsFileIn(dir.Path())) << "[ConnectionSettings]\nTcp=1\n"
                                                            "Count=1\nId_0=1\nIp_0=2130706433\n"
                                                            "Port_0=1\n";
        QProcess service;
        service.setProcessChannelMode(QProcess::MergedChannels);
        service.start(QStringLiteral(TAVRIN_STATIOND_PROGRAM),
                      {QStringLiteral("--station-dir"), QString::fromStdString(dir.Path())});
        QVERIFY(service.waitForStarted());
        QByteArray log;
        while (!log.contains("started:") && service.waitForReadyRead(5000)) {
            log += service.readAll();
        }
        QVERIFY2(log.contains("started:"), log.constData());

        test::ScopedRecordingPrompts recording;
        StationDirectoryLock lock;
        QVERIFY(!TakeStationDirectory(lock, dir.Path()));
        QVERIFY(!lock.Held());
        QCOMPARE(recording.prompts.messages.size(), size_t{1});
        const QString text = recording.prompts.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral(
                     "Станция уже работает с этим каталогом (служба tavrin-stationd")),
                 qPrintable(text));
        QVERIFY(text.contains(QString::fromStdString(dir.Path())));

        // Once the service has stopped the desktop takes the directory without a word.
        service.terminate();
        QVERIFY(service.waitForFinished(5000));
        QCOMPARE(service.exitCode(), 0);
        QVERIFY(TakeStationDirectory(lock, dir.Path()));
        QVERIFY(lock.Held());
        QCOMPARE(recording.prompts.messages.size(), size_t{1});
    }
};

}  // namespace tavrin

QTEST_MAIN(tavrin::StationDirectoryGuardTest)
#include "station_directory_guard_test.moc"
