#pragma once

// A test whose log file is fresh, in a folder of its own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/foundation/Log.h"

namespace VO50::test {

class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvlogXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
        SetLogFolder(mDir.c_str());
    }
    void TearDown() override {
        SetLogFolder(nullptr);
        std::filesystem::remove_all(mDir);
    }
    std::filesystem::path LogFile() const { return mDir / "logfile.txt"; }

    std::filesystem::path mDir;
};

}  // namespace VO50::test
