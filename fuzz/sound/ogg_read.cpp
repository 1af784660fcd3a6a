// The Ogg Vorbis source on arbitrary bytes: opened as a stream and from its
// memory copy, then read through, with a seek and a rewind. Every whole page
// gets its right checksum first: otherwise the page check refuses nearly
// every change, and the headers and packets behind it are never reached.
#include <cstdint>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/sound/TOggDataSource.h"
#include "tests/core/sound/support/OggPages.h"

using namespace VO50;

// libvorbisfile loses the serial numbers it read when a damaged file fails to
// open (a stray start-of-stream page), and on some damaged chains the headers
// of a link it was reading (allocated by libvorbis on its behalf): a few
// kilobytes inside the libraries, whose frames the fuzzer's fast unwinding
// cannot name. Only this target opens such files by the thousand, so only it
// excuses them; the sound tests, run under the same checker without these
// excuses, open, refuse and close real and chained files.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile.so\nleak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    soundtest::SetOggChecksums(bytes);
    static const uint8_t kEmpty = 0;
    RegisterMemoryFile(str("fuzz.ogg"), size ? bytes.data() : &kEmpty, size);
    std::vector<uint8_t> buffer(16384);
    for (bool stream : {true, false}) {
        TOggDataSource source;
        if (!source.Open(str("fuzz.ogg"), stream)) continue;
        uint32_t position = 0;
        // Bounded: at most 4 MB of PCM per run.
        for (int i = 0; i < 256; ++i) {
            const uint32_t got = source.Read(buffer.data(), position, uint32_t(buffer.size()));
            position += got;
            if (got < buffer.size()) break;
        }
        source.Read(buffer.data(), position / 2, 4096);
        source.Read(buffer.data(), 0, 4096);
    }
    RegisterMemoryFile(str("fuzz.ogg"), nullptr, 0);
    return 0;
}
