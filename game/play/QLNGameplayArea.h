#pragma once

#include <memory>
#include <vector>

#include "lib/adventure/GameplayArea.h"
#include "lib/visuals/ParticleNodes.h"

namespace zvlib {
class ParticleSystem;
}

namespace velmora {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

// The game's hot spot. Every area is one of three kinds, each with its
// own sounds from "areainfo"'s "soundtable": a magical area (it has a
// click event for a magic whose table "areainfo" has, aether first): its
// highlight pulses in the element's colour while it is active and not
// complete, and particles of the element run along its outline
// ("outlinepath"); a portal ("isportal"), tinted orange; or an interactive
// area. On completion an area can show one or two particle effects for
// "timecompletemax" ms before it answers. Made by the scene factory. Main
// thread only.
class QLNGameplayArea : public zvlib::GameplayArea {
public:
    // The highlight tint of every portal.
    static const VO50::TColor kPortalTint;

    QLNGameplayArea(const VO50::TLuaTable& areaInfo, const VO50::TLuaTable& entry);
    ~QLNGameplayArea() override;

    void Update(uint32_t dtMs) override;
    // The element's particles (screen space), then the library's drawing.
    void Draw(const TDrawSpec& parentSpec) override;
    // The completion particles.
    void PostDraw(const TDrawSpec& parentSpec) override;
    // The magical pulse, then the library's activation.
    void Activate(bool fade, const zvlib::GameplayCallback* callback) override;
    // A highlight that is shown fades out fast first.
    void Deactivate(bool fade, const zvlib::GameplayCallback* callback) override;
    // The library's mask, then the centre and half size the completion
    // particles are placed with.
    bool CreateCollisionMask() override;
    // The completion particles at the centre for "timecompletemax" ms; the
    // callback is answered when they end (at the next update when that time
    // is 0).
    void ShowComplete(const zvlib::GameplayCallback* callback) override;
    // The end of a hover: the highlight bit clears and the magical pulse
    // starts again.
    void Unhighlight(int value) override;
    // The library's completion; a magical pulse that is shown fades out
    // with it (the pulse keeps the library's highlight fade away while the
    // area waits for its magic).
    void Complete(bool fade, const zvlib::GameplayCallback* callback) override;

    // The points of an outline text: its first character skipped, then
    // numbers each followed by a comma, taken in pairs; anything after the
    // last comma, and a lone x at the end, are left out.
    static std::vector<TVec2> ParseOutline(const str& text);

    bool IsMagical() const { return mIsMagical; }
    int32_t GetCompleteTimer() const { return mCompleteTimer; }
    int32_t GetCompleteTime() const { return mCompleteTime; }
    int32_t GetPulseTime() const { return mPulseTime; }
    float GetPulseMax() const { return mPulseMax; }
    const VO50::TColor& GetHighlightTint() const { return mHiliteSpec.color; }
    const zvlib::ParticleVector& GetCentreVector() const { return mCentre; }
    const zvlib::ParticleVector& GetHalfSize() const { return mHalfSize; }
    zvlib::ParticlePathRandom& GetOutline() { return mOutline; }
    zvlib::ParticleSystem* GetElementParticles() const { return mElementParticles.get(); }
    zvlib::ParticleSystem* GetCompleteParticles(int i) const {
        return (i == 0 ? mCompleteParticles1 : mCompleteParticles2).get();
    }
    bool IsWaitingForCompletion() const { return !mCompleteWaiters.empty(); }
    // The answers the end of the display owes.
    size_t GetCompletionAnswersOwed() const {
        size_t n = 0;
        for (const auto& w : mCompleteWaiters) n += w.times;
        return n;
    }

private:
    void StartMagicalPulse();
    void StartElementParticles();
    void StopElementParticles();
    void AnswerCompletion();

    bool mWasHighlighted = false;
    bool mIsMagical = false;
    zvlib::ParticleVector mCentre;
    zvlib::ParticleVector mHalfSize;
    // The outline outlives the systems that read it.
    zvlib::ParticlePathRandom mOutline;
    std::shared_ptr<zvlib::ParticleSystem> mElementParticles;
    std::shared_ptr<zvlib::ParticleSystem> mCompleteParticles1;
    std::shared_ptr<zvlib::ParticleSystem> mCompleteParticles2;
    int32_t mCompleteTimer = 0;
    int32_t mCompleteTime = 0;
    int32_t mPulseTime = 0;
    float mPulseMax = 0.0f;
    // Answered when the completion display ends, once for each show that
    // gave it: a second show restarts the display, and its caller waits
    // with the first. One entry per callback, counted, so that a loop of
    // shows keeps no list.
    struct CompleteWaiter {
        const zvlib::GameplayCallback* callback;
        size_t times;
    };
    std::vector<CompleteWaiter> mCompleteWaiters;
    bool mCompleteAnswerDue = false;
};

}  // namespace velmora
