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
    explicit FakeSingleInstance(FakeInstanceRegistry& registry) : registry_(registry) {}
    ~FakeSingleInstance() override { Release(); }

    InstanceResult Acquire(const std::string& programPath) override {
        InstanceResult r;
        const std::string name = InstanceMutexName(programPath);
        if (!name_.empty() || registry_.held.insert(name).second) {
            if (name_.empty()) name_ = name;
            r.status = InstanceResult::Status::First;
        } else {
            registry_.requests.insert(name);
            r.status = InstanceResult::Status::AnotherRunning;
        }
        return r;
    }
    bool PollBringToFront() override { return !name_.empty() && registry_.requests.erase(name_) > 0; }
    void Release() override {
        if (name_.empty()) return;
        registry_.held.erase(name_);
        registry_.requests.erase(name_);
        name_.clear();
    }

private:
    FakeInstanceRegistry& registry_;
    std::string name_;
};

}  // namespace VO50::host
