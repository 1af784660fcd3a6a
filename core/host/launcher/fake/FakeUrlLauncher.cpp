#include "core/host/launcher/fake/FakeUrlLauncher.h"

namespace VO50::host {

LaunchResult FakeUrlLauncher::Open(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    opened_.push_back(url);
    LaunchResult result;
    result.error = CheckLaunchArgument(url);
    if (result.error.empty() && failing_) result.error = "cannot start xdg-open";
    result.ok = result.error.empty();
    return result;
}

void FakeUrlLauncher::SetFailing(bool failing) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_ = failing;
}

std::vector<std::string> FakeUrlLauncher::Opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

}  // namespace VO50::host
