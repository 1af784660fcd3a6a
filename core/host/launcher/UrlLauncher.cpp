/*
 * Returns the reason for the first check that fails.
 */
#include "core/host/launcher/UrlLauncher.h"

namespace VO50::host {

std::string CheckLaunchArgument(const std::string& url) {
    if (url.empty()) return "empty address";
    // As a C string the argument would end at the NUL.
    if (url.find('\0') != std::string::npos) return "address contains a NUL byte";
    if (url[0] == '-') return "address starts with '-'";
    return {};
}

}  // namespace VO50::host
