// The sound list comes with the content as text: any text must give ids
// within the handle table it sizes, never an unbounded table.
#include <cstdint>
#include <cstdlib>

#include "lib/audio/AudioManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const zvlib::SoundList list =
        zvlib::AudioManager::ParseSoundList(reinterpret_cast<const char*>(data), size);
    if (list.count < 0 || list.count > 65535) std::abort();
    for (const auto& [name, id] : list.names)
        if (id < 1 || id > list.count || name.IsEmpty()) std::abort();
    return 0;
}
