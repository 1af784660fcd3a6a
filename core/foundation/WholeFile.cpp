/*
 * Loads a file into a byte vector, emptied first, and succeeds when its size is within maxBytes
 * and every byte arrives.
 */
#include "core/foundation/WholeFile.h"

#include "core/foundation/TFile.h"

namespace VO50 {

bool ReadWholeFile(const str& file, int64_t maxBytes, std::vector<uint8_t>* out) {
    out->clear();
    TFile f;
    if (!f.Open(file)) return false;
    const int64_t size = f.GetSize();
    if (size < 0 || size > maxBytes) return false;
    out->resize(size_t(size));
    return size == 0 || f.Read(out->data(), size_t(size)) == size_t(size);
}

}  // namespace VO50
