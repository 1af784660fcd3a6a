#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/TSoundDataSource.h"

namespace VO50 {

class TFile;

// Ogg Vorbis decoded with vorbisfile, read through the engine's file layer
// (loose files and packs), either streamed from the file or decoded from a
// copy of the whole file in memory.
class TOggDataSource : public TSoundDataSource {
public:
    TOggDataSource();
    ~TOggDataSource() override;
    TOggDataSource(const TOggDataSource&) = delete;
    TOggDataSource& operator=(const TOggDataSource&) = delete;

    uint32_t Read(uint8_t* buffer, uint32_t position, uint32_t bytes) override;
    int64_t GetLength() override { return mLength; }
    int GetRate() override { return mRate; }
    int GetChannels() override { return mChannels; }
    double GetDuration() override { return mDuration; }

    // Opens name (or, when it does not open, name + ".ogg"). Not streaming,
    // the whole file is read into memory first.
    virtual bool Open(const str& name, bool stream);

    // Largest file copied into memory.
    static constexpr int64_t kMaxMemoryFileBytes = int64_t(256) << 20;

    struct Decoder;
    // The file copy and its read position, for the memory callbacks.
    struct MemoryFile {
        std::vector<uint8_t> bytes;
        size_t position = 0;
    };

private:
    void Release();
    // Decodes up to bytes bytes from where the decoder stands, stepping over
    // holes; any other error marks the decoder failed and ends the data. The
    // decoder hands out whole frames only: a read that ends inside a frame
    // keeps the rest of it for the next.
    uint32_t Decode(uint8_t* buffer, uint32_t bytes);

    int mRate = 0;
    int mChannels = 0;
    double mDuration = 0.0;
    int64_t mLength = 0;
    std::unique_ptr<Decoder> mDecoder;
    uint32_t mPosition = 0;
    // The frame a read ended inside, and how much of it was delivered.
    std::vector<uint8_t> mFrame;
    size_t mFrameUsed = 0;
};

class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
public:
    // Streaming: the Ogg source. Not streaming: a memory copy when shorter
    // than 2 seconds (and no larger than TMemDataSource::kMaxShortBytes) or
    // when "keepogguncompressed" is set, else the Ogg source decoding from its
    // copy of the file. The source has the file's channels, however many:
    // the mixer folds them to stereo.
    std::shared_ptr<TSoundDataSource> Create(const str& name, bool stream) override;
};

// Registers "ogg" with the process-wide registry.
void RegisterOggSource();

}  // namespace VO50
