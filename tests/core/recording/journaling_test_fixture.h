/*
 * Gives recording tests an engine with a temporary directory, a clock they move by hand and a set
 * of file paths that is already open. Tests write through the engine and read the result back with
 * Rows.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp1251.h"
#include "recording/journaling_engine.h"
#include "recording_fixtures.h"
#include "support/temp_dir.h"

namespace tavrin::test {

// A journaling engine recording everything into a fresh directory at a fixed time.
class JournalingFixture : public ::testing::Test {
protected:
    // All four kinds are switched on before OpenFiles, because a kind that is off gets no new
    // path.
    JournalingFixture() {
        JournalingSettings settings;
        settings.recordingPath = directory_.Path().string();
        settings.recordMeasurements = 1;
        settings.recordJournals = 1;
        settings.recordThresholdJournals = 1;
        settings.recordMeasurementJournals = 1;
        engine_.Configure(settings);
        engine_.OpenFiles(kAddress, true, files_);
    }

    // The file's rows decoded to UTF-8; fails the test on a line end other than CR LF.
    static std::vector<std::string> Rows(const std::string& path) {
        // The line end checks run on the raw bytes, before decoding. An empty file gives no rows.
        const std::string bytes = ReadFile(path);
        std::vector<std::string> rows;
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos) {
                ADD_FAILURE() << "last row of " << path << " has no CR LF";
                break;
            }
            const std::string row = bytes.substr(start, end - start);
            EXPECT_EQ(row.find('\n'), std::string::npos) << "bare LF in " << path;
            EXPECT_EQ(row.find('\r'), std::string::npos) << "bare CR in " << path;
            rows.push_back(Cp1251ToUtf8(row));
            // Skips both bytes of CR LF.
            start = end + 2;
        }
        return rows;
    }

    static constexpr uint8_t kAddress = 1;

    TempDir directory_;
    // Must stay above engine_, which is built from it: members are initialized in declaration
    // order.
    FakeClock clock_{1000, kConnectTime};
    JournalingEngine engine_{clock_};
    JournalingFiles files_;
};

}  // namespace tavrin::test
