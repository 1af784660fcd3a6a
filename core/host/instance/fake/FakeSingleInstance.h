/*
 * Replaces system locks with two sets of names in memory. The first Acquire puts its name in held;
 * another copy's Acquire then leaves the name in requests, where the holder's poll takes it out.
 * The registry must outlive its copies, whose destructors still use it.
 */
#pragma once

#include <set>
#include <string>

#include "core/host/instance/SingleInstance.h"

namespace VO50::host {

// Single instance within one process: copies made on one FakeInstanceRegistry
// see each other's locks and requests.
class FakeInstanceRegistry {
public:
    std::set<std::string> held;
    std::set<std::string> requests;
};

class FakeSingleInstance final : public SingleInstance {
public:
    explicit FakeSingleInstance(FakeInstanceRegistry& registry) : mRegistry(registry) {}
    ~FakeSingleInstance() override { Release(); }

    InstanceResult Acquire(const std::string& programPath) override {
        InstanceResult r;
        const std::string name = InstanceMutexName(programPath);
        // A copy that already holds a lock gets First again, whatever path it passes.
        if (!mName.empty() || mRegistry.held.insert(name).second) {
            if (mName.empty()) mName = name;
            r.status = InstanceResult::Status::First;
        } else {
            mRegistry.requests.insert(name);
            r.status = InstanceResult::Status::AnotherRunning;
        }
        return r;
    }
    // Requests made between two polls merge into one, as the set keeps a name once.
    bool PollBringToFront() override { return !mName.empty() && mRegistry.requests.erase(mName) > 0; }
    void Release() override {
        if (mName.empty()) return;
        mRegistry.held.erase(mName);
        // A request still pending must not reach the next holder.
        mRegistry.requests.erase(mName);
        mName.clear();
    }

private:
    FakeInstanceRegistry& mRegistry;
    // Empty unless this copy holds the lock.
    std::string mName;
};

}  // namespace VO50::host
