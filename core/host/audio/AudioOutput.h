#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VO50::audio {

// Result of every output and buffer call that can fail. 32-bit codes; a code
// with the top bit set is a failure.
enum class Result : uint32_t {
    Ok = 0,
    InvalidCall = 0x8A510001,    // an argument out of range, or a call out of order
    NoDevice = 0x8A510002,       // there is no sound device to play on
    OutOfMemory = 0x8A510003,    // the buffer's memory could not be had
    BadFormat = 0x8A510004,      // a buffer format the mixer does not take
    AlreadyLocked = 0x8A510005,  // Lock while a lock of the same buffer is open
    NotLocked = 0x8A510006,      // Unlock without a matching Lock
};

inline bool Failed(Result r) {
    return (static_cast<uint32_t>(r) & 0x80000000u) != 0;
}
inline bool Succeeded(Result r) {
    return !Failed(r);
}

// Short constant-like name ("AUDIO_OK", "AUDIOERR_NODEVICE", ...) and a
// one-sentence description; unknown codes give "AUDIOERR_UNKNOWN". Static text.
const char* GetResultName(Result r);
const char* GetResultDescription(Result r);

// The most channels a buffer holds.
inline constexpr int kMaxBufferChannels = 255;

// PCM format of a buffer: 16-bit signed little-endian, interleaved.
//
// The output is stereo. Mono plays on both sides. A buffer of more than two
// channels is folded to stereo as it is mixed; three to eight channels are
// taken in the order the engine's sound files decode to (3: left, centre,
// right; 4: front left, front right, rear left, rear right; 5: left,
// centre, right, rear left, rear right; 6: those and the low-frequency
// channel; 7: left, centre, right, side left, side right, rear centre,
// low-frequency; 8: left, centre, right, side left, side right, rear left,
// rear right, low-frequency). Each channel goes to its side, a centre
// channel to both at -3 dB, the low-frequency channel nowhere, and each
// side is scaled so that its gains add up to 1 (the fold never clips). Past
// eight channels no order is defined: every channel goes to both sides at an
// equal share.
struct BufferFormat {
    int channels = 2;        // 1 to kMaxBufferChannels
    int rate = 44100;        // frames per second, 1..192,000
    int bitsPerSample = 16;  // only 16
    int BlockAlign() const { return channels * bitsPerSample / 8; }
    int BytesPerSecond() const { return BlockAlign() * rate; }
};

// Buffer status bits.
enum StatusBits : uint32_t {
    kStatusPlaying = 0x1,
    kStatusBufferLost = 0x2,  // never set here: a mixer's memory is never lost
    kStatusLooping = 0x4,
};

// Volume in hundredths of a decibel: 0 is the buffer's own level, -10,000 is
// silence. Values outside the range are refused.
inline constexpr int32_t kVolumeMax = 0;
inline constexpr int32_t kVolumeMin = -10000;

// One secondary buffer: a ring of PCM that the mixer plays from, at its own
// format, resampled to the output's rate. The owner writes it region by
// region (Lock, write, Unlock) while it plays.
//
// Cursors are byte offsets in the buffer, always on a frame boundary:
//  - the play cursor is the next frame the mixer will read;
//  - the write cursor is the play cursor plus the bytes the mixer may already
//    have taken for its next output period (the output's write lead, in this
//    buffer's frames), modulo the size. Bytes from the play cursor up to the
//    write cursor may already be on their way to the speaker: a writer must
//    not change them. While stopped the write cursor equals the play cursor.
//
// A buffer may outlive the output that made it; it then plays nowhere.
//
// Threads: any thread. Every call takes only the mixer's own short lock;
// between Lock and Unlock the writer fills a private copy of the region.
class AudioBuffer {
public:
    virtual ~AudioBuffer() = default;

    virtual const BufferFormat& GetFormat() const = 0;
    virtual uint32_t GetSize() const = 0;

    // A region of offset..offset + bytes, inside the buffer (no wrap), that
    // the caller may fill until Unlock. The region starts with the buffer's
    // present contents. One open lock per buffer (AlreadyLocked otherwise).
    virtual Result Lock(uint32_t offset, uint32_t bytes, void** data) = 0;
    // Commits the region given by Lock (data must be that pointer).
    virtual Result Unlock(void* data) = 0;

    // Starts playing from the play cursor; looping wraps at the end, else the
    // buffer stops there and its play cursor returns to 0.
    virtual Result Play(bool looping) = 0;
    // Stops; the play cursor stays where it was.
    virtual Result Stop() = 0;
    virtual Result GetCurrentPosition(uint32_t* play, uint32_t* write) const = 0;
    // Moves the play cursor (rounded down to a frame; below the size).
    virtual Result SetCurrentPosition(uint32_t play) = 0;
    virtual Result SetVolume(int32_t hundredthsDb) = 0;
    virtual Result GetVolume(int32_t* hundredthsDb) const = 0;
    // StatusBits.
    virtual Result GetStatus(uint32_t* status) const = 0;
    // Nothing to restore: the memory is never lost. Ok.
    virtual Result Restore() = 0;
};

// The sound output: 44,100 Hz, 16-bit stereo, and the buffers mixed into it.
// The mixer plays a buffer at the output's rate frame for frame and brings
// any other rate to it with a band-limited resampler, which starts with the
// frame at the play cursor and hears each frame some half of its filter
// (a few dozen frames) after taking it; it copies mono to both channels and
// folds more than two to stereo (BufferFormat), applies the buffer's gain
// and sums in 32 bits. A sum that fits 16 bits
// comes out as it is; past that a peak limiter lowers the whole sum at once
// to within +-32,766 and lets it back up within half a second, so a sum past
// full scale is never clipped and never comes out at full scale.
//
// Failures come back as results; nothing is logged here.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Ok when there is a device to play on, NoDevice otherwise.
    virtual Result CheckDevice() const = 0;
    virtual int GetRate() const = 0;
    virtual int GetChannels() const = 0;
    // Short description of the device ("SDL audio, driver dummy", ...).
    virtual std::string GetDescription() const = 0;

    // A buffer of bytes (a whole number of frames, at least one) in format,
    // silent, stopped, at volume 0 and play cursor 0. BadFormat for channels
    // outside 1..kMaxBufferChannels, a rate outside 1..192,000 or a sample
    // size other than 16 bits; NoDevice without a device.
    virtual Result CreateBuffer(const BufferFormat& format, uint32_t bytes,
                                std::unique_ptr<AudioBuffer>& out) = 0;
};

}  // namespace VO50::audio
