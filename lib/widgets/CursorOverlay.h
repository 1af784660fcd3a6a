#pragma once

#include <list>
#include <memory>

#include "core/foundation/TTask.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TWindow.h"
#include "lib/frame/RepeatedLines.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;

class AnimatedBitmap;

// One named game cursor: a main animated bitmap (its name is the cursor's)
// and an optional shadow drawn under it. Where each sits relative to the
// pointer comes from the bitmaps' own descriptions.
class CursorOverlay {
public:
    // "main" (required) and "shadow" (optional) bitmap descriptions. Without
    // "main" the quit is requested and the overlay is not usable (IsValid).
    explicit CursorOverlay(const VO50::TLuaTable& table);
    ~CursorOverlay();

    bool IsValid() const { return bool(main); }
    str GetName() const;
    // Nothing unless the pointer is inside the game window.
    void Draw(const TDrawSpec& drawSpec);
    void Update();

    TDrawSpec spec;
    std::shared_ptr<AnimatedBitmap> main;
    std::shared_ptr<AnimatedBitmap> shadow;
};

// The window that draws the current game cursor at the mouse position over
// everything else (a top-level window of the engine's window manager). Its
// draw task on the platform's list moves it every frame while it is active.
// Publishes "AddOverlay", "SetCurrent" and "IsCurrent"; the destructor
// clears them while they are still its own and takes its task off the
// platform's list. Main thread only.
class CursorOverlayController : public VO50::TWindow {
public:
    CursorOverlayController();
    ~CursorOverlayController() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &CursorOverlayController::Create; }
    const char* GetClassName() const override { return "CursorOverlayController"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || VO50::TWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }
    void Draw() override;

    void AddOverlay(VO50::TLuaTable* table);
    // A name already present keeps the first overlay; the first one added
    // becomes current.
    void InsertOverlay(std::shared_ptr<CursorOverlay> overlay);
    void RemoveOverlay(const str& name);
    bool SetCurrent(str name);
    bool IsCurrent(str name);
    CursorOverlay* GetCurrent() const;
    // The overlay of that name, or null.
    std::shared_ptr<CursorOverlay> FindOverlay(const str& name) const;
    // Follows the mouse and advances the current overlay's bitmaps.
    void UpdateCursor();
    size_t GetOverlayCount() const { return overlays.size(); }
    VO50::TTask* GetDrawTask() const { return drawTask; }

    bool active = false;
    bool overlayMode = false;
    TDrawSpec cursorSpec;

    class OnDrawTask : public VO50::TAnimTask {
    public:
        explicit OnDrawTask(CursorOverlayController* owner) : controller(owner) {}
        // The task list may delete it first (a platform that goes before the
        // window): the controller then forgets it.
        ~OnDrawTask() override;
        bool Animate() override;
        CursorOverlayController* controller;
    };

private:
    friend class OnDrawTask;
    std::list<std::shared_ptr<CursorOverlay>> overlays;
    std::list<std::shared_ptr<CursorOverlay>>::iterator current;
    OnDrawTask* drawTask = nullptr;
    // SetCurrent of names it lacks, in a script's loop.
    RepeatedLines repeatedLines{"CursorOverlayController"};
};

}  // namespace zvlib
