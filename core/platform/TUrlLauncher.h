#pragma once

#include <string>

namespace VO50 {

// Hands an address to the desktop's handler for it (a web browser). The
// caller has checked the address; an implementation passes it on as one
// argument, unchanged, and never through a shell. Main thread.
class TUrlLauncher {
public:
    virtual ~TUrlLauncher() = default;
    // True when the handler was started; does not wait for it.
    virtual bool Launch(const std::string& url) = 0;
};

}  // namespace VO50
