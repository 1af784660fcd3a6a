#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/foundation/Log.h"

namespace VO50::test {

// A fresh private folder under the temp folder, removed with its contents.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zvplat-XXXXXX").string();
        if (mkdtemp(pattern.data())) mPath = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sends the engine log to a folder of its own while it lives.
class LogCapture {
public:
    LogCapture() { SetLogFolder(mFolder.Path().c_str()); }
    ~LogCapture() { SetLogFolder(nullptr); }
    std::string Text() const { return ReadBytes(mFolder / "logfile.txt"); }
    bool Has(const std::string& needle) const { return Text().find(needle) != std::string::npos; }

private:
    TempFolder mFolder;
};

}  // namespace VO50::test
