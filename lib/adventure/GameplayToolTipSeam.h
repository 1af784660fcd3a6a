#pragma once

#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;
using VO50::TVec2;

class GameplayInventory;
class GameplayItem;

// What the play window asks of the inventory tooltip (an inventory's name
// with the items still to find); the inventory tooltip class implements it.
class GameplayToolTipSeam {
public:
    virtual ~GameplayToolTipSeam() = default;
    virtual void ShowInventory(GameplayInventory& inventory, const std::vector<GameplayItem*>& itemsToFind,
                               const TVec2& point, const VO50::TColor& colour) = 0;
    virtual void Hide(bool immediate) = 0;
    virtual void Draw() = 0;
    virtual bool RecreateTextures() = 0;
};

}  // namespace zvlib
