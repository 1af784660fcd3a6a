#pragma once

#include <cstdint>

namespace VO50 {

// Bytes of every sound card buffer, and of the staging block that each
// refill is decoded into before it is copied into a buffer half.
inline constexpr uint32_t kSoundBufferBytes = 524288;
inline constexpr uint32_t kSoundBufferHalfBytes = kSoundBufferBytes / 2;

// The staging block: kSoundBufferBytes bytes, allocated before the program
// entry runs and freed at exit. Only the sound thread uses it.
uint8_t* GetSoundStagingBlock();

}  // namespace VO50
