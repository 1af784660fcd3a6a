#pragma once

#include "core/host/clipboard/Clipboard.h"

namespace VO50::host {

// A clipboard in memory. SetRefused makes SetText fail, as a clipboard owned
// by another program can.
class FakeClipboard final : public Clipboard {
public:
    std::string GetText() override { return text_; }
    bool SetText(const std::string& text) override {
        if (refused_ || text.find('\0') != std::string::npos) return false;
        text_ = text;
        return true;
    }
    void SetRefused(bool refused) { refused_ = refused; }

private:
    std::string text_;
    bool refused_ = false;
};

}  // namespace VO50::host
