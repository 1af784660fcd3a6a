#pragma once

#include <memory>
#include <vector>

#include "core/foundation/TMersenneTwister.h"
#include "core/particles/TParticleFunction.h"
#include "game/magic/MagicTileSpline.h"

namespace VO50 {
class TLuaParticleSystem;
}

namespace velmora {

// Hands the magic flow's particle script the stretches the flow runs along:
// each new particle reads "dPointOne", which picks one of the active
// stretches at random, then the same stretch's "dPointTwo", "dOffsetOne",
// "dOffsetTwo", "dColorCountMin" and "dColorCountMax" (start and end as the
// flow runs, so a reversed stretch gives its side end first). With no
// stretch at all every value is zeros. Owned by the magic tab, which
// outlives the particle systems that read it. Main thread only.
class QLNParticleSplineController {
public:
    // A value of the stretch picked last, read by name from a script.
    class SplineFunction : public VO50::TParticleFunction {
    public:
        enum Value { kStart, kEnd, kStartOffset, kEndOffset, kColorCountMin, kColorCountMax };
        SplineFunction(QLNParticleSplineController* controller, Value value)
            : mController(controller), mValue(value) {}
        const char* GetClassName() const override;
        uint8_t GetResultSize(uint8_t argumentCount, const uint8_t* argumentSizes) override;
        bool Evaluate(VO50::TParticleContext& context, VO50::TParticleCursor& cursor) override;

    private:
        QLNParticleSplineController* mController;
        Value mValue;
    };

    // The data names, in registration order.
    static constexpr const char* kNames[6] = {"dPointOne",  "dPointTwo",      "dOffsetOne",
                                              "dOffsetTwo", "dColorCountMin", "dColorCountMax"};

    // Seeds its generator from the library clock's last frame time.
    QLNParticleSplineController();

    // The six values as data members of the system.
    void RegisterFunctions(VO50::TLuaParticleSystem& system);
    void ClearSplines();
    void AddSplines(const std::vector<MagicSplinePtr>& list);
    // The active stretches become the ones to pick from; then PickEligible.
    int PickSpline();
    // One of the eligible stretches, uniformly (the first one with none).
    int PickEligible();

    // The stretch picked last, or null when there is none.
    const MagicTileSpline* Current() const;
    VO50::TMersenneTwister& GetGenerator() { return generator; }
    const std::shared_ptr<SplineFunction>& GetFunction(int value) const { return functions[size_t(value)]; }

    int current = 0;
    VO50::TMersenneTwister generator;
    std::vector<std::shared_ptr<SplineFunction>> functions;
    std::vector<int> eligible;
    std::vector<MagicSplinePtr> splines;
};

}  // namespace velmora
