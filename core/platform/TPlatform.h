#pragma once

#include <cstdint>

#include "core/foundation/str.h"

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
class TPlatform {
public:
    // Takes ownership of the platform data and becomes the instance.
    explicit TPlatform(TPlatformData* data);
    ~TPlatform();
    TPlatform(const TPlatform&) = delete;
    TPlatform& operator=(const TPlatform&) = delete;

    static TPlatform* Instance();

    TPlatformData* GetPlatformData() const { return mData; }

    // Milliseconds since the platform data was made, less the time a host
    // portal's wrapper kept the game paused. Any thread.
    uint32_t GetTime() const;
    // Suspends the calling thread. Any thread.
    void Sleep(int milliseconds) const;

    int RandRange(int lo, int hi);  // both ends included
    float RandFloat();              // [0, 1)
    uint32_t Random();

    TStringTable* GetStringTable() const;
    TAssetManager* GetAssetManager() const;
    TWindowManager* GetWindowManager() const;  // null without platform data

    TTaskList* GetTaskList() const;
    void AddTask(TTask* task);
    bool RemoveTask(TTask* task);
    void AddResetTask(TTask* task);
    bool RemoveResetTask(TTask* task);
    TTaskList* GetResetTaskList();

    void PostQuitMessage(int exitCode);
    // Opens an absolute http:// or https:// address with the desktop's handler;
    // anything else is refused with a log line.
    void OpenURL(const str& address);

    bool IsDeviceReady() const;
    str GetClipboardText() const;
    bool SetClipboardText(const str& text);
    bool StringToClipboard(const str& text) { return SetClipboardText(text); }

    // Each out pointer may be null.
    void GetScreenMode(int* width, int* height, bool* fullScreen, bool* keepAspect,
                       int* multisample) const;
    bool IsFullScreen() const;
    bool IsForeground() const;
    void ShowCursor(bool show);

    void ReportOutOfVideoMemory() {}

    str GetGameName() const;
    str GetVersionText() const;

private:
    TPlatformData* mData;
    TTaskList* mResetTasks;
};

}  // namespace VO50
