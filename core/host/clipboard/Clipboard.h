#pragma once

#include <string>

namespace VO50::host {

// The desktop's clipboard, text only, UTF-8. Main thread only.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The clipboard's text; empty when there is none or it cannot be read.
    virtual std::string GetText() = 0;
    // Puts text on the clipboard; false when the clipboard refuses it (or the
    // text holds a NUL, which the clipboard cannot carry).
    virtual bool SetText(const std::string& text) = 0;
};

}  // namespace VO50::host
