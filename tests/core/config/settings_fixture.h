#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "support/temp_dir.h"

namespace tavrin {

// A settings file in a fresh directory, read with a key of the test's own.
class SettingsTest : public testing::Test {
protected:
    Settings Load(const std::string& bytes) {
        test::WriteFile(path_, bytes);
        return Reread();
    }
    Settings Reread(const std::string& keys = "keys") {
        Settings settings(PasswordProtector(dir_ / keys));
        settings.LoadSettingsFrom(path_);
        return settings;
    }

    test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "TavrinMonitorSettings.ini";
};

}  // namespace tavrin
