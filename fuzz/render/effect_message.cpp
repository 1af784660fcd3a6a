// Arbitrary bytes as an effect message of a scene file: whatever parses makes
// a chain (or nothing) that writes itself back and reads back to the same
// classes in the same order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/render/TEffect.h"
#include "p3d/effect.pb.h"

using namespace VO50;

namespace {

std::vector<std::string> Classes(const std::shared_ptr<TEffect>& e) {
    std::vector<std::string> out;
    for (TEffect* x = e.get(); x; x = x->GetNext().get()) out.push_back(x->GetClassName());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VxProtoBuf::Effect message;
    if (!message.ParseFromArray(data, static_cast<int>(size))) return 0;
    std::shared_ptr<TEffect> effect = CreateEffectFromMessage("models/fuzz.p3d", message);
    if (!effect) return 0;
    VxProtoBuf::Effect written;
    effect->ToMessage(&written);
    VxProtoBuf::Effect parsed;
    if (!parsed.ParseFromString(written.SerializeAsString())) std::abort();
    if (Classes(CreateEffectFromMessage("models/fuzz.p3d", parsed)) != Classes(effect)) std::abort();
    return 0;
}
