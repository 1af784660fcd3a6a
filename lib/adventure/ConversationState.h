#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/str.h"

namespace zvlib {

using VO50::str;

// The conversation controller's part of the location's saved state: the
// log, oldest first, and what was on show (kind 2 the floating text, kind 4
// the info box). Bytes: the log count, each name (a byte count and the
// name's UTF-8 bytes), the showing byte, and when showing is 1 the kind
// byte with its fields: kind 2 the shown name; kind 4 the box's
// conversation, the text of its first line and the add-to-log byte.
struct ConversationStateRecord {
    std::vector<str> logNames;
    uint8_t showing = 0;
    uint8_t kind = 0;
    str shownName;
    str infoName;
    str infoText;
    bool addToLog = false;

    static constexpr size_t kMaxString = 255;
    static constexpr size_t kMaxNames = 255;

    // What can be written: a name longer than 255 bytes is left out of the
    // log, names past the 255th are left out, and an item on show whose text
    // does not fit is saved as nothing on show. Each such case is described
    // in problems; nothing is ever cut to fit its count byte.
    ConversationStateRecord Fitted(std::vector<std::string>* problems) const;
    // Size of the fitted record.
    size_t GetSize() const;
    // Appends the fitted record; its problems are described in problems.
    void Write(std::vector<uint8_t>& out, std::vector<std::string>* problems = nullptr) const;
    // Reads a record from the start of the bytes. False, with the reason,
    // when the bytes end before the record does; *used is the record's size.
    bool Read(const uint8_t* data, size_t size, size_t* used, std::string* problem);
};

}  // namespace zvlib
