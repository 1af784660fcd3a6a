// The Speex source on arbitrary bytes: opened, read through, rewound and
// read again; and the builder's memory copy.
#include <cstdint>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/sound/TSpeexDataSource.h"

using namespace VO50;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The closing call registers null with size 0, so an empty input is given a real address to
    // keep it distinct from that.
    static const uint8_t kEmpty = 0;
    RegisterMemoryFile(str("fuzz.spx"), size ? data : &kEmpty, size);
    std::vector<uint8_t> buffer(8192);
    {
        TSpeexDataSource source;
        if (source.Open(str("fuzz.spx"))) {
            uint32_t position = 0;
            // At most 512 reads of 8192 bytes, so a run takes no more than 4 MB of sound; a short
            // read ends it sooner.
            for (int i = 0; i < 512; ++i) {
                const uint32_t got = source.Read(buffer.data(), position, uint32_t(buffer.size()));
                position += got;
                if (got < buffer.size()) break;
            }
            source.Read(buffer.data(), 0, 4096);
            source.Read(buffer.data(), 4096, 4096);
        }
    }
    TSpeexDataSourceBuilder builder;
    if (auto source = builder.Create(str("fuzz.spx"), false)) source->Read(buffer.data(), 0, 4096);
    // The input bytes belong to the fuzzer and last only for this call, so the name must not keep
    // pointing at them.
    RegisterMemoryFile(str("fuzz.spx"), nullptr, 0);
    return 0;
}
