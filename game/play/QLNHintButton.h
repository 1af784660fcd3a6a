#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TPoint.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TSprite.h"
#include "lib/frame/TM_Transform.h"
#include "lib/widgets/KTButton.h"

namespace VO50 {
class TSprite;
}

namespace zvlib {
class ParticleSystem;
}

namespace velmora {

using VO50::str;
using VO50::TDrawSpec;

// The game's button ("HintButton"): the library button with an optional
// drop shadow behind it ("dropshadow", placed at "shadowxoffset",
// "shadowyoffset" and following the pressed image), a pulse of its images
// that its owner starts and stops ("imagepulsetime" per half, between
// "imagepulsemin" and "imagepulsemax"), and an optional particle effect
// ("particles" = { location = { x, y }, particlescript }) that emits while
// the pointer rolls over it and is drawn with the button's image. The HUD's
// magic buttons are of this kind. Main thread only.
class QLNHintButton : public zvlib::KTButton {
public:
    QLNHintButton();
    ~QLNHintButton() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &QLNHintButton::Create; }
    const char* GetClassName() const override { return "QLNHintButton"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || KTButton::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void Init(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;
    void Pause() override;
    void Resume() override;
    // The particles, with the image's placement and alpha.
    void DrawExtra(const TDrawSpec& spec) override;
    // Nothing while it pulses.
    void StartPulse() override;
    // Stops the pulse and leaves the images at alpha 0 (whether it pulsed
    // or not): the owner shows them again as it needs.
    void StopPulse() override;

    bool IsPulsing() const { return mPulsing != 0; }
    bool AreParticlesOn() const { return mParticlesOn != 0; }
    bool HasShadow() const { return mHasShadow != 0; }
    VO50::TPoint GetParticleLocation() const { return mParticleLocation; }
    int32_t GetPulseTime() const { return mPulseTime; }
    float GetPulseMin() const { return mPulseMin; }
    float GetPulseMax() const { return mPulseMax; }
    zvlib::ParticleSystem* GetParticles() const { return mParticles.get(); }
    zvlib::TM_Transform2D& GetPulseTransform() { return *mPulseTransform; }
    VO50::TSprite& GetShadowSprite() { return *mShadowSprite; }
    // The alpha the pulse gives the images now.
    float GetPulseAlpha() const { return mPulseSpec.alpha; }
    size_t GetImageCount() const { return images.size(); }
    // Image i's own alpha (-1 for no such image).
    float GetImageAlpha(size_t i) const { return i < images.size() ? images[i]->spec.alpha : -1.0f; }

private:
    void StartParticles();
    void StopParticles();

    uint8_t mPulsing = 0;
    uint8_t mParticlesOn = 0;
    uint8_t mHasShadow = 0;
    VO50::TPoint mParticleLocation;
    int32_t mPulseTime = 0;
    float mPulseMax = 0.0f;
    float mPulseMin = 0.0f;
    std::shared_ptr<VO50::TSprite> mShadowSprite;
    std::shared_ptr<zvlib::ParticleSystem> mParticles;
    TDrawSpec mPulseSpec;
    std::unique_ptr<zvlib::TM_Transform2D> mPulseTransform;
};

}  // namespace velmora
