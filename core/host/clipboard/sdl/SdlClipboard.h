#pragma once

#include "core/host/clipboard/Clipboard.h"

namespace VO50::host {

// The clipboard through SDL. Starts SDL's video subsystem for its lifetime
// (shared with the window, which the clipboard needs under X11 and Wayland).
class SdlClipboard final : public Clipboard {
public:
    SdlClipboard();
    ~SdlClipboard() override;
    SdlClipboard(const SdlClipboard&) = delete;
    SdlClipboard& operator=(const SdlClipboard&) = delete;

    std::string GetText() override;
    bool SetText(const std::string& text) override;

private:
    bool mStarted = false;
};

}  // namespace VO50::host
