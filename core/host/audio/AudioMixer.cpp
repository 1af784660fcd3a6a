#include "core/host/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <speex/speex_resampler.h>

namespace VO50::audio {

namespace {

constexpr int kMaxRate = 192000;

// Band-limited resampling for buffers whose rate is not the output's: the
// library's desktop quality keeps aliases and images some 90 dB below the
// tone that makes them, at a few milliseconds of one core per second of
// stereo sound.
constexpr int kResampleQuality = SPEEX_RESAMPLER_QUALITY_DESKTOP;
// Output frames made per resampler call (the scratch arrays' size).
constexpr uint32_t kResampleBlock = 512;

// A resampler state of the library, freed with it.
struct ResamplerDeleter {
    void operator()(SpeexResamplerState* state) const { speex_resampler_destroy(state); }
};
using Resampler = std::unique_ptr<SpeexResamplerState, ResamplerDeleter>;
// One single-channel state per channel of a buffer, each reading and writing
// every channels-th float: a state of several channels does not clear all of
// their history when it is reset.
using Resamplers = std::vector<Resampler>;

int16_t ReadSample(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

enum FoldPlace { kFoldLeft, kFoldRight, kFoldCentre, kFoldLowFrequency };

// Where channel c of a buffer of 3 to 8 channels sits (BufferFormat).
FoldPlace FoldPlaceOf(int channels, int c) {
    static const FoldPlace k3[] = {kFoldLeft, kFoldCentre, kFoldRight};
    static const FoldPlace k4[] = {kFoldLeft, kFoldRight, kFoldLeft, kFoldRight};
    static const FoldPlace k5[] = {kFoldLeft, kFoldCentre, kFoldRight, kFoldLeft, kFoldRight};
    static const FoldPlace k6[] = {kFoldLeft, kFoldCentre, kFoldRight,
                                   kFoldLeft, kFoldRight,  kFoldLowFrequency};
    static const FoldPlace k7[] = {kFoldLeft,  kFoldCentre, kFoldRight,       kFoldLeft,
                                   kFoldRight, kFoldCentre, kFoldLowFrequency};
    static const FoldPlace k8[] = {kFoldLeft,  kFoldCentre, kFoldRight, kFoldLeft,
                                   kFoldRight, kFoldLeft,   kFoldRight, kFoldLowFrequency};
    static const FoldPlace* const kOrders[] = {k3, k4, k5, k6, k7, k8};
    return kOrders[channels - 3][c];
}

// The gain of each channel of a buffer of more than two on the left and on
// the right side.
void FoldGains(int channels, std::vector<float>& left, std::vector<float>& right) {
    left.assign(static_cast<size_t>(channels), 0.0f);
    right.assign(static_cast<size_t>(channels), 0.0f);
    if (channels > 8) {
        std::fill(left.begin(), left.end(), 1.0f / static_cast<float>(channels));
        std::fill(right.begin(), right.end(), 1.0f / static_cast<float>(channels));
        return;
    }
    const float kCentreGain = std::sqrt(0.5f);
    float sumLeft = 0.0f, sumRight = 0.0f;
    for (int c = 0; c < channels; ++c) {
        const FoldPlace place = FoldPlaceOf(channels, c);
        left[size_t(c)] = place == kFoldLeft ? 1.0f : place == kFoldCentre ? kCentreGain : 0.0f;
        right[size_t(c)] = place == kFoldRight ? 1.0f : place == kFoldCentre ? kCentreGain : 0.0f;
        sumLeft += left[size_t(c)];
        sumRight += right[size_t(c)];
    }
    for (float& g : left) g /= sumLeft;
    for (float& g : right) g /= sumRight;
}

}  // namespace

class MixBuffer;

// The sum of many sounds may pass full scale, where clamping would square
// the waves off (a harsh crackle). A peak limiter on the sum brings such a
// stretch under full scale: its gain drops at once to what the loudest
// frame needs and comes back smoothly. A sum that fits 16 bits passes
// untouched while the gain is 1, so one sound alone comes out as it was
// made, its own full-scale samples included.
struct MixLimiter {
    // The largest magnitude let out of a cut sum: full scale itself is the
    // mark of a clip.
    static constexpr float kCeiling = 32766.0f;
    // Seconds for the gain to come most of the way back after a peak (the
    // time constant of its return).
    static constexpr float kRelease = 0.15f;
    static constexpr float kReleaseTarget = 1.05f;

    float gain = 1.0f;
    float release = 0.0f;  // share of the way back to 1 per frame

    void SetRate(int rate) { release = 1.0f - std::exp(-1.0f / (kRelease * static_cast<float>(rate))); }

    // acc: interleaved stereo sums; out: the frames let out.
    void Apply(const int32_t* acc, int16_t* out, size_t frames) {
        for (size_t i = 0; i < frames; ++i) {
            const int32_t l = acc[2 * i], r = acc[2 * i + 1];
            // A sum that fits 16 bits needs no cut; one that does not is
            // brought under full scale.
            const bool over = l > INT16_MAX || l < INT16_MIN || r > INT16_MAX || r < INT16_MIN;
            const float needed =
                over ? kCeiling / static_cast<float>(std::max(std::abs(l), std::abs(r))) : 1.0f;
            // Back up towards a little above 1, so that it arrives at 1 (in
            // under half a second from a deep cut) rather than only nearing it.
            if (gain < 1.0f) gain = std::min(1.0f, gain + (kReleaseTarget - gain) * release);
            gain = std::min(gain, needed);
            if (gain == 1.0f) {
                out[2 * i] = static_cast<int16_t>(l);
                out[2 * i + 1] = static_cast<int16_t>(r);
                continue;
            }
            const auto limit = [this](int32_t v) {
                const long scaled = std::lrint(static_cast<float>(v) * gain);
                return static_cast<int16_t>(std::clamp<long>(scaled, -32766, 32766));
            };
            out[2 * i] = limit(l);
            out[2 * i + 1] = limit(r);
        }
    }
};

struct MixerCore {
    std::mutex mutex;
    int rate = 44100;
    uint32_t writeLeadFrames = 0;
    std::vector<MixBuffer*> buffers;  // live buffers, guarded by mutex
    std::vector<int32_t> accumulator;
    MixLimiter limiter;
};

class MixBuffer final : public AudioBuffer {
public:
    MixBuffer(std::shared_ptr<MixerCore> core, const BufferFormat& format, std::vector<uint8_t>&& data,
              Resamplers resamplers)
        : mCore(std::move(core)),
          mFormat(format),
          mData(std::move(data)),
          mResamplers(std::move(resamplers)) {
        mFrames = static_cast<uint32_t>(mData.size() / mFormat.BlockAlign());
        mStep = (static_cast<uint64_t>(mFormat.rate) << 32) / static_cast<uint64_t>(mCore->rate);
        if (mFormat.channels > 2) FoldGains(mFormat.channels, mFoldLeft, mFoldRight);
        std::lock_guard<std::mutex> hold(mCore->mutex);
        mCore->buffers.push_back(this);
    }

    ~MixBuffer() override {
        std::lock_guard<std::mutex> hold(mCore->mutex);
        auto& list = mCore->buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    const BufferFormat& GetFormat() const override { return mFormat; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(mData.size()); }

    Result Lock(uint32_t offset, uint32_t bytes, void** data) override {
        if (!data || bytes == 0 || offset > mData.size() || bytes > mData.size() - offset)
            return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(mCore->mutex);
        if (mLocked) return Result::AlreadyLocked;
        try {
            mRegion.assign(mData.begin() + offset, mData.begin() + offset + bytes);
        } catch (const std::bad_alloc&) {
            return Result::OutOfMemory;
        }
        mRegionOffset = offset;
        mLocked = true;
        *data = mRegion.data();
        return Result::Ok;
    }

    Result Unlock(void* data) override {
        std::lock_guard<std::mutex> hold(mCore->mutex);
        if (!mLocked || data != mRegion.data()) return Result::NotLocked;
        std::memcpy(mData.data() + mRegionOffset, mRegion.data(), mRegion.size());
        mLocked = false;
        return Result::Ok;
    }

    Result Play(bool looping) override {
        std::lock_guard<std::mutex> hold(mCore->mutex);
        mPlaying = true;
        mLooping = looping;
        return Result::Ok;
    }

    Result Stop() override {
        std::lock_guard<std::mutex> hold(mCore->mutex);
        mPlaying = false;
        return Result::Ok;
    }

    Result GetCurrentPosition(uint32_t* play, uint32_t* write) const override {
        std::lock_guard<std::mutex> hold(mCore->mutex);
        const uint32_t frame = static_cast<uint32_t>(mPosition >> 32);
        uint32_t writeFrame = frame;
        if (mPlaying) {
            // The output frames of one period cover this many of our frames,
            // plus the one the interpolation reads ahead.
            const uint64_t lead =
                (static_cast<uint64_t>(mCore->writeLeadFrames) * mFormat.rate + mCore->rate - 1) /
                    mCore->rate +
                1;
            writeFrame = static_cast<uint32_t>((frame + lead) % mFrames);
        }
        const uint32_t block = static_cast<uint32_t>(mFormat.BlockAlign());
        if (play) *play = frame * block;
        if (write) *write = writeFrame * block;
        return Result::Ok;
    }

    Result SetCurrentPosition(uint32_t play) override {
        if (play >= mData.size()) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(mCore->mutex);
        mPosition = static_cast<uint64_t>(play / mFormat.BlockAlign()) << 32;
        // What the filter holds came from before the jump.
        mFresh = true;
        return Result::Ok;
    }

    Result SetVolume(int32_t hundredthsDb) override {
        if (hundredthsDb > kVolumeMax || hundredthsDb < kVolumeMin) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(mCore->mutex);
        mVolume = hundredthsDb;
        mGain = AudioMixer::GainOf(hundredthsDb);
        return Result::Ok;
    }

    Result GetVolume(int32_t* hundredthsDb) const override {
        if (!hundredthsDb) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(mCore->mutex);
        *hundredthsDb = mVolume;
        return Result::Ok;
    }

    Result GetStatus(uint32_t* status) const override {
        if (!status) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(mCore->mutex);
        *status = (mPlaying ? kStatusPlaying : 0u) | (mPlaying && mLooping ? kStatusLooping : 0u);
        return Result::Ok;
    }

    Result Restore() override { return Result::Ok; }

    // Adds this buffer's next frames into acc (interleaved stereo). Mixer lock
    // held.
    void MixInto(int32_t* acc, uint32_t frames) {
        if (!mPlaying || mFrames == 0) return;
        if (!mResamplers.empty()) {
            MixResampled(acc, frames);
            return;
        }
        const uint32_t block = static_cast<uint32_t>(mFormat.BlockAlign());
        const uint8_t* base = mData.data();
        const float gain = mGain;
        for (uint32_t i = 0; i < frames; ++i) {
            const uint32_t frame = static_cast<uint32_t>(mPosition >> 32);
            const float t = static_cast<float>(static_cast<uint32_t>(mPosition)) * (1.0f / 4294967296.0f);
            uint32_t next = frame + 1;
            if (next >= mFrames) next = mLooping ? 0 : frame;
            float s0[2], s1[2];
            Sides(base + size_t(frame) * block, s0);
            Sides(base + size_t(next) * block, s1);
            for (int c = 0; c < 2; ++c)
                acc[2 * i + c] += static_cast<int32_t>(std::lrint((s0[c] + (s1[c] - s0[c]) * t) * gain));
            mPosition += mStep;
            if ((mPosition >> 32) >= mFrames) {
                if (mLooping) {
                    mPosition -= static_cast<uint64_t>(mFrames) << 32;
                } else {
                    mPosition = 0;
                    mPlaying = false;
                    return;
                }
            }
        }
    }

private:
    // The frame at p as its left and right side: mono on both, more than two
    // channels folded.
    void Sides(const uint8_t* p, float* sides) const {
        const int channels = mFormat.channels;
        if (channels <= 2) {
            sides[0] = ReadSample(p);
            sides[1] = channels == 1 ? sides[0] : ReadSample(p + 2);
            return;
        }
        float left = 0.0f, right = 0.0f;
        for (int c = 0; c < channels; ++c) {
            const float sample = ReadSample(p + 2 * c);
            left += sample * mFoldLeft[size_t(c)];
            right += sample * mFoldRight[size_t(c)];
        }
        sides[0] = left;
        sides[1] = right;
    }

    // Channels the resampler runs on: one for mono, else the two sides.
    int ResampledChannels() const { return mFormat.channels == 1 ? 1 : 2; }

    // The band-limited path. The play cursor is the next frame the filter
    // takes; it keeps the frames before it, so a stop and a new start go on
    // without a seam. A jump of the cursor, or the end of a one-shot buffer,
    // starts the filter again from silence.
    void MixResampled(int32_t* acc, uint32_t frames) {
        if (mFresh) {
            for (const Resampler& state : mResamplers) {
                speex_resampler_reset_mem(state.get());
                // The first frame out is the frame at the cursor, not the
                // filter's delay of silence before it.
                speex_resampler_skip_zeros(state.get());
            }
            mFresh = false;
        }
        const int channels = ResampledChannels();
        const uint32_t block = static_cast<uint32_t>(mFormat.BlockAlign());
        // Input frames one block of output needs, and a margin for the filter's
        // position between frames.
        const uint32_t inputBlock = static_cast<uint32_t>(
            (static_cast<uint64_t>(kResampleBlock) * mFormat.rate + mCore->rate - 1) / mCore->rate + 2);
        mInput.resize(static_cast<size_t>(inputBlock) * channels);
        mOutput.resize(static_cast<size_t>(kResampleBlock) * channels);
        uint32_t frame = static_cast<uint32_t>(mPosition >> 32);
        uint32_t done = 0;
        while (done < frames) {
            const uint32_t wanted = std::min(frames - done, kResampleBlock);
            const uint32_t given = std::min(mFrames - frame, inputBlock);
            const uint8_t* source = mData.data() + static_cast<size_t>(frame) * block;
            if (mFormat.channels <= 2) {
                for (uint32_t i = 0; i < given * static_cast<uint32_t>(channels); ++i)
                    mInput[i] = ReadSample(source + 2 * i);
            } else {
                for (uint32_t i = 0; i < given; ++i)
                    Sides(source + size_t(i) * block, &mInput[2 * size_t(i)]);
            }
            spx_uint32_t taken = given, made = wanted;
            Resample(mInput.data(), taken, made);
            AddOutput(acc + 2 * done, made);
            done += made;
            frame += taken;
            if (frame >= mFrames) {
                frame = 0;
                if (!mLooping) {
                    // The filter's last frames come out against silence.
                    spx_uint32_t silence =
                        static_cast<spx_uint32_t>(speex_resampler_get_input_latency(mResamplers[0].get()));
                    made = std::min(frames - done, kResampleBlock);
                    Resample(nullptr, silence, made);
                    AddOutput(acc + 2 * done, made);
                    mPosition = 0;
                    mPlaying = false;
                    mFresh = true;
                    return;
                }
            }
            if (taken == 0 && made == 0) break;  // nothing moves: never spin
        }
        mPosition = static_cast<uint64_t>(frame) << 32;
    }

    // Runs every channel's state over input (interleaved; null: silence) into
    // mOutput. taken and made: frames offered and room, then frames used and
    // made (the same for every channel: the states are alike).
    void Resample(const float* input, spx_uint32_t& taken, spx_uint32_t& made) {
        const spx_uint32_t offered = taken, room = made;
        for (size_t c = 0; c < mResamplers.size(); ++c) {
            taken = offered;
            made = room;
            speex_resampler_process_float(mResamplers[c].get(), 0, input ? input + c : nullptr, &taken,
                                          mOutput.data() + c, &made);
        }
    }

    // Adds frames of the resampler's output, at the buffer's gain.
    void AddOutput(int32_t* acc, uint32_t frames) const {
        const float gain = mGain;
        for (uint32_t i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c) {
                const float sample = ResampledChannels() == 1 ? mOutput[i] : mOutput[2 * i + c];
                acc[2 * i + c] += static_cast<int32_t>(std::lrint(sample * gain));
            }
    }

    std::shared_ptr<MixerCore> mCore;
    BufferFormat mFormat;
    std::vector<uint8_t> mData;
    Resamplers mResamplers;                    // none when the buffer plays at the output's rate
    std::vector<float> mFoldLeft, mFoldRight;  // more than two channels: each one's gain on a side
    bool mFresh = true;                        // the resampler starts from silence at the next mix
    std::vector<float> mInput, mOutput;
    uint32_t mFrames = 0;
    uint64_t mStep = 0;      // source frames per output frame, 32.32 fixed point
    uint64_t mPosition = 0;  // source frame, 32.32 fixed point
    bool mPlaying = false;
    bool mLooping = false;
    int32_t mVolume = 0;
    float mGain = 1.0f;
    bool mLocked = false;
    uint32_t mRegionOffset = 0;
    std::vector<uint8_t> mRegion;
};

AudioMixer::AudioMixer(bool present, int rate, uint32_t writeLeadFrames)
    : mCore(std::make_shared<MixerCore>()), mPresent(present) {
    mCore->rate = rate > 0 ? rate : 44100;
    mCore->writeLeadFrames = writeLeadFrames;
    mCore->limiter.SetRate(mCore->rate);
}

AudioMixer::~AudioMixer() = default;

Result AudioMixer::CheckDevice() const {
    return mPresent ? Result::Ok : Result::NoDevice;
}

int AudioMixer::GetRate() const {
    return mCore->rate;
}

uint32_t AudioMixer::GetWriteLeadFrames() const {
    std::lock_guard<std::mutex> hold(mCore->mutex);
    return mCore->writeLeadFrames;
}

void AudioMixer::SetWriteLeadFrames(uint32_t frames) {
    std::lock_guard<std::mutex> hold(mCore->mutex);
    mCore->writeLeadFrames = frames;
}

float AudioMixer::GainOf(int32_t hundredthsDb) {
    if (hundredthsDb <= kVolumeMin) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

Result AudioMixer::CreateBuffer(const BufferFormat& format, uint32_t bytes,
                                std::unique_ptr<AudioBuffer>& out) {
    out.reset();
    if (!mPresent) return Result::NoDevice;
    if (format.channels < 1 || format.channels > kMaxBufferChannels || format.rate < 1 ||
        format.rate > kMaxRate || format.bitsPerSample != 16)
        return Result::BadFormat;
    const uint32_t block = static_cast<uint32_t>(format.BlockAlign());
    if (bytes < block || bytes % block != 0) return Result::InvalidCall;
    Resamplers resamplers;
    if (format.rate != mCore->rate) {
        // More than two channels are folded to stereo before the resampler.
        const int resampled = std::min(format.channels, 2);
        for (int c = 0; c < resampled; ++c) {
            int error = RESAMPLER_ERR_SUCCESS;
            Resampler state(speex_resampler_init(1, static_cast<spx_uint32_t>(format.rate),
                                                 static_cast<spx_uint32_t>(mCore->rate), kResampleQuality,
                                                 &error));
            if (!state) return error == RESAMPLER_ERR_ALLOC_FAILED ? Result::OutOfMemory : Result::BadFormat;
            speex_resampler_set_input_stride(state.get(), static_cast<spx_uint32_t>(resampled));
            speex_resampler_set_output_stride(state.get(), static_cast<spx_uint32_t>(resampled));
            resamplers.push_back(std::move(state));
        }
    }
    std::vector<uint8_t> data;
    try {
        data.assign(bytes, 0);
        out = std::make_unique<MixBuffer>(mCore, format, std::move(data), std::move(resamplers));
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
    return Result::Ok;
}

void AudioMixer::Mix(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> hold(mCore->mutex);
    std::vector<int32_t>& acc = mCore->accumulator;
    acc.assign(static_cast<size_t>(frames) * 2, 0);
    for (MixBuffer* buffer : mCore->buffers) buffer->MixInto(acc.data(), frames);
    mCore->limiter.Apply(acc.data(), out, frames);
}

const char* GetResultName(Result r) {
    switch (r) {
        case Result::Ok:
            return "AUDIO_OK";
        case Result::InvalidCall:
            return "AUDIOERR_INVALIDCALL";
        case Result::NoDevice:
            return "AUDIOERR_NODEVICE";
        case Result::OutOfMemory:
            return "AUDIOERR_OUTOFMEMORY";
        case Result::BadFormat:
            return "AUDIOERR_BADFORMAT";
        case Result::AlreadyLocked:
            return "AUDIOERR_ALREADYLOCKED";
        case Result::NotLocked:
            return "AUDIOERR_NOTLOCKED";
    }
    return "AUDIOERR_UNKNOWN";
}

const char* GetResultDescription(Result r) {
    switch (r) {
        case Result::Ok:
            return "The call succeeded.";
        case Result::InvalidCall:
            return "An argument is out of range or the call is out of order.";
        case Result::NoDevice:
            return "There is no sound device to play on.";
        case Result::OutOfMemory:
            return "Not enough memory for the sound buffer.";
        case Result::BadFormat:
            return "The sound buffer's format is not supported.";
        case Result::AlreadyLocked:
            return "The sound buffer is already locked.";
        case Result::NotLocked:
            return "The sound buffer is not locked.";
    }
    return "The result code is not known to the sound output.";
}

}  // namespace VO50::audio
