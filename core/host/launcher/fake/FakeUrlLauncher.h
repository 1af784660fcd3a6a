#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/host/launcher/UrlLauncher.h"

namespace VO50::host {

// Records every address it is asked to open and starts nothing. It makes the
// same argument checks as the real launcher; SetFailing(true) makes every
// other call fail as if the handler could not be started.
class FakeUrlLauncher : public UrlLauncher {
public:
    LaunchResult Open(const std::string& url) override;

    void SetFailing(bool failing);
    std::vector<std::string> Opened() const;  // every call, refused ones included

private:
    mutable std::mutex mMutex;
    bool mFailing = false;
    std::vector<std::string> mOpened;
};

}  // namespace VO50::host
