#include "core/sound/TOggDataSource.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TFile.h"
#include "core/sound/TMemDataSource.h"

namespace VO50 {

struct TOggDataSource::Decoder {
    OggVorbis_File file;
    bool open = false;
    // The library refused the data: after that any call on the decoder may
    // crash inside it (a division by zero), so none is made.
    bool failed = false;
    // Exactly one of these carries the bytes while the decoder is open.
    std::unique_ptr<TFile> stream;
    std::unique_ptr<MemoryFile> memory;
};

namespace {

// Holes (lost or damaged pages) the read loop steps over in one call, after
// which the rest of the data counts as gone.
constexpr int kMaxHoles = 64;
constexpr double kMemoryDuration = 2.0;

int FileOrigin(int whence) {
    switch (whence) {
        case SEEK_SET:
            return kSeekStart;
        case SEEK_CUR:
            return kSeekCurrent;
        case SEEK_END:
            return kSeekEnd;
    }
    return -1;
}

size_t StreamRead(void* ptr, size_t size, size_t count, void* source) {
    auto* file = static_cast<TFile*>(source);
    if (size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) count = SIZE_MAX / size;
    const size_t got = file->Read(ptr, size * count);
    // Whole elements only: a part element is read again next time.
    const size_t part = got % size;
    if (part) file->Seek(-static_cast<int64_t>(part), kSeekCurrent);
    return got / size;
}

int StreamSeek(void* source, ogg_int64_t offset, int whence) {
    const int origin = FileOrigin(whence);
    if (origin < 0) return -1;
    static_cast<TFile*>(source)->Seek(offset, origin);
    return 0;
}

int StreamClose(void* source) {
    static_cast<TFile*>(source)->Close();
    return 0;
}

long StreamTell(void* source) {
    return static_cast<long>(static_cast<TFile*>(source)->Tell());
}

size_t MemoryRead(void* ptr, size_t size, size_t count, void* source) {
    auto* memory = static_cast<TOggDataSource::MemoryFile*>(source);
    if (size == 0 || count == 0) return 0;
    const size_t remaining = memory->bytes.size() - memory->position;
    const size_t wanted = count > remaining / size ? remaining / size : count;
    // An empty copy has no address to copy from.
    if (wanted == 0) return 0;
    std::memcpy(ptr, memory->bytes.data() + memory->position, wanted * size);
    memory->position += wanted * size;
    return wanted;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* memory = static_cast<TOggDataSource::MemoryFile*>(source);
    const int64_t size = static_cast<int64_t>(memory->bytes.size());
    int64_t base = 0;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = static_cast<int64_t>(memory->position);
            break;
        case SEEK_END:
            base = size;
            break;
        default:
            return -1;
    }
    int64_t target = base + offset;
    target = std::clamp<int64_t>(target, 0, size);
    memory->position = static_cast<size_t>(target);
    return 0;
}

int MemoryClose(void*) {
    return 0;
}

long MemoryTell(void* source) {
    return static_cast<long>(static_cast<TOggDataSource::MemoryFile*>(source)->position);
}

TOggDataSourceBuilder gOggBuilder;

// One line for each refusal: the file and what is wrong with it.
void Refuse(const str& name, const str& why) {
    WriteLog(str::Format("OGG file could not be opened (%s): %s", PrintableText(name).CStr(), why.CStr()));
}

const char* OpenFailure(int code) {
    switch (code) {
        case OV_EREAD:
            return "a read from the file failed";
        case OV_ENOTVORBIS:
            return "it holds no Ogg Vorbis stream";
        case OV_EVERSION:
            return "its Vorbis version is not supported";
        case OV_EBADHEADER:
            return "its Vorbis headers are damaged";
        case OV_EFAULT:
            return "the decoder failed inside";
    }
    return "the decoder refused it";
}

}  // namespace

TOggDataSource::TOggDataSource() = default;

TOggDataSource::~TOggDataSource() {
    Release();
}

void TOggDataSource::Release() {
    mFrame.clear();
    mFrameUsed = 0;
    if (!mDecoder) return;
    if (mDecoder->open) ov_clear(&mDecoder->file);
    mDecoder.reset();
}

bool TOggDataSource::Open(const str& name, bool stream) {
    Release();
    auto decoder = std::make_unique<Decoder>();
    std::memset(&decoder->file, 0, sizeof(decoder->file));
    auto file = std::make_unique<TFile>();
    if (!file->Open(name, kFileRead) && !file->Open(name + str(".ogg"), kFileRead)) return false;

    void* source = nullptr;
    ov_callbacks callbacks{};
    if (stream) {
        decoder->stream = std::move(file);
        source = decoder->stream.get();
        callbacks = {&StreamRead, &StreamSeek, &StreamClose, &StreamTell};
    } else {
        file->Seek(0, kSeekEnd);
        const int64_t size = file->Tell();
        file->Seek(0, kSeekStart);
        if (size < 0 || size > kMaxMemoryFileBytes) {
            Refuse(name, size < 0 ? str("its size cannot be read")
                                  : str::Format("it is larger than the %d MB kept in memory",
                                                int(kMaxMemoryFileBytes >> 20)));
            return false;
        }
        auto memory = std::make_unique<MemoryFile>();
        try {
            memory->bytes.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            Refuse(name, str::Format("no memory for a copy of its %lld bytes", static_cast<long long>(size)));
            return false;
        }
        memory->bytes.resize(file->Read(memory->bytes.data(), memory->bytes.size()));
        file->Close();
        decoder->memory = std::move(memory);
        source = decoder->memory.get();
        callbacks = {&MemoryRead, &MemorySeek, &MemoryClose, &MemoryTell};
    }

    const int opened = ov_open_callbacks(source, &decoder->file, nullptr, 0, callbacks);
    if (opened < 0) {
        Refuse(name, OpenFailure(opened));
        return false;
    }
    decoder->open = true;
    const vorbis_info* info = ov_info(&decoder->file, 0);
    const ogg_int64_t frames = ov_pcm_total(&decoder->file, -1);
    // A stream that cannot tell its length or format cannot be addressed;
    // nor can one whose rate is no real one or whose length in bytes would
    // not fit in 64 bits.
    str why;
    if (!info || info->channels < 1)
        why = "it has no channels";
    else if (info->rate < 1 || info->rate > kMaxSoundRate)
        why = str::Format("its sample rate %ld is out of range (1 to %d)", info->rate, kMaxSoundRate);
    else if (frames < 0)
        why = "its length cannot be read (its last page is missing or damaged)";
    else if (frames > INT64_MAX / (int64_t(info->channels) * 2))
        why = str::Format("its length of %lld frames overflows", static_cast<long long>(frames));
    // A chained file's links follow one another in one buffer of one
    // format: a link of another channel count or rate would play garbled or
    // at the wrong speed.
    for (long link = 1; why.IsEmpty() && link < ov_streams(&decoder->file); ++link) {
        const vorbis_info* next = ov_info(&decoder->file, int(link));
        if (!next)
            why = "a link of its chain cannot be read";
        else if (next->channels != info->channels)
            why = str::Format("its links differ in channels (%d and %d)", info->channels, next->channels);
        else if (next->rate != info->rate)
            why = str::Format("its links differ in sample rate (%ld and %ld)", info->rate, next->rate);
    }
    if (why.IsNotEmpty()) {
        ov_clear(&decoder->file);
        Refuse(name, why);
        return false;
    }
    mRate = static_cast<int>(info->rate);
    mChannels = info->channels;
    const double total = ov_time_total(&decoder->file, -1);
    mDuration = total > 0.0 ? total : 0.0;
    mLength = static_cast<int64_t>(frames) * mChannels * 2;
    mDecoder = std::move(decoder);
    mPosition = 0;
    // The first packet is decoded now, before anything could seek: a setup
    // header the library refuses shows only there, and a seek on such a
    // decoder divides by zero. What was decoded is read again from the start.
    std::vector<uint8_t> first(4096);
    mPosition = Decode(first.data(), uint32_t(first.size()));
    if (mDecoder->failed) {
        Release();
        Refuse(name, "its setup header is damaged (the first packet does not decode)");
        return false;
    }
    return true;
}

uint32_t TOggDataSource::Decode(uint8_t* buffer, uint32_t bytes) {
    uint32_t total = 0;
    if (mFrameUsed < mFrame.size()) {
        const size_t n = std::min<size_t>(mFrame.size() - mFrameUsed, bytes);
        std::memcpy(buffer, mFrame.data() + mFrameUsed, n);
        mFrameUsed += n;
        total += uint32_t(n);
    }
    // The decoder refuses a request shorter than one frame, so it is asked
    // for whole frames only.
    const uint32_t frameBytes = 2 * static_cast<uint32_t>(mChannels);
    int holes = 0;
    while (total < bytes) {
        const uint32_t left = bytes - total;
        const bool inside = left < frameBytes;
        if (inside) mFrame.resize(frameBytes);
        uint8_t* out = inside ? mFrame.data() : buffer + total;
        const uint32_t whole = std::min<uint32_t>(left, 1u << 30);
        const int request = static_cast<int>(inside ? frameBytes : whole - whole % frameBytes);
        int link = 0;
        const long got = ov_read(&mDecoder->file, reinterpret_cast<char*>(out), request, 0, 2, 1, &link);
        if (got > 0) {
            if (inside) {
                mFrame.resize(static_cast<size_t>(got));
                mFrameUsed = std::min<size_t>(left, mFrame.size());
                std::memcpy(buffer + total, mFrame.data(), mFrameUsed);
                total += static_cast<uint32_t>(mFrameUsed);
            } else {
                total += static_cast<uint32_t>(got);
            }
            continue;
        }
        if (inside) mFrame.clear();
        // A hole is skipped; the end ends the data.
        if (got == OV_HOLE && ++holes <= kMaxHoles) continue;
        if (got < 0 && got != OV_HOLE) mDecoder->failed = true;
        break;
    }
    return total;
}

uint32_t TOggDataSource::Read(uint8_t* buffer, uint32_t position, uint32_t bytes) {
    if (!mDecoder || !mDecoder->open || mDecoder->failed) return 0;
    if (position != mPosition) {
        mPosition = position;
        mFrame.clear();
        mFrameUsed = 0;
        const uint32_t frameBytes = 2 * static_cast<uint32_t>(mChannels);
        if (ov_pcm_seek(&mDecoder->file, position / frameBytes) != 0) {
            // Unreachable: the next read seeks again rather than go on from
            // wherever the decoder stopped.
            mPosition = UINT32_MAX;
            return 0;
        }
        // A position inside a frame: its first bytes are passed over.
        uint8_t skipped[2 * 255];
        const uint32_t into = position % frameBytes;
        if (into > 0 && Decode(skipped, into) != into) {
            mPosition = UINT32_MAX;
            return 0;
        }
    }
    const uint32_t total = Decode(buffer, bytes);
    if (mDecoder->failed) WriteLog("OGG data could not be decoded; the sound ends there");
    mPosition += total;
    return total;
}

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Create(const str& name, bool stream) {
    auto source = std::make_shared<TOggDataSource>();
    if (!source->Open(name, stream)) return nullptr;
    if (stream) return source;
    if (IsSettingTrue(SettingKeys::kKeepOggUncompressed)) return MakeMemoryCopy(source);
    if (source->GetDuration() < kMemoryDuration) {
        // Many channels or a high rate make a short sound a large copy: such
        // a sound decodes from its file as longer ones do.
        if (source->GetLength() <= TMemDataSource::kMaxShortBytes) return MakeMemoryCopy(source);
        WriteLog(
            str::Format("OGG file %s is kept compressed: its %lld bytes of sound are more than the %lld "
                        "a short sound keeps in memory",
                        PrintableText(name).CStr(), static_cast<long long>(source->GetLength()),
                        static_cast<long long>(TMemDataSource::kMaxShortBytes)));
    }
    return source;
}

void RegisterOggSource() {
    RegisterSoundDataSource(str("ogg"), &gOggBuilder);
}

}  // namespace VO50
