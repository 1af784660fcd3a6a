/*
 * One mutex guards the list and the failing switch, so tests may use them while other threads open
 * addresses.
 */
#include "core/host/launcher/fake/FakeUrlLauncher.h"

namespace VO50::host {

LaunchResult FakeUrlLauncher::Open(const std::string& url) {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpened.push_back(url);
    LaunchResult result;
    result.error = CheckLaunchArgument(url);
    // A refused address keeps its own reason even while failing is set.
    if (result.error.empty() && mFailing) result.error = "cannot start xdg-open";
    result.ok = result.error.empty();
    return result;
}

void FakeUrlLauncher::SetFailing(bool failing) {
    std::lock_guard<std::mutex> lock(mMutex);
    mFailing = failing;
}

std::vector<std::string> FakeUrlLauncher::Opened() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpened;
}

}  // namespace VO50::host
