#pragma once

#include "core/script/lua/TMessage.h"

namespace velmora {

// The game's message types (TMessage), above the window system's own.
enum GameMessage : int {
    // A game window was made (the library's game windows post it).
    kMessageGameWindowCreated = VO50::kUserMessageBase,
    // The application lost the focus / has it again (the event callback).
    kMessageDeactivated = VO50::kUserMessageBase + 1,
    kMessageActivated = VO50::kUserMessageBase + 2,
    // A dialog window is returning (it posts it as its closing starts).
    kMessageDialogReturning = VO50::kUserMessageBase + 3,
};

}  // namespace velmora
