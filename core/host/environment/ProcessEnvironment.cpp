/*
 * Remembers what the user had for each variable before the process overrides it, and rebuilds that
 * environment on request. SetOwnVariable fills the map of saved values, EnvironmentForPrograms
 * merges it with environ, and one mutex guards both.
 */
#include "core/host/environment/ProcessEnvironment.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

extern char** environ;

namespace VO50::host {

namespace {

std::mutex gMutex;

// The user's value of each variable the process changed, as it was before
// the first change; nullopt when the user had none.
std::map<std::string, std::optional<std::string>>& UserValues() {
    static std::map<std::string, std::optional<std::string>> values;
    return values;
}

}  // namespace

void SetOwnVariable(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto& user = UserValues();
    // Only the first change saves: if the user has A=1 and the process sets 2, then 3, the map
    // keeps 1.
    if (user.find(name) == user.end()) {
        const char* given = std::getenv(name.c_str());
        user.emplace(name, given ? std::optional<std::string>(given) : std::nullopt);
    }
    setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> EnvironmentForPrograms() {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto& user = UserValues();
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Changed names are left out here and added below from the saved values, so the process's
        // own value does not get through.
        if (user.find(name) == user.end()) entries.push_back(entry);
    }
    for (const auto& [name, value] : user)
        if (value) entries.push_back(name + "=" + *value);
    return entries;
}

}  // namespace VO50::host
