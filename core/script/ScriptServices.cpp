/*
 * Holds the one process-wide services pointer; it is unowned and starts null.
 */
#include "core/script/ScriptServices.h"

namespace VO50 {

namespace {
TScriptServices* gServices = nullptr;
}  // namespace

void SetScriptServices(TScriptServices* services) {
    gServices = services;
}

TScriptServices* ScriptServices() {
    return gServices;
}

}  // namespace VO50
