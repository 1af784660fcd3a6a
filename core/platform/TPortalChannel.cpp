/*
 * Holds the installed channel and falls back to one that drops posts while none is set.
 */
#include "core/platform/TPortalChannel.h"

#include <utility>

namespace VO50 {

namespace {

std::unique_ptr<TPortalChannel>& Installed() {
    // Allocated once and never deleted, so it stays usable during static destruction.
    static auto* channel = new std::unique_ptr<TPortalChannel>();
    return *channel;
}

}  // namespace

void SetPortalChannel(std::unique_ptr<TPortalChannel> channel) {
    Installed() = std::move(channel);
}

TPortalChannel& GetPortalChannel() {
    static TNullPortalChannel dropping;
    TPortalChannel* channel = Installed().get();
    return channel ? *channel : dropping;
}

}  // namespace VO50
