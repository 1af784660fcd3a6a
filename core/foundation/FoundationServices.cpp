#include "core/foundation/FoundationServices.h"

#include <atomic>

namespace VO50 {

namespace {
// Read from any thread (clocks), written at start-up and shutdown.
std::atomic<TFoundationServices*> gServices{nullptr};
}  // namespace

void SetFoundationServices(TFoundationServices* services) {
    gServices.store(services);
}

TFoundationServices* FoundationServices() {
    return gServices.load();
}

}  // namespace VO50
