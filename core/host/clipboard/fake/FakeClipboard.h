#pragma once

#include "core/host/clipboard/Clipboard.h"

namespace VO50::host {

// A clipboard in memory. SetRefused makes SetText fail, as a clipboard owned
// by another program can.
class FakeClipboard final : public Clipboard {
public:
    std::string GetText() override { return mText; }
    bool SetText(const std::string& text) override {
        if (mRefused || text.find('\0') != std::string::npos) return false;
        mText = text;
        return true;
    }
    void SetRefused(bool refused) { mRefused = refused; }

private:
    std::string mText;
    bool mRefused = false;
};

}  // namespace VO50::host
