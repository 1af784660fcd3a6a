#pragma once

#include <memory>
#include <unordered_map>

#include "core/foundation/str.h"

namespace VO50 {

class TAssetManager;
class TStringTable;
class TVectorFont;
class TWindowManager;

// The font cache: font name -> font, or null for a name that failed.
using TFontMap = std::unordered_map<str, std::shared_ptr<TVectorFont>>;

// What the script layer (Lua host, windows, text) needs from the layers above
// it: the program's window manager and tables, the desktop's clipboard and
// browser, the random generator and the request to end the program. Time
// and tasks come through TFoundationServices, the screen mode through
// TRenderServices. The facade (TPlatform) implements this and installs itself
// while it lives; without it each caller does without (no window manager,
// labels untranslated, no clipboard, nothing opened, no quit). Main thread.
class TScriptServices {
public:
    virtual ~TScriptServices() = default;

    virtual TWindowManager* GetWindowManager() const = 0;
    virtual TStringTable* GetStringTable() const = 0;
    virtual TAssetManager* GetAssetManager() const = 0;
    // The fonts kept for the program's life; null when none are kept.
    virtual TFontMap* GetFonts() = 0;
    // The device can draw (windows draw only then).
    virtual bool IsDeviceReady() const = 0;

    virtual int RandRange(int lo, int hi) = 0;  // both ends included
    virtual float RandFloat() = 0;              // [0, 1)

    // Ends the main loop with the exit code.
    virtual void PostQuitMessage(int exitCode) = 0;
    // Opens an address with the desktop's handler (the facade checks it).
    virtual void OpenURL(const str& address) = 0;
    virtual str GetClipboardText() const = 0;
    virtual bool SetClipboardText(const str& text) = 0;
};

// Not owned; null removes the services. Main thread.
void SetScriptServices(TScriptServices* services);
// The installed services, or null.
TScriptServices* ScriptServices();

}  // namespace VO50
