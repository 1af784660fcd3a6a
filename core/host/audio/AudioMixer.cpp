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
        : core_(std::move(core)), format_(format), data_(std::move(data)) {
        frames_ = static_cast<uint32_t>(data_.size() / format_.BlockAlign());
        step_ = (static_cast<uint64_t>(format_.rate) << 32) / static_cast<uint64_t>(core_->rate);
        std::lock_guard<std::mutex> hold(core_->mutex);
        core_->buffers.push_back(this);
    }

    ~MixBuffer() override {
        std::lock_guard<std::mutex> hold(core_->mutex);
        auto& list = core_->buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    const BufferFormat& GetFormat() const override { return format_; }
    uint32_t GetSize() const override { return static_cast<uint32_t>(data_.size()); }

    Result Lock(uint32_t offset, uint32_t bytes, void** data) override {
        if (!data || bytes == 0 || offset > data_.size() || bytes > data_.size() - offset)
            return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(core_->mutex);
        if (locked_) return Result::AlreadyLocked;
        try {
            region_.assign(data_.begin() + offset, data_.begin() + offset + bytes);
        } catch (const std::bad_alloc&) {
            return Result::OutOfMemory;
        }
        regionOffset_ = offset;
        locked_ = true;
        *data = region_.data();
        return Result::Ok;
    }

    Result Unlock(void* data) override {
        std::lock_guard<std::mutex> hold(core_->mutex);
        if (!locked_ || data != region_.data()) return Result::NotLocked;
        std::memcpy(data_.data() + regionOffset_, region_.data(), region_.size());
        locked_ = false;
        return Result::Ok;
    }

    Result Play(bool looping) override {
        std::lock_guard<std::mutex> hold(core_->mutex);
        playing_ = true;
        looping_ = looping;
        return Result::Ok;
    }

    Result Stop() override {
        std::lock_guard<std::mutex> hold(core_->mutex);
        playing_ = false;
        return Result::Ok;
    }

    Result GetCurrentPosition(uint32_t* play, uint32_t* write) const override {
        std::lock_guard<std::mutex> hold(core_->mutex);
        const uint32_t frame = static_cast<uint32_t>(position_ >> 32);
        uint32_t writeFrame = frame;
        if (playing_) {
            // The output frames of one period cover this many of our frames,
            // plus the one the interpolation reads ahead.
            const uint64_t lead =
                (static_cast<uint64_t>(core_->writeLeadFrames) * format_.rate + core_->rate - 1) /
                    core_->rate +
                1;
            writeFrame = static_cast<uint32_t>((frame + lead) % frames_);
        }
        const uint32_t block = static_cast<uint32_t>(format_.BlockAlign());
        if (play) *play = frame * block;
        if (write) *write = writeFrame * block;
        return Result::Ok;
    }

    Result SetCurrentPosition(uint32_t play) override {
        if (play >= data_.size()) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(core_->mutex);
        position_ = static_cast<uint64_t>(play / format_.BlockAlign()) << 32;
        return Result::Ok;
    }

    Result SetVolume(int32_t hundredthsDb) override {
        if (hundredthsDb > kVolumeMax || hundredthsDb < kVolumeMin) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(core_->mutex);
        volume_ = hundredthsDb;
        gain_ = AudioMixer::GainOf(hundredthsDb);
        return Result::Ok;
    }

    Result GetVolume(int32_t* hundredthsDb) const override {
        if (!hundredthsDb) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(core_->mutex);
        *hundredthsDb = volume_;
        return Result::Ok;
    }

    Result GetStatus(uint32_t* status) const override {
        if (!status) return Result::InvalidCall;
        std::lock_guard<std::mutex> hold(core_->mutex);
        *status = (playing_ ? kStatusPlaying : 0u) | (playing_ && looping_ ? kStatusLooping : 0u);
        return Result::Ok;
    }

    Result Restore() override { return Result::Ok; }

    // Adds this buffer's next frames into acc (interleaved stereo). Mixer lock
    // held.
    void MixInto(int32_t* acc, uint32_t frames) {
        if (!playing_ || frames_ == 0) return;
        const int channels = format_.channels;
        const uint32_t block = static_cast<uint32_t>(format_.BlockAlign());
        const uint8_t* base = data_.data();
        const float gain = gain_;
        for (uint32_t i = 0; i < frames; ++i) {
            const uint32_t frame = static_cast<uint32_t>(position_ >> 32);
            const float t = static_cast<float>(static_cast<uint32_t>(position_)) * (1.0f / 4294967296.0f);
            uint32_t next = frame + 1;
            if (next >= frames_) next = looping_ ? 0 : frame;
            const uint8_t* a = base + frame * block;
            const uint8_t* b = base + next * block;
            for (int c = 0; c < 2; ++c) {
                const int source = channels == 1 ? 0 : c;
                const float s0 = ReadSample(a + 2 * source);
                const float s1 = ReadSample(b + 2 * source);
                acc[2 * i + c] += static_cast<int32_t>(std::lrint((s0 + (s1 - s0) * t) * gain));
            }
            position_ += step_;
            if ((position_ >> 32) >= frames_) {
                if (looping_) {
                    position_ -= static_cast<uint64_t>(frames_) << 32;
                } else {
                    position_ = 0;
                    playing_ = false;
                    return;
                }
            }
        }
    }

private:
    std::shared_ptr<MixerCore> core_;
    BufferFormat format_;
    std::vector<uint8_t> data_;
    uint32_t frames_ = 0;
    uint64_t step_ = 0;      // source frames per output frame, 32.32 fixed point
    uint64_t position_ = 0;  // source frame, 32.32 fixed point
    bool playing_ = false;
    bool looping_ = false;
    int32_t volume_ = 0;
    float gain_ = 1.0f;
    bool locked_ = false;
    uint32_t regionOffset_ = 0;
    std::vector<uint8_t> region_;
};

AudioMixer::AudioMixer(bool present, int rate, uint32_t writeLeadFrames)
    : core_(std::make_shared<MixerCore>()), present_(present) {
    core_->rate = rate > 0 ? rate : 44100;
    core_->writeLeadFrames = writeLeadFrames;
}

AudioMixer::~AudioMixer() = default;

Result AudioMixer::CheckDevice() const {
    return present_ ? Result::Ok : Result::NoDevice;
}

int AudioMixer::GetRate() const {
    return core_->rate;
}

uint32_t AudioMixer::GetWriteLeadFrames() const {
    std::lock_guard<std::mutex> hold(core_->mutex);
    return core_->writeLeadFrames;
}

void AudioMixer::SetWriteLeadFrames(uint32_t frames) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    core_->writeLeadFrames = frames;
}

float AudioMixer::GainOf(int32_t hundredthsDb) {
    if (hundredthsDb <= kVolumeMin) return 0.0f;
    if (hundredthsDb >= 0) return 1.0f;
    return std::pow(10.0f, static_cast<float>(hundredthsDb) / 2000.0f);
}

Result AudioMixer::CreateBuffer(const BufferFormat& format, uint32_t bytes,
                                std::unique_ptr<AudioBuffer>& out) {
    out.reset();
    if (!present_) return Result::NoDevice;
    if ((format.channels != 1 && format.channels != 2) || format.rate < 1 || format.rate > kMaxRate ||
        format.bitsPerSample != 16)
        return Result::BadFormat;
    const uint32_t block = static_cast<uint32_t>(format.BlockAlign());
    if (bytes < block || bytes % block != 0) return Result::InvalidCall;
    std::vector<uint8_t> data;
    try {
        data.assign(bytes, 0);
        out = std::make_unique<MixBuffer>(core_, format, std::move(data));
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    }
    return Result::Ok;
}

void AudioMixer::Mix(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> hold(core_->mutex);
    std::vector<int32_t>& acc = core_->accumulator;
    acc.assign(static_cast<size_t>(frames) * 2, 0);
    for (MixBuffer* buffer : core_->buffers) buffer->MixInto(acc.data(), frames);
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
