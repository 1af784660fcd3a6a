#pragma once

#include <cstdint>

#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

// Writes "ERROR:<message>   FILE:<file> LINE:<line>" to the engine log, the
// file cut after its last backslash; nothing is shown. With quit set the
// quit message is queued through the window script and handled at the
// window system's next message pass: the call itself returns normally.
void ReportError(const str& message, const str& sourceFile, int line, bool quit);

// Queues the quit message through the window script ("Quit" of kind
// kQuitNow); nothing without a window script. The same as Settings::Quit.
void QuitGame();

// The engine setting "cheatmode" read as an integer: true when not 0.
bool IsCheatMode();

// Whether the game window is active: the focus flag of Settings (a flag of
// its own while there is no Settings). The game's event callback writes it
// on activation events; it starts true, as the window opens active. The
// heartbeat does no window, tween or sound work while it is false.
bool HasGameFocus();
void SetGameFocus(bool focus);
// The flag HasGameFocus reads and SetGameFocus writes besides its own:
// Settings hands over its focus field while it exists (null gives it back).
void SetGameFocusFlag(bool* flag);

// The field's text or number, the default when the table is null or the
// field is absent or of another type.
str GetLuaString(const VO50::TLuaTable* table, const str& key, const str& def);
double GetLuaNumber(const VO50::TLuaTable* table, const str& key, double def);

// The bit position and mask of the alpha byte in a packed colour, found by
// InitColorChannelShifts (24 and 0xFF000000 for the engine's ARGB).
extern int gAlphaShift;
extern uint32_t gAlphaMask;
void InitColorChannelShifts();

}  // namespace zvlib
