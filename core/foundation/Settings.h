#pragma once

#include "core/foundation/str.h"

namespace VO50 {

// The process-wide settings store: key -> text value, in memory only.
// Written on the main thread, read from any thread (a reader-writer lock).

// The stored value when the key is present (even when empty), else def.
str GetSetting(const str& key, const str& def = str());

// Stores the value; "encryptionkey", "cheatcode" and "computerid" re-evaluate
// the developer mode ("cheatmode"); every write then reaches the
// configuration hook of the installed TFoundationServices, if any.
void SetSetting(const str& key, const str& value);

// True when the value converts (as atoi) to a non-zero integer.
bool IsSettingTrue(const str& key);

// Recomputes "cheatmode" ("1" or "0") from "cheatcode", "encryptionkey" and
// "computerid", creating those three empty when absent. Writes the store
// directly: the configuration hook does not run for it.
void EvaluateDeveloperMode();

// Empties the store (end of engine shutdown, and between tests).
void ClearSettings();

}  // namespace VO50
