#pragma once

namespace VO50 {

class TXSellWindow;

// Registers "SetupXSell" and "LaunchGameLink" in the window script for the
// given window (a later window takes them over). Unbinding the window that
// holds them leaves both doing nothing, with a log line. Main thread.
void BindXSellFunctions(TXSellWindow* window);
void UnbindXSellFunctions(TXSellWindow* window);

}  // namespace VO50
