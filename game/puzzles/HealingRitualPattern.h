#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/TVec.h"

namespace velmora {

using VO50::TVec2;

// What a ritual pattern lights while it plays and tests when the player
// repeats it: the scene's glow layers by index (0-based).
class RitualLayers {
public:
    virtual ~RitualLayers() = default;
    virtual void ShowLayer(int index) = 0;
    virtual void HideLayer(int index) = 0;
    virtual void TriggerLayerSound(int index) = 0;
    // The layer is active and a fully opaque pixel of its picture lies at
    // the point.
    virtual bool HitsLayer(int index, const TVec2& point) = 0;
};

// One pattern of the healing ritual: glow layer indices in order. It plays
// itself (each entry dark for a little over 499 ms, then lit with its sound
// for a little over 999 ms) and then takes the player's clicks, one entry
// after another. A plain rule set over RitualLayers; the scene owns the
// timing of the patterns around it.
class HealingRitualPattern {
public:
    static constexpr uint32_t kGapTime = 499;
    static constexpr uint32_t kLitTime = 999;

    explicit HealingRitualPattern(std::vector<int> layers);

    // Advances the playback by ms while it plays; the last entry hidden,
    // the position returns to the first and the playback stops.
    void PlayStep(uint32_t ms, RitualLayers& layers);
    // A click: the layer of the entry at the position, hit at the point,
    // advances the position and is answered; -1 otherwise (also once the
    // pattern has been entered or while it plays).
    int CheckInput(const TVec2& point, RitualLayers& layers);
    // Back to the first entry, both timers 0, playing and unlit.
    void Rewind();

    const std::vector<int>& GetLayers() const { return mLayers; }
    size_t GetPosition() const { return mPosition; }
    bool IsPlaying() const { return mPlaying; }
    bool IsLit() const { return mLit; }
    uint32_t GetGapTimer() const { return mGapTimer; }
    uint32_t GetLitTimer() const { return mLitTimer; }
    // The player has clicked every entry; a pattern without entries has
    // nothing to repeat and counts as entered at once.
    bool IsEntered() const { return mPosition >= mLayers.size(); }

private:
    std::vector<int> mLayers;
    size_t mPosition = 0;
    uint32_t mLitTimer = 0;
    uint32_t mGapTimer = 0;
    bool mPlaying = true;
    bool mLit = false;
};

}  // namespace velmora
