#pragma once

#include <cstdint>

#include "core/foundation/str.h"

namespace VO50 {

class TMutex;
class TTaskList;

// What the foundation needs from the layers above it: the program's time
// base, its task list, the configuration hook and, for urgent loads, the
// renderer's lock and device state. It is the first of the
// services interfaces (one per layer, each declared in the layer that calls
// up through it); docs/architecture.md says how the engine wires them.
//
// The engine's services facade (TPlatform) implements it and installs itself
// while it lives. Without one installed (tests of this layer, or before the
// facade exists) the callers fall back to time 0, no task list, no hook and
// no renderer.
class TFoundationServices {
public:
    virtual ~TFoundationServices() = default;

    // Program milliseconds (the facade's GetTime). Any thread.
    virtual uint32_t GetTime() const = 0;
    // The program's task list; null when there is none. Main thread.
    virtual TTaskList* GetTaskList() const = 0;
    // Runs after every settings write, outside the store's lock; it may write
    // settings of its own.
    virtual void OnSettingChanged(const str& key, const str& value) = 0;
    // The renderer's lock, or null while there is no renderer: a thread that
    // waits for an urgent load lets go of it meanwhile. Any thread.
    virtual TMutex* GetRendererLock() = 0;
    // True while the renderer runs without a device (its option "gfxnull"
    // is "1"): nothing would ever load, so urgent loads do not wait. Any
    // thread.
    virtual bool IsNullDevice() = 0;
};

// Not owned; null removes the services. Main thread, at start-up and
// shutdown only.
void SetFoundationServices(TFoundationServices* services);
// The installed services, or null.
TFoundationServices* FoundationServices();

}  // namespace VO50
