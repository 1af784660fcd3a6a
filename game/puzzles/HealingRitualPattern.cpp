/*
 * Steps one list of layer indices through dark and lit phases, then reuses the same position to
 * count the player's matching clicks, so playback has to end before input is accepted.
 */
#include "game/puzzles/HealingRitualPattern.h"

#include <utility>

namespace velmora {

HealingRitualPattern::HealingRitualPattern(std::vector<int> layers) : mLayers(std::move(layers)) {
    mPlaying = !mLayers.empty();
}

void HealingRitualPattern::PlayStep(uint32_t ms, RitualLayers& layers) {
    if (!mPlaying) return;
    if (mLayers.empty()) {
        mPlaying = false;
        return;
    }
    const int layer = mLayers[mPosition];
    if (!mLit) {
        mGapTimer += ms;
        // A total of 499 stays dark, 500 lights it; one call makes at most one change, however
        // long ms is.
        if (mGapTimer <= kGapTime) return;
        mLit = true;
        layers.ShowLayer(layer);
        mLitTimer = 0;
        layers.TriggerLayerSound(layer);
        return;
    }
    mLitTimer += ms;
    if (mLitTimer <= kLitTime) return;
    mLit = false;
    layers.HideLayer(layer);
    ++mPosition;
    mGapTimer = 0;
    if (mPosition >= mLayers.size()) {
        // IsEntered looks at the position alone, so leaving it at the end would count the pattern
        // as repeated before the player clicked.
        mPosition = 0;
        mPlaying = false;
    }
}

int HealingRitualPattern::CheckInput(const TVec2& point, RitualLayers& layers) {
    if (mPlaying || IsEntered()) return -1;
    const int layer = mLayers[mPosition];
    if (!layers.HitsLayer(layer, point)) return -1;
    ++mPosition;
    return layer;
}

void HealingRitualPattern::Rewind() {
    mPosition = 0;
    mLitTimer = 0;
    mGapTimer = 0;
    mPlaying = !mLayers.empty();
    mLit = false;
}

}  // namespace velmora
