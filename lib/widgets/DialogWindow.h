#pragma once

#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "core/script/windows/TMessageListener.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowSpider.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {

using VO50::str;

class AnimatedBitmap;
class GameWindow;
class TM_Transform;
class TM_Transform2D;

// The library's animated pop-up panel ("DialogWindow"): its picture drops
// in from above the screen with a small bounce while the windows of its
// modal fade in with it, plays an entry and an exit sound, animates a list
// of animated bitmaps over itself, and, when the script closes it with a
// return value ("WindowReturn"), flies back up, fades out, lowers the
// nearest game window's scrim and hands the value to the script's modal
// loop as a Lua value ("ModalReturn", then "CloseWindow").
//
// It pauses (bitmaps and tweens) while a newer modal window is on top and
// resumes, taking "WindowReturn" back, when its own modal is on top again.
// "WindowReturn" answers the most recently constructed or resumed dialog;
// the destructor clears it while it is still its own. Main thread only.
class DialogWindow : public VO50::TWindow {
public:
    enum State : int { kEntering = 0, kOpen = 1, kLeaving = 2 };

    DialogWindow();
    ~DialogWindow() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &DialogWindow::Create; }
    const char* GetClassName() const override { return "DialogWindow"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || id == VO50::TWindow::Identity();
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void Init(VO50::TWindowStyle* style) override;
    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;

    // Ignored while the dialog is leaving: the first answer stands.
    virtual void Close(str text);
    virtual void StartEnter();
    virtual void StartExit();
    virtual void Pause();
    virtual void Resume();
    virtual void PlaySoundIn();
    virtual void PlaySoundOut();
    // A newer game window was made above the dialog's modal: a dialog with
    // a scrim of its own lowers it (the library's dialog has none).
    virtual void HideScrim() {}

    int GetState() const { return state; }
    bool IsPaused() const { return paused; }
    const str& GetReturnValue() const { return returnValue; }
    TM_Transform2D* GetTransform() const { return transform.get(); }
    float GetFadeAlpha() const { return fade.alpha; }
    VO50::TSprite* GetImage() const { return image.get(); }
    size_t GetBitmapCount() const { return bitmaps.size(); }

    // The first ancestor that is a GameWindow, or null.
    static GameWindow* FindParentGameWindow(VO50::TWindow* window);
    // Enables or disables the buttons and sliders of that game window.
    static void SetParentGameWindowUIEnabled(VO50::TWindow* window, bool enable);

    // Sets the fade alpha on the kinds of windows it knows, depth first.
    class WindowFade : public VO50::TWindowSpider {
    public:
        bool Process(VO50::TWindow* window) override;
        float alpha = 1.0f;
    };
    // Pauses (and hides its scrim) on message 1000 while another modal is
    // on top; resumes on kModalClosed when the dialog's own modal is on top
    // again.
    class MessageListener : public VO50::TMessageListener {
    public:
        explicit MessageListener(DialogWindow* dialog) : mDialog(dialog) {}
        bool OnMessage(VO50::TMessage* message) override;

    private:
        DialogWindow* mDialog;
    };

protected:
    static void EnterDone(void* owner, TM_Transform*, int);
    static void ExitDone(void* owner, TM_Transform*, int);
    void BindWindowReturn();
    // Moves the window to the transform and fades its modal's windows.
    void Follow();
    int ImageHeight() const;

    WindowFade fade;
    VO50::TDrawSpec drawState;
    std::unique_ptr<TM_Transform2D> transform;
    str returnValue;
    bool paused = false;
    MessageListener* listener;
    bool listenerListed = false;
    std::shared_ptr<VO50::TSprite> image;
    int state = kEntering;
    int soundIn = 0, soundOut = 0;
    std::vector<std::shared_ptr<AnimatedBitmap>> bitmaps;
    int timeEnter = 0, timeEnterBounce = 0, timeExit = 0;
    float moveEnterBounce = 0.0f;
};

}  // namespace zvlib
