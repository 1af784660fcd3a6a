/*
 * Gives a particle script the geometry and colour counts of a randomly chosen stretch. AddSplines
 * fills the list, PickSpline notes the indices of the active stretches, and from then on each read
 * of the start value picks anew among them. The noted indices are a snapshot, so a stretch added
 * or activated later is not picked until PickSpline runs again.
 */
#include "game/magic/QLNParticleSplineController.h"

#include "core/particles/TLuaParticleSystem.h"
#include "lib/frame/DeltaTime.h"

namespace velmora {

using namespace VO50;

const char* QLNParticleSplineController::SplineFunction::GetClassName() const {
    // The enum value indexes kNames, so the two must keep the same order.
    return kNames[mValue];
}

uint8_t QLNParticleSplineController::SplineFunction::GetResultSize(uint8_t, const uint8_t*) {
    return mValue == kColorCountMin || mValue == kColorCountMax ? 1 : 2;
}

bool QLNParticleSplineController::SplineFunction::Evaluate(TParticleContext&, TParticleCursor& cursor) {
    // Only the start value picks; a script that read another value first would get the previous
    // particle's stretch.
    if (mValue == kStart) mController->PickEligible();
    const MagicTileSpline* s = mController->Current();
    float v[2] = {0.0f, 0.0f};
    if (s) {
        TVec2 p;
        switch (mValue) {
            case kStart:
                p = s->reversed ? s->pointTwo : s->pointOne;
                break;
            case kEnd:
                p = s->reversed ? s->pointOne : s->pointTwo;
                break;
            case kStartOffset:
                // The offsets swap together with the ends, so offsetOne stays with pointOne.
                p = s->reversed ? s->offsetTwo : s->offsetOne;
                break;
            case kEndOffset:
                p = s->reversed ? s->offsetOne : s->offsetTwo;
                break;
            case kColorCountMin:
                p.x = float(s->colourCountMin);
                break;
            case kColorCountMax:
                p.x = float(s->colourCountMax);
                break;
        }
        v[0] = p.x;
        v[1] = p.y;
    }
    return cursor.stack->Push(cursor, v, GetResultSize(0, nullptr));
}

QLNParticleSplineController::QLNParticleSplineController() {
    const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
    // Without a clock the seed is 0 and the picks repeat from run to run.
    generator.Seed(clock ? clock->lastTime : 0u);
    for (int i = 0; i < 6; ++i)
        functions.push_back(std::make_shared<SplineFunction>(this, SplineFunction::Value(i)));
}

void QLNParticleSplineController::RegisterFunctions(TLuaParticleSystem& system) {
    for (size_t i = 0; i < functions.size(); ++i) system.AddDataMember(kNames[i], functions[i].get());
}

void QLNParticleSplineController::ClearSplines() {
    // The indices must go along with the list they point into.
    eligible.clear();
    splines.clear();
}

void QLNParticleSplineController::AddSplines(const std::vector<MagicSplinePtr>& list) {
    splines.insert(splines.end(), list.begin(), list.end());
}

int QLNParticleSplineController::PickSpline() {
    eligible.clear();
    for (size_t i = 0; i < splines.size(); ++i)
        if (splines[i] && splines[i]->active) eligible.push_back(int(i));
    return PickEligible();
}

int QLNParticleSplineController::PickEligible() {
    // Index 0 is only a fallback: Current then gives the first stretch even if it is inactive, or
    // null when the list is empty.
    if (eligible.empty())
        current = 0;
    else if (eligible.size() == 1)
        current = eligible[0];
    else
        current = eligible[size_t(generator.NextDouble() * double(eligible.size()))];
    return current;
}

const MagicTileSpline* QLNParticleSplineController::Current() const {
    return current >= 0 && size_t(current) < splines.size() ? splines[size_t(current)].get() : nullptr;
}

}  // namespace velmora
