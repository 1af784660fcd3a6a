#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/FoundationServices.h"
#include "core/foundation/str.h"
#include "core/render/RenderServices.h"
#include "core/script/ScriptServices.h"

namespace VO50 {

class TPlatformData;
class TWindowManager;
class TStringTable;
class TAssetManager;
class TTaskList;
class TTask;
class TAnimTask;
class TTexture;
class TDxTextureData;

// The engine facade: the one object through which the program reaches the
// machine. Almost everything forwards to the platform data. One instance per
// process; Instance() is null before construction and after destruction.
// While it is the instance it is also installed as the services of the
// layers below (foundation, render, script): their calls up reach it there.
class TPlatform : public TFoundationServices, public TRenderServices, public TScriptServices {
public:
    // Takes ownership of the platform data and becomes the instance: the
    // settings budgets, "-url=", "--stringtest", the build tag and the
    // version banner. Tests use this one.
    explicit TPlatform(TPlatformData* data);
    // The engine's start-up: all of the above plus the image formats, the
    // window script, "computerid", the file folders and the start-up scan,
    // the pre-release handler, the string tables, the sound sources, the
    // background loader and the renderer options, in that fixed order.
    struct EngineStartUp {};
    TPlatform(TPlatformData* data, EngineStartUp);
    // Shutdown in its fixed order (the subsystems' steps through the
    // platform hooks), the platform data last but one.
    ~TPlatform() override;
    TPlatform(const TPlatform&) = delete;
    TPlatform& operator=(const TPlatform&) = delete;

    static TPlatform* Instance();

    TPlatformData* GetPlatformData() const { return mData; }

    // Milliseconds since the platform data was made, less the time a host
    // portal's wrapper kept the game paused. Any thread.
    uint32_t GetTime() const override;
    // Suspends the calling thread. Any thread.
    void Sleep(int milliseconds) const;

    int RandRange(int lo, int hi) override;  // both ends included
    float RandFloat() override;              // [0, 1)
    uint32_t Random();

    TStringTable* GetStringTable() const override;
    TAssetManager* GetAssetManager() const override;
    TWindowManager* GetWindowManager() const override;  // null without platform data
    // The platform data's font cache; null without platform data.
    TFontMap* GetFonts() override;

    TTaskList* GetTaskList() const override;
    void AddTask(TTask* task);
    bool RemoveTask(TTask* task);
    void AddResetTask(TTask* task);
    bool RemoveResetTask(TTask* task);
    TTaskList* GetResetTaskList();

    void PostQuitMessage(int exitCode) override;
    // Opens an absolute http:// or https:// address with the desktop's handler;
    // anything else is refused with a log line.
    void OpenURL(const str& address) override;

    bool IsDeviceReady() const override;
    str GetClipboardText() const override;
    bool SetClipboardText(const str& text) override;
    bool StringToClipboard(const str& text) { return SetClipboardText(text); }

    // Each out pointer may be null.
    void GetScreenMode(int* width, int* height, bool* fullScreen, bool* keepAspect,
                       int* multisample) const override;
    // The platform data's display offset and scaling (none without data).
    TDisplayOffset GetDisplayOffset() const override;
    bool GetDisplayScale(float* scale) const override;
    bool IsViewportScaling() const override;
    float GetViewportScale() const override;
    void SetViewportScale(float scale) override;
    void RestoreViewportScale() override;
    bool IsFullScreen() const;
    bool IsForeground() const;
    // Shows or hides the device cursor; the flag is kept, so that a device
    // made or reset later takes it too.
    void ShowCursor(bool show);

    // The renderer and the root screen exist, the window and device take the
    // mode (a windowed request that does not fit goes full screen), then the
    // renderer's options and viewport follow the game size.
    void SetScreenMode(int width, int height, bool fullScreen, bool keepAspect, int multisample);
    // True without change when the mode matches; false when windowed is asked
    // and a window of the game size would not fit the desktop.
    bool SetFullScreen(bool fullScreen);
    // "alwaysallowwindowed", else whether a window of the game size fits.
    bool IsWindowedAllowed() const;
    void SetDialogBoxMode(bool on);
    // Keeps the image (empty: the arrow) and applies it now and after every
    // device reset.
    void SetCursorImage(const std::shared_ptr<TTexture>& image, int hotX, int hotY);
    // Gives the kept cursor image to the device cursor (after a reset).
    void ApplyCursorImage();
    // The sound manager is reachable; always true.
    bool InitSound();

    void ReportOutOfVideoMemory() override {}
    // The panel's text in the script layer's default font.
    std::unique_ptr<TDebugPanelText> MakeDebugPanelText() override;
    // The platform data's configuration hook; nothing without data.
    void OnSettingChanged(const str& key, const str& value) override;
    // The renderer's lock and "gfxnull", while a renderer exists.
    TMutex* GetRendererLock() override;
    bool IsNullDevice() override;

    str GetGameName() const;
    str GetVersionText() const;

private:
    void Construct(TPlatformData* data, bool engineStartUp);

    TPlatformData* mData;
    TTaskList* mResetTasks;
    bool mEngineStartUp = false;
};

}  // namespace VO50
