#pragma once

#include <memory>

#include "core/script/windows/TMessageListener.h"
#include "core/script/windows/TWindow.h"

namespace zvlib {

class AnimatedBitmap;

// A window that shows one animated bitmap described by its own keys (the
// style chain: the window's table, the default style, the "parent"
// tables). It covers the whole 1024 x 768 screen whatever rectangle the
// script gave, and pauses the bitmap while another modal window lies above
// its own. Registered as "AnimatedBitmap". Main thread only.
class AnimatedBitmapWindow : public VO50::TWindow {
public:
    AnimatedBitmapWindow();
    ~AnimatedBitmapWindow() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &AnimatedBitmapWindow::Create; }
    const char* GetClassName() const override { return "AnimatedBitmapWindow"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || id == VO50::TWindow::Identity();
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;

    AnimatedBitmap* GetBitmap() const { return mBitmap.get(); }
    // For owners that keep the bitmap beyond the window's own calls.
    std::shared_ptr<AnimatedBitmap> GetSharedBitmap() const { return mBitmap; }

    // Hears modal changes (kModalClosed and the game's messages 1000 and
    // 1002): the bitmap runs only while its modal window is on top. Never
    // consumes a message.
    class MessageListener : public VO50::TMessageListener {
    public:
        explicit MessageListener(AnimatedBitmapWindow* window) : mWindow(window) {}
        bool OnMessage(VO50::TMessage* message) override;

    private:
        AnimatedBitmapWindow* mWindow;
    };

private:
    std::shared_ptr<AnimatedBitmap> mBitmap;
    // Owned; the window manager deletes listeners still listed at its shutdown.
    MessageListener* mListener;
    bool mListed = false;
};

}  // namespace zvlib
