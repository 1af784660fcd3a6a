/*
 * Gives the library its shared services: error lines in the log, quitting through the main script,
 * the focus state, Lua table reads that accept a null table, and the place of alpha in a packed
 * colour. The focus state and the alpha values are globals; the alpha pair holds its defaults
 * until InitColorChannelShifts fits it to TColor32's layout.
 */
#include "lib/frame/LibraryFrame.h"

#include "core/foundation/Log.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TColor.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "lib/frame/LuaGlobals.h"

namespace zvlib {

using namespace VO50;

int gAlphaShift = 24;
uint32_t gAlphaMask = 0xFF000000u;

namespace {

bool gHasFocus = true;
bool* gFocusFlag = nullptr;

// The bit position of the channel that FromRGBA set to 255, or -1.
int ChannelShift(const TColor32& c) {
    switch (c.value) {
        case 0xFF00u:
            return 8;
        case 0xFF0000u:
            return 16;
        case 0xFF000000u:
            return 24;
        default:
            return -1;
    }
}

}  // namespace

void ReportError(const str& message, const str& sourceFile, int line, bool quit) {
    str file = sourceFile;
    // Only the part after the last backslash is logged: "lib\frame\a.cpp" becomes "a.cpp", and a
    // name without one stays whole.
    const int slash = file.FindChar('\\', str::Flags::kReverse);
    if (slash >= 0) file = file.Substring(slash + 1);
    WriteLog(str::Format("ERROR:%s   FILE:%s LINE:%d", message.CStr(), file.CStr(), line));
    if (quit) QuitGame();
}

void QuitGame() {
    RunMainScript("PostMessage( CreateNamedMessage( kQuitNow, \"Quit\" ) )");
}

bool IsCheatMode() {
    return IsSettingTrue(SettingKeys::kCheatMode);
}

bool HasGameFocus() {
    return gFocusFlag ? *gFocusFlag : gHasFocus;
}

void SetGameFocus(bool focus) {
    // Stored even while an outer flag is set, so removing the flag falls back to the last value
    // given here.
    gHasFocus = focus;
    if (gFocusFlag) *gFocusFlag = focus;
}

void SetGameFocusFlag(bool* flag) {
    gFocusFlag = flag;
}

str GetLuaString(const TLuaTable* table, const str& key, const str& def) {
    return table ? table->GetString(key.CStr(), def) : def;
}

double GetLuaNumber(const TLuaTable* table, const str& key, double def) {
    return table ? table->GetNumber(key.CStr(), def) : def;
}

void InitColorChannelShifts() {
    // Red, green and blue are probed as well; only alpha is kept.
    int shift = gAlphaShift;
    const TColor32 probes[4] = {TColor32::FromRGBA(255, 0, 0, 0), TColor32::FromRGBA(0, 255, 0, 0),
                                TColor32::FromRGBA(0, 0, 255, 0), TColor32::FromRGBA(0, 0, 0, 255)};
    for (int i = 0; i < 4; ++i) {
        const int found = ChannelShift(probes[i]);
        // Without a match for the alpha probe the earlier shift stays.
        if (i == 3 && found >= 0) shift = found;
    }
    gAlphaShift = shift;
    // A shift of 24 gives 0xFF000000, a shift of 8 gives 0xFF00.
    gAlphaMask = 255u << gAlphaShift;
}
}  // namespace zvlib
