#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/TSoundDataSource.h"

namespace VO50 {

// Speex carried in Ogg, decoded packet by packet from the file (pages are
// read 200 bytes at a time). The decoded length comes from a "WAVESIZE:"
// extra header; without one the length stays at its "not given" value.
class TSpeexDataSource : public TSoundDataSource {
public:
    static constexpr uint32_t kLengthNotGiven = 2147483647u;

    TSpeexDataSource();
    ~TSpeexDataSource() override;
    TSpeexDataSource(const TSpeexDataSource&) = delete;
    TSpeexDataSource& operator=(const TSpeexDataSource&) = delete;

    // Reading from position 0 after anything was read starts again from the
    // file's start; any other position reads on sequentially.
    uint32_t Read(uint8_t* buffer, uint32_t position, uint32_t bytes) override;
    int64_t GetLength() override { return mLength; }
    int GetRate() override { return mRate; }
    int GetChannels() override { return mChannels; }
    double GetDuration() override;

    // Opens the file and decodes its header packets.
    bool Open(const str& name);

private:
    struct State;

    bool DecodeNext();
    bool ReadPage();
    void HandleHeader(const uint8_t* packet, long bytes);
    bool DecodePacket(const uint8_t* packet, long bytes, bool endOfStream);
    void Rewind();
    void DestroyDecoder();

    uint32_t mDelivered = 0;
    int mPackets = 0;
    int mExtraHeaders = 0;
    bool mEndOfStream = false;
    bool mPagePending = false;
    int mSerial = -1;
    int mFramesPerPacket = 2;
    bool mStreamStarted = false;
    std::unique_ptr<State> mState;
    int mRate = 0;
    int mChannels = 0;
    int mFrameSize = 0;
    std::vector<int16_t> mOutput;
    int mOutputBytes = 0;
    int mConsumed = 0;
    bool mOutputFilled = false;
    uint32_t mLength = kLengthNotGiven;
};

class TSpeexDataSourceBuilder : public TSoundDataSourceBuilder {
public:
    // Not streaming and shorter than 2 seconds: a memory copy; otherwise the
    // Speex source, reading from its file.
    std::shared_ptr<TSoundDataSource> Create(const str& name, bool stream) override;
};

// Registers "spx" with the process-wide registry. Not done at start-up: the
// library's audio manager calls it when it is built.
void RegisterSpeexSource();

}  // namespace VO50
