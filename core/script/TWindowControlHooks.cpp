/*
 * Holds the one shared hook table, created with null entries on first use.
 */
#include "core/script/TWindowControlHooks.h"

namespace VO50 {

TWindowControlHooks& WindowControlHooks() {
    static TWindowControlHooks hooks;
    return hooks;
}

}  // namespace VO50
