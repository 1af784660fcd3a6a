#include "core/host/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace VO50::audio {

namespace {

constexpr int kMaxRate = 192000;

int16_t ReadSample(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

class MixBuffer;

struct MixerCore {
    std::mutex mutex;
    int rate = 44100;
    uint32_t writeLeadFrames = 0;
    std::vector<MixBuffer*> buffers;  // live buffers, guarded by mutex
    std::vector<int32_t> accumulator;
};

class MixBuffer final : public AudioBuffer {
public:
    MixBuffer(std::shared_ptr<MixerCore> core, const BufferFormat& format, std::vector<uint8_t>&& data)
        : mCore(std::move(core)), mFormat(format), mData(std::move(data)) {
        mFrames = static_cast<uint32_t>(mData.size() / mFormat.BlockAlign());
        mStep = (static_cast<uint64_t>(mFormat.rate) << 32) / static_cast<uint64_t>(mCore->rate);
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
        const int channels = mFormat.channels;
        const uint32_t block = static_cast<uint32_t>(mFormat.BlockAlign());
        const uint8_t* base = mData.data();
        const float gain = mGain;
        for (uint32_t i = 0; i < frames; ++i) {
            const uint32_t frame = static_cast<uint32_t>(mPosition >> 32);
            const float t = static_cast<float>(static_cast<uint32_t>(mPosition)) * (1.0f / 4294967296.0f);
            uint32_t next = frame + 1;
            if (next >= mFrames) next = mLooping ? 0 : frame;
            const uint8_t* a = base + frame * block;
            const uint8_t* b = base + next * block;
            for (int c = 0; c < 2; ++c) {
                const int source = channels == 1 ? 0 : c;
                const float s0 = ReadSample(a + 2 * source);
                const float s1 = ReadSample(b + 2 * source);
                acc[2 * i + c] += static_cast<int32_t>(std::lrint((s0 + (s1 - s0) * t) * gain));
            }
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
    std::shared_ptr<MixerCore> mCore;
    BufferFormat mFormat;
    std::vector<uint8_t> mData;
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
    if ((format.channels != 1 && format.channels != 2) || format.rate < 1 || format.rate > kMaxRate ||
        format.bitsPerSample != 16)
        return Result::BadFormat;
    const uint32_t block = static_cast<uint32_t>(format.BlockAlign());
    if (bytes < block || bytes % block != 0) return Result::InvalidCall;
    std::vector<uint8_t> data;
    try {
        data.assign(bytes, 0);
        out = std::make_unique<MixBuffer>(mCore, format, std::move(data));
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
    for (size_t i = 0; i < acc.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], INT16_MIN, INT16_MAX));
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
