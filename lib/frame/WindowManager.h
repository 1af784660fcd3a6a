#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TTask.h"
#include "core/script/windows/TWindowSpider.h"
#include "lib/frame/Singleton.h"

namespace zvlib {

// A window whose textures must be made again after the graphics device was
// reset (the library's game windows). False when that failed; the heartbeat
// then tries again at its next run.
class TextureRecreator {
public:
    virtual ~TextureRecreator() = default;
    virtual bool RecreateTextures() = 0;
};

// The library's heartbeat: a task on the platform's per-frame list that
// runs at most once every 16 ms. Each run advances DeltaTime; while the game
// window lacks the focus it stops there. Otherwise it re-creates window
// textures after a device reset (and requests a redraw once every window
// has succeeded), calls Update on every window of the top modal window,
// depth first, then runs the registered updaters that are not paused, in
// registration order. Publishes the Lua function "HasFocus".
//
// Once added to the platform's task list, the list owns it. Main thread only.
class WindowManager : public VO50::TAnimTask, public Singleton<WindowManager> {
public:
    WindowManager();
    ~WindowManager() override;

    bool Animate() override;

    // Appends an updater (not owned); there is no removal.
    void AddUpdater(SingletonBase* updater, bool paused);
    // The first entry of that updater; nothing without one.
    void SetUpdaterPaused(SingletonBase* updater, bool paused);
    bool IsUpdaterPaused(const SingletonBase* updater) const;

    bool IsRefreshPending() const { return mRefreshPending; }
    // Asks for a texture pass at the next heartbeat (a texture that could
    // not be made now is tried again then).
    void RequestTextureRefresh() { mRefreshPending = true; }

    struct UpdaterEntry {
        bool paused;
        SingletonBase* updater;
    };

    // Calls each window's Update, then visits its children.
    class WindowUpdate : public VO50::TWindowSpider {
    public:
        bool Process(VO50::TWindow* window) override;
    };
    // Re-creates the textures of each game window; a failure keeps the
    // pass pending.
    class CreateTextures : public VO50::TWindowSpider {
    public:
        explicit CreateTextures(WindowManager* owner) : mOwner(owner) {}
        bool Process(VO50::TWindow* window) override;

    private:
        WindowManager* mOwner;
    };
    // In the platform's device-reset list: marks a texture pass due.
    class TextureRefreshListener : public VO50::TTask {
    public:
        explicit TextureRefreshListener(WindowManager* owner) : mOwner(owner) {}
        ~TextureRefreshListener() override;
        bool IsDue(int) override { return true; }
        bool Run() override;

    private:
        friend class WindowManager;
        WindowManager* mOwner;
    };

private:
    std::vector<std::unique_ptr<UpdaterEntry>> mUpdaters;
    // Owned by the platform's reset list once added there; it tells this
    // object when that list deletes it.
    TextureRefreshListener* mListener;
    bool mListenerListed = false;
    bool mRefreshPending = false;
};

}  // namespace zvlib
