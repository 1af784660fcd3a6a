#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"
#include "core/script/windows/TMessageListener.h"
#include "game/base/FullScreenScrim.h"
#include "lib/widgets/DialogWindow.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {
class KTButton;
class ParticleSystem;
class TM_Transform;
class TM_Transform2D;
}  // namespace zvlib

namespace velmora {

using VO50::str;

// The game's modal dialog ("DialogWindow"): the library's dialog (its
// picture, buttons, sounds and "WindowReturn") with the game's entrance and
// exit. It unrolls downwards: the dialog shows through a clip rectangle
// whose bottom edge travels "roll"."ymove" pixels with a bottom image,
// while a black scrim over the whole screen fades to "scrimalpha"; once
// open a particle effect ("particles") plays for two seconds. While it
// unrolls, a button of the dialog answers (lights, takes a press) only once
// the roll has uncovered it whole and the content has faded in. Closing rolls
// it back up while it fades out over "fadeouttime", then the script gets
// the return value ("ModalReturn", as a value, then "CloseWindow").
//
// The game's dialogs are full-screen windows: the scrim, the clip and the
// bottom image are placed in screen pixels.
//
// Messages (heard through its own listener, never consumed there):
//   1001 the application is deactivated: a dialog of the top modal that is
//        not closing snaps open (scrim and content as when opened);
//   1003 a dialog returns: the newest other dialog still open fades its
//        scrim back in over "fadeouttime" - 140 ms (0 when shorter);
//   1000 (through the library) a game window was made above: the scrim
//        fades out.
// The library's operations carry the game's names: Close(name) is the
// return, StartEnter the opening and StartExit the closing. Main thread
// only.
class QLNDialogWindow : public zvlib::DialogWindow {
public:
    enum DialogState : int { kIdle = 0, kOpening = 1, kClosing = 2 };

    QLNDialogWindow();
    ~QLNDialogWindow() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &QLNDialogWindow::Create; }
    const char* GetClassName() const override { return "QLNDialogWindow"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || zvlib::DialogWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void Init(VO50::TWindowStyle* style) override;
    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    void PostDraw() override;
    bool OnMessage(VO50::TMessage* message) override;
    bool Update() override;

    // The return: posts 1003, then the library stores the name and closes.
    void Close(str name) override;
    void StartEnter() override;
    void StartExit() override;
    void HideScrim() override;

    // --- state, for tests ----------------------------------------------------
    int GetDialogState() const { return dialogState; }
    bool IsClipOn() const { return clipOn; }
    bool IsClipPushed() const { return clipPush; }
    float GetContentAlpha() const;
    float GetContentY() const;
    float GetScrimAlpha() const { return scrim.GetAlpha(); }
    int GetYMove() const { return yMove; }
    zvlib::ParticleSystem* GetParticles() const { return particles.get(); }
    uint32_t GetParticleTimer() const { return particleTimer; }

    class MessageListener : public VO50::TMessageListener {
    public:
        explicit MessageListener(QLNDialogWindow* window) : mWindow(window) {}
        bool OnMessage(VO50::TMessage* message) override;

    private:
        QLNDialogWindow* mWindow;
    };

private:
    static void OnOpened(void* owner, zvlib::TM_Transform*, int);
    static void OnClosed(void* owner, zvlib::TM_Transform*, int);
    void Opened();
    void StartParticles();
    // The fade alpha to the children, the library's transform and "dAlpha".
    void ApplyFade(float alpha);
    // Scrim at its alpha and content open, without animation.
    void ShowOpen();
    void SetParentInterfaceEnabled(bool enabled);
    // While it opens: the buttons the roll has uncovered whole answer (and
    // are enabled), the others take no press.
    void AnswerUncoveredButtons();
    void SetButtonsAnswer(bool answer);
    void ForEachButton(const std::function<void(zvlib::KTButton*)>& action);
    void TweenScrim(float to, int duration, int delay);
    // The newest dialog alive whose closing has not begun.
    static QLNDialogWindow* NewestOpenDialog();

    int dialogState = kIdle;
    VO50::TRect clipRect;
    std::shared_ptr<VO50::TSprite> bottomSprite;
    VO50::TVec2 windowPos;
    MessageListener* listener;
    bool listenerListed = false;
    bool fromListener = false;
    VO50::TDrawSpec contentSpec;
    std::unique_ptr<zvlib::TM_Transform2D> contentTransform;
    int yMove = 0;
    int moveTime = 0;
    int fadeOutTime = 0;
    bool clipPush = false;
    bool clipOn = true;
    // Draw pushed the clip this frame: PostDraw pops exactly that.
    bool clipPushedInDraw = false;
    int scrimTime = 0;
    float scrimAlpha = 0.0f;
    FullScreenScrim scrim;
    std::shared_ptr<zvlib::ParticleSystem> particles;
    uint32_t particleTimer = 0;
};

}  // namespace velmora
