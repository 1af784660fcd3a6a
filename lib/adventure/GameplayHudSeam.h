#pragma once

#include <memory>

#include "core/foundation/TVec.h"
#include "lib/adventure/GameplayCallback.h"

namespace zvlib {

using VO50::TVec2;

class GameplayConversationSeam;
class GameplayInventory;
class KTButton;

// What the play window asks of its HUD child ("hud"): the HUD window class
// implements it, so the play window finds its HUD by this interface. The
// names are the HUD's own operations. Main thread only.
class GameplayHudSeam {
public:
    virtual ~GameplayHudSeam() = default;

    virtual void SetEnabled(bool enabled) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // The total number of items of the location (its progress bar).
    virtual void SetTotalItems(int count) = 0;
    // Inventory waiting to arrive in the strip.
    virtual bool HasWaitingInventory() const = 0;
    // Moves the waiting inventory into the strip; callback may be null.
    virtual void AddNewInventory(const GameplayCallback* callback, bool animated) = 0;
    // The strip inventory under the point, or null.
    virtual GameplayInventory* InventoryAt(const TVec2& point) = 0;
    virtual bool HitTest(const TVec2& point) = 0;
    virtual bool HitTestProgressBar(const TVec2& point) = 0;
    virtual bool HitTestInventoryProgressBars(const TVec2& point) = 0;
    // The hint button takes the click at point.
    virtual bool HitTestHintButton(const TVec2& point, bool click) = 0;
    virtual void PressHintButton() = 0;
    // Scrolls the strip one step (forward or back), animated.
    virtual void ScrollStrip(bool forward, const GameplayCallback* callback) = 0;
    virtual void SetConversationController(std::shared_ptr<GameplayConversationSeam> controller,
                                           KTButton* logButton) = 0;
    virtual std::shared_ptr<GameplayConversationSeam> GetConversationController() const = 0;
};

}  // namespace zvlib
