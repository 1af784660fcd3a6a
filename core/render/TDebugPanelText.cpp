/*
 * Holds one process-wide factory pointer, read atomically, so that Make builds through the last
 * one set, or returns null.
 */
#include "core/render/TDebugPanelText.h"

#include <atomic>

namespace VO50 {

namespace {
std::atomic<TDebugPanelText::Factory> gFactory{nullptr};
}  // namespace

void TDebugPanelText::SetFactory(Factory factory) {
    gFactory.store(factory);
}

std::unique_ptr<TDebugPanelText> TDebugPanelText::Make() {
    const Factory factory = gFactory.load();
    return factory ? factory() : nullptr;
}

}  // namespace VO50
