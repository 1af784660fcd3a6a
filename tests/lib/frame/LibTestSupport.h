#pragma once

// Test support for the library: a log in a temporary folder, the platform
// over a settable clock, and the library's frame clock and tween manager.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/Log.h"
#include "core/render/TDrawSpec.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "tests/core/platform/TestPlatform.h"

namespace zvlib::test {

// The log lines without their time stamps.
class LogFolder {
public:
    LogFolder() {
        char pattern[] = "/tmp/zvlibXXXXXX";
        const char* made = mkdtemp(pattern);
        mDir = made ? made : "/tmp";
        VO50::SetLogFolder(mDir.c_str());
    }
    ~LogFolder() {
        VO50::SetLogFolder(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::ifstream in(mDir + "/logfile.txt");
        std::string line;
        while (std::getline(in, line)) {
            const size_t at = line.find(": ", 20);
            if (at != std::string::npos) out.push_back(line.substr(at + 2));
        }
        return out;
    }
    bool Has(const std::string& text) const {
        for (const std::string& l : Lines())
            if (l == text) return true;
        return false;
    }
    // Writes a file in the folder; returns its engine name.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(mDir + "/" + name, std::ios::binary) << text;
        return "::" + mDir + "/" + name;
    }
    const std::string& Dir() const { return mDir; }

private:
    std::string mDir;
};

// A 2D target over a spec of its own.
struct SpecTarget {
    VO50::TDrawSpec spec;
    std::unique_ptr<TM_Transform2D> transform = std::make_unique<TM_Transform2D>(&spec);
    TM_Transform2D* operator->() { return transform.get(); }
    TM_Transform2D* get() { return transform.get(); }
};

// DeltaTime and TransformManager, torn down in the reverse order. The clock
// starts at 1000 ms (a step start of 0 means "not started").
class TweenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DeltaTime::Create();
        TransformManager::Create();
        DeltaTime::Instance()->lastTime = 1000;
    }
    void TearDown() override {
        TransformManager::Destroy();
        DeltaTime::Destroy();
    }
    TransformManager& Manager() { return *TransformManager::Instance(); }
    uint32_t Now() const { return DeltaTime::Instance()->lastTime; }
    // One frame at now + ms.
    void Frame(uint32_t ms) {
        DeltaTime::Instance()->lastTime += ms;
        Manager().Update();
    }

    LogFolder log;
};

}  // namespace zvlib::test
