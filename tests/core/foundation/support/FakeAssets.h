#pragma once

// Fake asset kinds and helpers for the asset manager and loader tests.

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/foundation/Log.h"
#include "core/foundation/TAsset.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/ThreadIndex.h"

namespace VO50::test {

// A one-shot latch: Wait blocks until Open. Also tells when someone waits.
class Latch {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(mLock);
        mOpen = true;
        mChanged.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mLock);
        ++mWaiters;
        mChanged.notify_all();
        mChanged.wait(lock, [this] { return mOpen; });
    }
    // Blocks until n threads have entered Wait.
    void WaitForWaiters(int n = 1) {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [&] { return mWaiters >= n; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mOpen = false;
    int mWaiters = 0;
};

// Blocks until pred is true, yielding; the tests only wait for states that
// the code under test must reach, never for time to pass.
inline void WaitUntil(const std::function<bool()>& pred) {
    while (!pred()) std::this_thread::yield();
}

// Records, in order, which fake asset was processed.
class ProcessLog {
public:
    void Add(int id) {
        std::lock_guard<std::mutex> lock(mLock);
        mIds.push_back(id);
        mChanged.notify_all();
    }
    std::vector<int> Ids() {
        std::lock_guard<std::mutex> lock(mLock);
        return mIds;
    }
    // Blocks until id has been processed count times in all.
    void WaitFor(int id, int count = 1) {
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait(lock, [&] {
            int seen = 0;
            for (int i : mIds) seen += i == id;
            return seen >= count;
        });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<int> mIds;
};

// An asset whose load step records itself, optionally blocks on a latch
// first, runs an extra action, and answers a set result.
class FakeAsset : public TAsset {
public:
    static TTypeId TypeId() { return reinterpret_cast<TTypeId>(&FakeAsset::TypeId); }
    const char* GetClassName() const override { return "FakeAsset"; }
    bool IsClass(TTypeId id) const override { return id == TypeId() || TAsset::IsClass(id); }

    explicit FakeAsset(int id = 0, ProcessLog* log = nullptr) : mId(id), mLog(log) {}
    ~FakeAsset() override {
        if (onDestroy) onDestroy();
    }

    bool Process() override {
        ++processCount;
        if (gate) gate->Wait();
        if (action) action();
        // Recorded last, so a waiter on the log knows the step is over.
        if (mLog) mLog->Add(mId);
        return result;
    }
    void OnDeviceLost() override { ++lostCount; }
    void OnDeviceRestored() override { ++restoredCount; }

    int Id() const { return mId; }

    Latch* gate = nullptr;
    std::function<void()> action;
    std::function<void()> onDestroy;
    bool result = true;
    std::atomic<int> processCount{0};
    int lostCount = 0;
    int restoredCount = 0;

private:
    int mId;
    ProcessLog* mLog;
};

// An asset manager whose next request first runs a hook: what the loader
// does between a caller's test of an asset's state and its request.
class HookedAssetManager : public TAssetManager {
public:
    void QueueAsset(const std::shared_ptr<TAsset>& asset, bool urgent, bool reload) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mHookLock);
            hook = std::exchange(mBeforeRequest, {});
        }
        if (hook) hook();
        TAssetManager::QueueAsset(asset, urgent, reload);
    }
    void SetBeforeNextRequest(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(mHookLock);
        mBeforeRequest = std::move(hook);
    }

private:
    std::mutex mHookLock;
    std::function<void()> mBeforeRequest;
};

// A temporary folder that receives the log file for the life of the object.
class AssetLogCapture {
public:
    AssetLogCapture() {
        char pattern[] = "/tmp/zv_assetlog_XXXXXX";
        const char* made = mkdtemp(pattern);
        mFolder = made ? made : "";
        SetLogFolder(mFolder.c_str());
    }
    ~AssetLogCapture() {
        SetLogFolder(nullptr);
        std::remove((mFolder + "/logfile.txt").c_str());
        std::remove(mFolder.c_str());
    }
    // The messages logged so far, without their time stamps.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(mFolder + "/logfile.txt");
        std::string line;
        while (std::getline(in, line)) {
            const size_t cut = line.find(": ");
            if (line.empty()) continue;
            lines.push_back(cut == std::string::npos ? line : line.substr(cut + 2));
        }
        return lines;
    }
    bool Contains(const std::string& part) const {
        for (const auto& line : Lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::string mFolder;
};

}  // namespace VO50::test
