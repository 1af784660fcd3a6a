// The Ogg Vorbis source on arbitrary bytes: opened as a stream and from its
// memory copy, then read through, with a seek and a rewind. Every whole page
// gets its right checksum first: otherwise the page check refuses nearly
// every change, and the headers and packets behind it are never reached.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/FileNames.h"
#include "core/sound/TDownmixDataSource.h"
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
        auto ogg = std::make_shared<TOggDataSource>();
        if (!ogg->Open(str("fuzz.ogg"), stream)) continue;
        // What the mixer is given: more than two channels come folded to
        // stereo, each folded frame decoding a frame of every channel.
        const std::shared_ptr<TSoundDataSource> played = MakePlayableSource(ogg);
        TSoundDataSource& source = *played;
        uint32_t position = 0;
        // Bounded: at most 4 MB of PCM per run, less when folded.
        const int reads = played == ogg ? 256 : 16;
        for (int i = 0; i < reads; ++i) {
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
