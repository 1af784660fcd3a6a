/*
 * Gives the movie host its do-nothing bodies: Start and IsPlaying answer false, and GetVariable
 * hands back the caller's default.
 */
#include "core/script/windows/TFlashHost.h"

namespace VO50 {

TFlashHost::~TFlashHost() = default;

bool TFlashHost::Start(bool, bool) {
    return false;
}

bool TFlashHost::IsPlaying() {
    return false;
}

void TFlashHost::SetVariable(const str&, const str&) {}

str TFlashHost::GetVariable(const str&, const str& def) {
    return def;
}

void TFlashHost::Close() {}

}  // namespace VO50
