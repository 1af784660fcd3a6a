/*
 * Gives a test a temporary folder and, through LogCapture, a log file of its own to search. Both
 * work by lifetime: the constructor sets up and the destructor cleans up. LogCapture reads the
 * file again on each query, so an answer reflects the file as it stands at that call.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/foundation/Log.h"

namespace VO50::test {

// A fresh folder under the system temp folder, removed with its contents.
class TestFolder {
public:
    TestFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvfound-XXXXXX").string();
        // If no folder could be made, mPath stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data())) mPath = pattern;
    }
    ~TestFolder() {
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    // A copy would delete the same folder a second time, or while the other object still uses it.
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sends the log to a folder of its own for the life of the object.
class LogCapture {
public:
    LogCapture() { SetLogFolder(mFolder.Path().c_str()); }
    // This body runs before mFolder is destroyed, so the log is turned away before its folder
    // goes.
    ~LogCapture() { SetLogFolder(nullptr); }
    std::string Text() const { return ReadFileBytes(mFolder / "logfile.txt"); }
    bool Has(const std::string& needle) const { return Text().find(needle) != std::string::npos; }
    int Count(const std::string& needle) const {
        const std::string text = Text();
        int n = 0;
        // Stepping by one counts overlapping matches: "aa" is found twice in "aaa".
        for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
        return n;
    }

private:
    TestFolder mFolder;
};

}  // namespace VO50::test
