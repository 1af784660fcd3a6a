// A player's conversation log is a file anyone can edit: the reader must
// keep within the bytes, never take more entries than the bytes can hold,
// and what it keeps must encode back to the bytes it spans.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/base/ConversationLogFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    size_t good = 0;
    velmora::str fault;
    const auto blocks = velmora::ConversationLogFile::Parse(data, size, -1, &good, &fault);
    if (good > size) abort();
    if (fault.IsEmpty() != (good == size)) abort();
    std::vector<uint8_t> again;
    for (const auto& block : blocks) {
        const std::vector<uint8_t> bytes = velmora::ConversationLogFile::EncodeBlock(block);
        again.insert(again.end(), bytes.begin(), bytes.end());
    }
    if (again.size() != good || (good && std::vector<uint8_t>(data, data + good) != again)) abort();
    return 0;
}
