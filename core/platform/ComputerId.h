#pragma once

#include <cstdint>

#include "core/foundation/str.h"

namespace VO50 {

namespace host {
class SystemInfo;
}

// The computer identifier: 16 printable ASCII characters (no blank, comma
// or double quote) derived from the first network adapter's hardware
// address; the same adapter always gives the same text. A machine without
// one gets an identifier from a fresh random GUID, different every call.
// The system is the host's (the engine picks it).
str MakeComputerId(host::SystemInfo& system);

// The text of eight address bytes (a shorter address padded with zeros),
// before the last two are replaced by the fourth and fifth.
str ComputerIdFromBytes(const uint8_t address[8]);

}  // namespace VO50
