// How the station's model opens publishing from what its settings file says.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "station/station_model.h"
#include "support/recording_poster.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

class StationPublishingTest : public testing::Test {
protected:
    // A station in a directory of its own whose settings file has `mqtt` in its section of
    // a broker.
    std::unique_ptr<StationModel> Station(const std::string& mqtt) {
        const std::filesystem::path file = dir_ / "TavrinMonitorSettings.ini";
        test::WriteFile(file, "[MqttSettings]\r\nHost=127.0.0.1\r\n" + mqtt);
        auto model = std::make_unique<StationModel>(poster_, SystemClock::Instance(), dir_.Path());
        model->settings.LoadSettingsFrom(file);
        return model;
    }

    test::TempDir dir_;
    test::RecordingPoster poster_;
};

// A value no broker can take turns publishing off, and the status line says which, as the
// file wrote it: never a default in its place (a default prefix is the host's, which another
// station on the host publishes under too).
TEST_F(StationPublishingTest, AnUnusableValueFromTheFileTurnsPublishingOffWithANotice) {
    const std::pair<std::string, std::string> cases[] = {
        {"TopicPrefix=plant/#", "Публикация отключена: недопустимый префикс темы 'plant/#'"},
        {"TopicPrefix=$SYS/plant", "Публикация отключена: недопустимый префикс темы '$SYS/plant'"},
        {"TopicPrefix=завод//котельная",
         "Публикация отключена: недопустимый префикс темы 'завод//котельная'"},
        {"Port=70000", "Публикация отключена: недопустимый порт брокера '70000'"},
        {"Port=0", "Публикация отключена: недопустимый порт брокера '0'"},
        {"Port=broker", "Публикация отключена: недопустимый порт брокера 'broker'"},
        {"KeepAlive=0", "Публикация отключена: недопустимый интервал keep-alive '0'"},
        {"KeepAlive=70000", "Публикация отключена: недопустимый интервал keep-alive '70000'"},
        {"KeepAlive=often", "Публикация отключена: недопустимый интервал keep-alive 'often'"},
    };
    for (const auto& [line, notice] : cases) {
        auto station = Station("Enabled=1\r\n" + line + "\r\n");
        EXPECT_FALSE(station->OpenPublishing()) << line;
        EXPECT_EQ(station->publisher, nullptr) << line;
        EXPECT_EQ(station->notices.Latest(), notice) << line;
        ASSERT_EQ(station->notices.Current().size(), 1u) << line;
        EXPECT_EQ(station->notices.Current()[0].source, StationModel::kPublishingNotice);
    }
}

TEST_F(StationPublishingTest, UsableSettingsOpenPublishingWithoutANotice) {
    // Nothing listens on port 1: the publisher tries in the background and says so itself.
    for (const std::string mqtt :
         {"Enabled=1\r\nTopicPrefix=plant/boiler\r\nPort=1\r\nKeepAlive=5\r\n",
          "Enabled=1\r\nTopicPrefix=\r\nPort=1\r\nKeepAlive=\r\n"}) {
        auto station = Station(mqtt);
        EXPECT_TRUE(station->OpenPublishing()) << mqtt;
        ASSERT_NE(station->publisher, nullptr) << mqtt;
        EXPECT_EQ(station->notices.Latest(), "") << mqtt;
    }
}

TEST_F(StationPublishingTest, PublishingOffInTheFileIsNoFault) {
    auto station = Station("Enabled=0\r\nTopicPrefix=plant/#\r\n");
    EXPECT_FALSE(station->OpenPublishing());
    EXPECT_EQ(station->notices.Latest(), "");
}

}  // namespace
}  // namespace tavrin
