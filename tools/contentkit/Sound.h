#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/contentkit/Fields.h"

namespace contentkit {

// Renders a sound recipe to mono samples (-1..1) at its rate: the voices
// ("chime", "tone", "noise", "click") mixed, an optional seamless loop, a
// peak normalised to "peak". README.md lists the fields.
std::vector<float> RenderSound(const Fields& sound, int rate, uint32_t seed);

// Ogg Vorbis, mono, with a fixed stream serial number and no comments, so
// the same samples always give the same bytes (on one build of libvorbis).
void WriteOgg(const std::string& path, const std::vector<float>& samples, int rate, float quality,
              uint32_t serial);

}  // namespace contentkit
