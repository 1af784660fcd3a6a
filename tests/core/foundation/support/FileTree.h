/*
 * Builds a temporary folder tree for a test and moves whole files in and out of it as raw bytes.
 * SetUp makes the folders, then clears the process-wide stores and points them at the tree;
 * TearDown undoes this before it deletes the folders. Put and Log give tests access through
 * WriteBytes and ReadBytes. Since the current folder and the stores belong to the process, such
 * tests cannot run side by side in one process.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/Settings.h"

namespace VO50::test {

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, so Log answers "" while there is no log
// file.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh program folder for one test: the current folder while the test
// runs, with "assets/", a user and a common folder and the log beside them.
// The process-wide name map, hidden set, folders and settings start empty.
class FileTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvfiles-XXXXXX").string();
        // mkdtemp writes the real name over the X characters, so it needs the string's own buffer.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
        std::filesystem::create_directories(root_ + "/assets");
        std::filesystem::create_directories(root_ + "/user");
        std::filesystem::create_directories(root_ + "/common");
        std::filesystem::create_directories(root_ + "/log");
        ClearSettings();
        ClearFileMap();
        ParseFileList(str("-*"), true);
        SetPreReleaseFileList(false);
        SetFileFolders(str(User().c_str()), str(Common().c_str()), str((root_ + "/desktop/").c_str()));
        SetLogFolder((root_ + "/log").c_str());
    }

    void TearDown() override {
        SetLogFolder(nullptr);
        ClearFileMap();
        ParseFileList(str("-*"), true);
        SetFileFolders(str(), str(), str());
        ClearSettings();
        // Step out of the tree before removing it; the error_code form below keeps a failed
        // removal from throwing.
        std::filesystem::current_path(oldCwd_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    const std::string& Root() const { return root_; }
    std::string User() const { return root_ + "/user"; }
    std::string Common() const { return root_ + "/common"; }
    // Writes a file below the program folder.
    void Put(const std::string& relative, const std::string& bytes) {
        // ASSERT_TRUE leaves just this helper: the calling test goes on after a failed write.
        ASSERT_TRUE(WriteBytes(root_ + "/" + relative, bytes)) << relative;
    }
    std::string Log() const { return ReadBytes(GetLogPath().CStr()); }

private:
    std::string root_;
    std::filesystem::path oldCwd_;
};

}  // namespace VO50::test
