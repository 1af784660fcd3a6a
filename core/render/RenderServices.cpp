/*
 * Keeps one global services pointer, null until SetRenderServices stores one for RenderServices to
 * return.
 */
#include "core/render/RenderServices.h"

namespace VO50 {

namespace {
TRenderServices* gServices = nullptr;
}  // namespace

void SetRenderServices(TRenderServices* services) {
    gServices = services;
}

TRenderServices* RenderServices() {
    return gServices;
}

}  // namespace VO50
