#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "lib/widgets/GameWindow.h"

namespace VO50 {
class TSprite;
class TText;
class TTexture;
}  // namespace VO50

namespace zvlib {

// The screen that opens the game ("SplashScreen"): it sets up the audio
// volume groups ("soundgroups": "music" and "sfx" lists of id, volume
// pairs), plays a sound logo ("soundlogo"), assembles the studio logo
// ("screen1") from flying pixel particles on black over "trevikintro" ms,
// fades in a second picture ("screen2") and the footer text (child
// "copyright") for "trevikduration" ms, loads the "assets" lists one item
// per heartbeat meanwhile, and fades to black over "trevikoutro" ms before
// it pops its modal window, once everything is loaded. A click or a key
// skips to the fade-out. Main thread only.
class SplashScreen : public GameWindow {
public:
    enum Phase : int { kForming = 0, kSoundLogo = 1, kFormed = 2, kFadingOut = 3 };

    // One pixel of the logo on its way home.
    struct Particle {
        uint32_t color = 0;
        float delay = 0.0f;
        float x = 0.0f;  // column from the logo's centre
        float spin = 0.0f;
        float y = 0.0f;  // row from the logo's centre
    };

    SplashScreen();
    ~SplashScreen() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &SplashScreen::Create; }
    const char* GetClassName() const override { return "SplashScreen"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || GameWindow::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    void PostDraw() override;
    bool Update() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    bool OnKeyDown(unsigned char key, int modifiers) override;

    int GetPhase() const { return phase; }
    int GetElapsed() const { return elapsed; }
    bool IsPreloadPending() const { return preloadPending; }
    size_t GetParticleCount() const { return particles.size(); }
    const std::vector<Particle>& GetParticles() const { return particles; }
    VO50::TTexture* GetCanvas() const;
    float GetPictureAlpha() const;
    float GetCoverAlpha() const;
    float GetFooterAlpha() const;

private:
    void SetUpParticles();
    void StartFormed();
    void StartFadeOut();
    void Paint(bool forming, int line);
    void PreloadOne();
    int NextRandom();

    int phase = kSoundLogo;
    bool preloadPending = true;
    std::shared_ptr<VO50::TSprite> logoSprite;
    std::shared_ptr<VO50::TSprite> pictureSprite;
    VO50::TDrawSpec coverState;
    std::unique_ptr<TM_Transform2D> pictureTransform;
    std::unique_ptr<TM_Transform2D> coverTransform;
    VO50::TDrawSpec footerState;
    std::unique_ptr<TM_Transform2D> footerTransform;
    VO50::TText* footerText = nullptr;
    std::vector<str> graphicsNames;
    std::vector<str> audioNames;
    int soundLogo = 0;
    int elapsed = 0;
    int intro = 0, duration = 0, outro = 0;
    std::vector<Particle> particles;
    std::shared_ptr<VO50::TSprite> particleSprite;
    std::unique_ptr<TM_Transform2D> particleTransform;
    uint32_t randomState = 1;
    bool popped = false;
};

}  // namespace zvlib
