/*
 * Gives a stretch of flow an alpha that fades in and a record to call when the fade ends. FadeIn
 * starts the tween, whose end leads to OnFadedIn; with no tween manager both happen inside the
 * call.
 */
#include "game/magic/JournalMagicTileSpline.h"

#include "game/magic/MagicTweens.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"

namespace velmora {

// The model is never null after construction, so users of the stretch need no check.
JournalMagicTileSpline::JournalMagicTileSpline(MagicSplinePtr stretch)
    : model(stretch ? std::move(stretch) : std::make_shared<MagicTileSpline>()) {
    transform = std::make_unique<zvlib::TM_Transform2D>(&spec);
}

JournalMagicTileSpline::JournalMagicTileSpline(VO50::TVec2 pointOne, int side, float length,
                                               VO50::TVec2 offsetOne, VO50::TVec2 offsetTwo)
    : JournalMagicTileSpline(
          std::make_shared<MagicTileSpline>(pointOne, side, length, offsetOne, offsetTwo)) {}

// The transform leaves the tween manager as it goes.
JournalMagicTileSpline::~JournalMagicTileSpline() = default;

// Set the record first: with no tween manager it is called before this returns. An earlier fade is
// removed so that its end cannot call the record too soon.
void JournalMagicTileSpline::FadeIn(int durationMs) {
    transform->SetAlpha(0.0f);
    zvlib::TransformManager* tweens = Tweens();
    if (!tweens) {
        transform->SetAlpha(1.0f);
        OnFadedIn();
        return;
    }
    tweens->RemoveTarget(transform.get());
    auto* step = new zvlib::TM_Step();
    step->Add(
        new zvlib::TM_Alpha(uint32_t(durationMs > 0 ? durationMs : 0), 0, 1.0f, zvlib::kCurrentValue, 3));
    tweens->Add(transform.get(), step, nullptr,
                MemberTweenCallback<JournalMagicTileSpline, &JournalMagicTileSpline::OnFadedIn>(this));
}

void JournalMagicTileSpline::OnFadedIn() {
    JournalCallback* done = callback;
    // Cleared before the call, so the record can set a new one and start another fade.
    callback = nullptr;
    if (done) done->Call(0);
}

}  // namespace velmora
