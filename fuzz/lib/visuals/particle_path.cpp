// Particle paths come with the content as text: any text must give a path
// whose random points lie on it (or a refusal), never a read outside it.
#include <cmath>
#include <cstdint>

#include "lib/visuals/ParticleNodes.h"

using namespace zvlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParticlePathRandom node;
    node.SetPath(VO50::str::FromBytes(reinterpret_cast<const char*>(data), int(size)));
    float values[VO50::TParticleStack::kMaxFloats] = {};
    uint8_t sizes[VO50::TParticleStack::kMaxEntries] = {};
    for (int i = 0; i < 16; ++i) {
        VO50::TParticleStack stack;
        stack.data = values;
        stack.sizes = sizes;
        stack.capacity = VO50::TParticleStack::kMaxEntries;
        stack.dataCapacity = VO50::TParticleStack::kMaxFloats;
        VO50::TParticleContext context;
        VO50::TParticleCursor cursor;
        cursor.stack = &stack;
        if (!node.Evaluate(context, cursor)) break;
    }
    return 0;
}
