#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "tests/core/sound/support/SoundFixtures.h"

namespace VO50::soundtest {

// A temporary log folder and memory files that live as long as the object.
class SoundFiles {
public:
    SoundFiles() {
        char pattern[] = "/tmp/zv_sound_XXXXXX";
        mFolder = mkdtemp(pattern);
        SetLogFolder(mFolder.c_str());
    }
    ~SoundFiles() {
        for (const std::string& name : mNames) RegisterMemoryFile(str(name.c_str()), nullptr, 0);
        SetLogFolder(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(mFolder, ec);
    }
    SoundFiles(const SoundFiles&) = delete;
    SoundFiles& operator=(const SoundFiles&) = delete;

    // Registers bytes under name (an engine file name) and answers the name.
    str Add(const std::string& name, Bytes bytes) {
        mBlocks.push_back(std::move(bytes));
        static const uint8_t kEmpty = 0;
        const Bytes& b = mBlocks.back();
        RegisterMemoryFile(str(name.c_str()), b.empty() ? &kEmpty : b.data(), b.size());
        mNames.push_back(name);
        return str(name.c_str());
    }

    std::string Log() const {
        std::ifstream in(mFolder + "/logfile.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string mFolder;
    std::vector<std::string> mNames;
    std::list<Bytes> mBlocks;  // stable addresses
};

}  // namespace VO50::soundtest
