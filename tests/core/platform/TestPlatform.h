#pragma once

// Test support: a facade over fake machine services (and this machine's
// system information), for the tests of the platform and the engine. Header
// only; no test framework needed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/host/app/App.h"
#include "core/platform/TClipboard.h"
#include "core/platform/TPlatform.h"
#include "core/platform/TPlatformData.h"
#include "core/foundation/TTimeSource.h"
#include "core/host/launcher/fake/FakeUrlLauncher.h"
#include "core/host/sysinfo/linux/LinuxSystemInfo.h"

namespace VO50 {

// A time source that moves only when told to.
class FakeTimeSource : public TTimeSource {
public:
    uint32_t NowMilliseconds() const override { return mNow.load(); }
    void Set(uint32_t ms) { mNow.store(ms); }
    void Advance(uint32_t ms) { mNow.fetch_add(ms); }

private:
    std::atomic<uint32_t> mNow{0};
};

// A clipboard in memory; "fail" makes both calls fail as a busy one would.
class FakeClipboard : public TClipboard {
public:
    std::string GetText() override { return fail ? std::string() : text; }
    bool SetText(const std::string& value) override {
        if (fail) return false;
        text = value;
        return true;
    }
    std::string text;
    bool fail = false;
};

// Builds the facade and its data over the fakes above (platform time 0 at
// construction) and tears both down, which also empties the settings store.
class TestPlatform {
public:
    // With an app, the facade has a framework (a NullApp with its desktop,
    // for screen modes).
    explicit TestPlatform(const str& commandLine = str(), std::unique_ptr<host::App> app = nullptr) {
        TPlatformServices services;
        services.app = std::move(app);
        auto time = std::make_unique<FakeTimeSource>();
        auto launcher = std::make_unique<host::FakeUrlLauncher>();
        auto clipboard = std::make_unique<FakeClipboard>();
        mTime = time.get();
        mLauncher = launcher.get();
        mClipboard = clipboard.get();
        services.time = std::move(time);
        services.launcher = std::move(launcher);
        services.clipboard = std::move(clipboard);
        // This machine's facts, as the engine gives them.
        services.system = std::make_unique<host::LinuxSystemInfo>();
        mPlatform = new TPlatform(new TPlatformData(std::move(services), commandLine));
    }
    ~TestPlatform() { delete mPlatform; }
    TestPlatform(const TestPlatform&) = delete;
    TestPlatform& operator=(const TestPlatform&) = delete;

    // Platform time (TPlatform::GetTime) in milliseconds.
    void SetTime(uint32_t ms) { mTime->Set(Data().GetStartTime() + ms); }
    void Advance(uint32_t ms) { mTime->Advance(ms); }

    TPlatform& Platform() { return *mPlatform; }
    TPlatformData& Data() { return *mPlatform->GetPlatformData(); }
    host::FakeUrlLauncher& Launcher() { return *mLauncher; }
    FakeClipboard& Clipboard() { return *mClipboard; }

private:
    TPlatform* mPlatform = nullptr;
    FakeTimeSource* mTime = nullptr;
    host::FakeUrlLauncher* mLauncher = nullptr;
    FakeClipboard* mClipboard = nullptr;
};

}  // namespace VO50
