#include <algorithm>

#include "core/foundation/TFile.h"
#include "core/script/text/FontCache.h"

namespace VO50 {

bool ReadFontFile(const str& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    TFile file;
    if (!file.Open(name, kFileRead)) return false;
    const int64_t size = file.GetSize();
    // The caller refuses what is too large; read one byte past the limit so
    // it can tell, never more.
    if (size < 0) return false;
    const size_t wanted = size_t(std::min<int64_t>(size, int64_t(kMaxFontFileBytes) + 1));
    bytes.resize(wanted);
    bytes.resize(file.Read(bytes.data(), wanted));
    return true;
}

}  // namespace VO50
