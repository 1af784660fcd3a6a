#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TRect.h"
#include "core/render/TVertexSet.h"
#include "core/script/windows/TMessageListener.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowSpider.h"
#include "lib/frame/WindowManager.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {

using VO50::str;

class TM_Transform;
class TM_Transform2D;

// The base of the game's full-screen screens. It may draw a darkening scrim
// behind itself (a flat quad or an image), a black cover over itself while
// it fades in and out, runs an exit command (Lua text) once its closing
// fade is over and it is not covered, plays its own music, pauses music and
// tweens while another modal window covers it, and keeps its buttons and
// sliders disabled while it fades. Registered as "GameWindow".
//
// With "fade" it publishes the Lua function "FadeOut" (the most recently
// initialised fading window answers it); its destructor clears the global
// only while it is still its own. Main thread only.
class GameWindow : public VO50::TWindow, public TextureRecreator {
public:
    enum State : int {
        kOpening = 0,
        kClosing = 1,
        kOpen = 2,
        kScrimAppearing = 3,
        kScrimDisappearing = 4,
        kExitPending = 5,
    };

    GameWindow();
    ~GameWindow() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &GameWindow::Create; }
    const char* GetClassName() const override { return "GameWindow"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || id == VO50::TWindow::Identity();
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void Init(VO50::TWindowStyle* style) override;
    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    void PostDraw() override;
    bool Update() override;

    virtual void OnCovered();
    virtual void OnUncovered();
    virtual void OnExit() {}
    bool RecreateTextures() override { return true; }
    virtual void FadeOut(str command);
    virtual void OnScrimShown() { state = kOpen; }
    virtual void OnScrimHidden() { state = kOpen; }
    virtual void OnOpened();
    virtual void OnFadedOut();

    // Hides the scrim (at once without one) and keeps the command.
    void CloseScrim(const str& command);

    int GetState() const { return state; }
    bool DrawsScrim() const { return drawsScrim; }
    bool IsCovered() const { return covered; }
    bool IsFadeCoverActive() const { return fadeCoverActive; }
    float GetAlpha() const;
    int GetMusicHandle() const { return musicHandle; }
    const str& GetExitCommand() const { return exitCommand; }

    // Enables or disables the library's buttons and sliders below a window.
    class UIEnabler : public VO50::TWindowSpider {
    public:
        bool Process(VO50::TWindow* window) override;
        bool enable = false;
    };
    // Tracks whether another modal window covers this one (messages 1000
    // and kModalClosed) and passes every other message to the window.
    class MessageListener : public VO50::TMessageListener {
    public:
        explicit MessageListener(GameWindow* window) : mWindow(window) {}
        bool OnMessage(VO50::TMessage* message) override;

    private:
        GameWindow* mWindow;
    };

protected:
    void StartMusic(const str& name);
    void DrawQuad(int alphaByte);
    void RunEnabler(bool enable);
    // One alpha tween from start to end over ms, ending in done.
    void Tween(float start, float end, int ms, void (*done)(void*, TM_Transform*, int));

    int state = kOpen;
    float scrimAlpha = 0.0f;
    std::shared_ptr<VO50::TSprite> scrimSprite;
    VO50::TRect scrimRect;
    int scrimTime = 0;
    std::unique_ptr<TM_Transform2D> transform;
    bool scrimClipped = false;
    int fadeTime = 0;
    bool drawsScrim = false;
    bool fadeCoverActive = false;
    bool exitPending = false;
    bool pauseMusicOnPause = false;
    bool popChildren = false;
    str exitCommand;
    VO50::T2dVertex quad[4];
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    UIEnabler enabler;
    MessageListener* listener;
    bool listenerListed = false;
    bool covered = false;
    bool musicIdle = true;
    int musicHandle = 0;
    int musicFadeTime = 0;
};

}  // namespace zvlib
