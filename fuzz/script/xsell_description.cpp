// The cross-sell description reader on arbitrary bytes, and the link texts
// made from what it read.
#include <cstddef>
#include <cstdint>

#include "core/script/windows/TXSellWindow.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TXSellDescription description;
    ParseXSellDescription(reinterpret_cast<const char*>(data), size, &description);
    if (description.games.size() > size_t(TXSellWindow::kGameLinks)) __builtin_trap();
    for (size_t i = 0; i < description.games.size(); ++i) {
        if (description.games[i].colour.ByteLength() != 6) __builtin_trap();
        XSellLabel(description.games[i], int(i) + 1);
    }
    return 0;
}
