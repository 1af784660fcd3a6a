#pragma once

// Test support: the foundation's services over a settable clock, a task list
// and a record of the configuration hook's calls. Installed while it lives;
// like the facade, it empties the settings store when it goes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/FoundationServices.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TMutex.h"
#include "core/foundation/TTask.h"

namespace VO50 {

class TestFoundationServices : public TFoundationServices {
public:
    TestFoundationServices() { SetFoundationServices(this); }
    ~TestFoundationServices() override {
        if (FoundationServices() == this) SetFoundationServices(nullptr);
        mTasks.Clear();
        ClearSettings();
    }
    TestFoundationServices(const TestFoundationServices&) = delete;
    TestFoundationServices& operator=(const TestFoundationServices&) = delete;

    uint32_t GetTime() const override { return mNow.load(); }
    TTaskList* GetTaskList() const override { return &mTasks; }
    void OnSettingChanged(const str& key, const str& value) override {
        settingChanges.emplace_back(key.CStr(), value.CStr());
        if (onSettingChanged) onSettingChanged(key, value);
    }

    TMutex* GetRendererLock() override { return rendererLock ? rendererLock() : nullptr; }
    bool IsNullDevice() override { return nullDevice && nullDevice(); }

    // Program time in milliseconds.
    void SetTime(uint32_t ms) { mNow.store(ms); }
    void Advance(uint32_t ms) { mNow.fetch_add(ms); }
    void AddTask(TTask* task) { mTasks.Add(task); }

    // Every call of the configuration hook, in order.
    std::vector<std::pair<std::string, std::string>> settingChanges;
    // Runs inside the hook when set.
    std::function<void(const str&, const str&)> onSettingChanged;
    // The renderer as urgent loads see it; empty: no renderer.
    std::function<TMutex*()> rendererLock;
    std::function<bool()> nullDevice;

private:
    std::atomic<uint32_t> mNow{0};
    mutable TTaskList mTasks;
};

}  // namespace VO50
