/*
 * Maps each HttpError to a short fixed text that the caller must not free.
 */
#include "core/host/http/HttpTransport.h"

namespace VO50::host {

const char* HttpErrorName(HttpError error) {
    switch (error) {
        case HttpError::kNone:
            return "none";
        case HttpError::kBadUrl:
            return "bad url";
        case HttpError::kConnect:
            return "connect";
        case HttpError::kTls:
            return "tls";
        case HttpError::kTimeout:
            return "timeout";
        case HttpError::kTooLarge:
            return "too large";
        case HttpError::kHttpStatus:
            return "http status";
        case HttpError::kSink:
            return "sink";
        case HttpError::kCancelled:
            return "cancelled";
        case HttpError::kTransfer:
            return "transfer";
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new error lacks its text.
    return "unknown";
}

}  // namespace VO50::host
