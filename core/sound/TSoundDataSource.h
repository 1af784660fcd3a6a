#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "core/foundation/str.h"

namespace VO50 {

// The highest sample rate a source accepts from a file header; a higher one
// is no real sound (and past the int range would read as negative).
constexpr int kMaxSoundRate = 192000;

// A sound as 16-bit signed little-endian interleaved PCM, addressed by byte,
// with its rate, channel count, length and duration.
class TSoundDataSource {
public:
    virtual ~TSoundDataSource() = default;

    // Copies up to bytes bytes of PCM from byte position into buffer; answers
    // the bytes delivered (fewer only at the end of the data).
    virtual uint32_t Read(uint8_t* buffer, uint32_t position, uint32_t bytes) = 0;
    // Total PCM bytes.
    virtual int64_t GetLength() = 0;
    virtual int GetRate() = 0;
    virtual int GetChannels() = 0;
    // Seconds.
    virtual double GetDuration() = 0;
};

// Makes the source of one kind of sound file.
class TSoundDataSourceBuilder {
public:
    // An empty pointer when the file cannot be opened or decoded.
    virtual std::shared_ptr<TSoundDataSource> Create(const str& name, bool stream) = 0;
    virtual ~TSoundDataSourceBuilder() = default;
};

// Extensions (without the dot, in str order) and their builders, which it
// does not own. Any thread: registration happens on the main thread while
// the loader thread may be creating sources.
class TSoundDataSourceRegistry {
public:
    // Stores or replaces the extension's builder.
    void Register(const str& extension, TSoundDataSourceBuilder* builder);
    TSoundDataSourceBuilder* Find(const str& extension) const;
    bool IsEmpty() const;

    // The extension of name (after its last ".") decides when it is
    // registered; else the first registered extension, in order, whose
    // name + "." + extension exists. Empty when nothing fits.
    std::shared_ptr<TSoundDataSource> Create(const str& name, bool stream) const;
    // name itself when it exists, else the first name + "." + extension that
    // does, else the empty string.
    str Resolve(const str& name) const;

private:
    std::map<str, TSoundDataSourceBuilder*> Snapshot() const;

    mutable std::mutex mMutex;
    std::map<str, TSoundDataSourceBuilder*> mBuilders;
};

// The text after the last "." of name; empty without one.
str SoundFileExtension(const str& name);

// The process-wide registry, empty before the program entry runs.
TSoundDataSourceRegistry& GetSoundDataSourceRegistry();

void RegisterSoundDataSource(const str& extension, TSoundDataSourceBuilder* builder);
std::shared_ptr<TSoundDataSource> CreateSoundDataSource(const str& name, bool stream);
str ResolveSoundFile(const str& name);

}  // namespace VO50
