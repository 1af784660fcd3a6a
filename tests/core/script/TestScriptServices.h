#pragma once

// Test support: the script layer's services (window manager, tables, fonts,
// clipboard, browser, random numbers, quit) over the renderer's and the
// foundation's test services, as the facade would answer them. Installed
// while it lives. Addresses are recorded as the script layer hands them over;
// which ones the facade refuses is the facade's own test.

#include <string>
#include <vector>

#include "core/foundation/TMersenneTwister.h"
#include "core/script/ScriptServices.h"
#include "core/script/text/TDebugPanelTextGraphic.h"
#include "tests/core/render/support/TestRenderServices.h"

namespace VO50 {

class TestScriptServices : public TestRenderServices, public TScriptServices {
public:
    TestScriptServices() { SetScriptServices(this); }
    ~TestScriptServices() override {
        if (ScriptServices() == this) SetScriptServices(nullptr);
        fonts.clear();
    }

    void SetWindowManager(TWindowManager* manager) { mWindowManager = manager; }
    void SetStringTable(TStringTable* table) { mStringTable = table; }
    void SetDeviceReady(bool ready) { mDeviceReady = ready; }
    // True once a quit was asked for; its exit code in *exitCode.
    bool IsQuitPosted(int* exitCode) const {
        if (exitCode) *exitCode = mExitCode;
        return mQuitPosted;
    }

    TWindowManager* GetWindowManager() const override { return mWindowManager; }
    TStringTable* GetStringTable() const override { return mStringTable; }
    TAssetManager* GetAssetManager() const override { return nullptr; }
    TFontMap* GetFonts() override { return &fonts; }
    bool IsDeviceReady() const override { return mDeviceReady; }
    int RandRange(int lo, int hi) override { return mRandom.NextInt(lo, hi); }
    float RandFloat() override { return mRandom.NextFloat(); }
    void PostQuitMessage(int exitCode) override {
        mQuitPosted = true;
        mExitCode = exitCode;
    }
    void OpenURL(const str& address) override { opened.emplace_back(address.CStr()); }
    str GetClipboardText() const override { return str(clipboard.c_str()); }
    bool SetClipboardText(const str& text) override {
        clipboard = text.CStr();
        return true;
    }

    // The facade's panel text when debugPanelText is set.
    std::unique_ptr<TDebugPanelText> MakeDebugPanelText() override {
        return debugPanelText ? std::make_unique<TDebugPanelTextGraphic>() : nullptr;
    }

    bool debugPanelText = false;
    TFontMap fonts;
    std::vector<std::string> opened;  // every OpenURL, in order
    std::string clipboard;

private:
    TWindowManager* mWindowManager = nullptr;
    TStringTable* mStringTable = nullptr;
    bool mDeviceReady = false;
    bool mQuitPosted = false;
    int mExitCode = 0;
    TMersenneTwister mRandom;
};

}  // namespace VO50
