#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/foundation/str.h"

namespace velmora {

using VO50::str;

// One line of a finished location's conversations: the number the
// conversation controller keeps with it and its text.
struct ConversationLogEntry {
    uint32_t value = 0;
    str text;
};
// The lines of one finished location.
using ConversationLogBlock = std::vector<ConversationLogEntry>;

// The per-user conversation log: one block per finished location, in the
// order the locations were finished. A block is a u32 entry count, then per
// entry a u32 value, a u32 text length and that many bytes of text (no
// terminator); every number little-endian.
//
// The file is outside data: the reader bounds every count and length by the
// bytes left, stops at the first block that does not fit, logs it and keeps
// the whole blocks before it. Appending after a cut block (a write that
// never finished) drops the cut bytes first, so the new block follows the
// last whole one. Engine file names; main thread.
class ConversationLogFile {
public:
    // The largest file read (far beyond any game's conversations).
    static constexpr int64_t kMaxFileBytes = 16 << 20;

    // The file name for a user: format (the localised "journal_dialog"
    // text, one string token) filled with the sanitised user name.
    static str FormatFileName(const str& format, const str& userName);
    // The user name as a safe part of a file name: "/", "\", ":", NUL and
    // other control characters become "_", and so does a "." that begins
    // or ends the name or follows another ".", so no ".." can form; an
    // empty name is "_".
    static str SanitizeUserName(const str& userName);

    // An empty log (any old one is replaced). False when it cannot be written.
    static bool Create(const str& fileName);
    // Adds one block at the end (the file is made when missing). False,
    // with a log line, when it cannot be written.
    static bool AppendBlock(const str& fileName, const ConversationLogBlock& block);
    // The first maxBlocks blocks (all when negative); fewer when the file
    // has fewer whole blocks; none without a file.
    static std::vector<ConversationLogBlock> Read(const str& fileName, int maxBlocks = -1);
    // Deletes the file ("user:" names only); false when nothing was removed.
    static bool Remove(const str& fileName);

    // The codec itself. Parse reads whole blocks from the bytes (at most
    // maxBlocks when not negative) and gives the byte length they span in
    // *goodBytes; *fault describes the first bad block (empty when none).
    static std::vector<uint8_t> EncodeBlock(const ConversationLogBlock& block);
    static std::vector<ConversationLogBlock> Parse(const uint8_t* data, size_t size, int maxBlocks,
                                                   size_t* goodBytes, str* fault);
};

}  // namespace velmora
