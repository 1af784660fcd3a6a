#pragma once

#include <string>

namespace VO50 {

// The desktop's text clipboard, UTF-8. Failures answer false or an empty
// text and are not logged. Main thread.
class TClipboard {
public:
    virtual ~TClipboard() = default;
    // The clipboard's text; empty when it holds none or cannot be read.
    virtual std::string GetText() = 0;
    // Replaces the clipboard's content with the text; false on failure.
    virtual bool SetText(const std::string& text) = 0;
};

}  // namespace VO50
