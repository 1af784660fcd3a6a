/*
 * Holds the metrics' data and puts it on disk: a running total of play time in a 4-byte file, and
 * lines of comma-separated fields appended to another. SetFolder has to come first, since both
 * paths stay empty without a folder and reading or writing then does nothing. ReadTimeFile belongs
 * before the total is used, because TotalElapsed adds this run's time to whatever was loaded. Each
 * file is opened and closed within one call, so no handle is kept between calls.
 */
#include "core/platform/TMetricsData.h"

#include <cstdio>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/platform/TPlatform.h"

namespace VO50 {

namespace {

uint32_t Now() {
    const TPlatform* platform = TPlatform::Instance();
    return platform ? platform->GetTime() : 0;
}

std::tm LocalTimeNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

}  // namespace

TMetricsData::TMetricsData() : mStartTime(Now()), mFileName("/metrics.txt"), mLocalTime(&LocalTimeNow) {}

int TMetricsData::TotalElapsed() const {
    // Unsigned arithmetic keeps the difference right when the clock wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms.
    return int(uint32_t(mSavedPlayTime) + (Now() - mStartTime));
}

void TMetricsData::SetFolder(const str& folder) {
    mFolder = folder;
    UpdatePaths();
}

void TMetricsData::SetFileName(const str& name) {
    mFileName = name.CharAt(0) == '/' ? name : str("/") + name;
    UpdatePaths();
}

void TMetricsData::UpdatePaths() {
    if (mFolder.IsEmpty()) {
        mOutputPath = str();
        mTimeFilePath = str();
        return;
    }
    mOutputPath = mFolder + mFileName;
    mTimeFilePath = mFolder + str("/time.dat");
}

void TMetricsData::ReadTimeFile() {
    if (mTimeFilePath.IsEmpty()) return;
    FILE* f = std::fopen(mTimeFilePath.CStr(), "rb");
    if (!f) return;
    unsigned char bytes[4];
    const bool whole = std::fread(bytes, 1, 4, f) == 4;
    std::fclose(f);
    if (!whole) {
        WriteLog(str("time.dat is too short; the saved play time is kept"));
        return;
    }
    // Each byte is widened before its shift and the order is fixed, so the result does not depend
    // on the machine's byte order: 10 27 00 00 is 0x2710, or 10000 ms.
    const uint32_t ms =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    mSavedPlayTime = int(ms);
}

bool TMetricsData::WriteTimeFile() const {
    if (mTimeFilePath.IsEmpty()) return false;
    const uint32_t ms = uint32_t(TotalElapsed());
    const unsigned char bytes[4] = {uint8_t(ms), uint8_t(ms >> 8), uint8_t(ms >> 16), uint8_t(ms >> 24)};
    FILE* f = std::fopen(mTimeFilePath.CStr(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes, 1, 4, f) == 4;
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return std::fclose(f) == 0 && written;
}

str TMetricsData::Timestamp() const {
    const std::tm t = mLocalTime();
    const unsigned seconds = unsigned(TotalElapsed()) / 1000;
    return str::Format("%02d.%02d.%04d,%02d:%02d:%02d,%u", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                       t.tm_hour, t.tm_min, t.tm_sec, seconds);
}

// The text say "hi" comes out as "say ""hi""", the text -5 is quoted because it does not start
// with a digit, and an empty text becomes a pair of quotes.
str TMetricsData::QuoteField(const str& value) {
    const char* p = value.CStr();
    str doubled;
    for (const char* c = p; *c; ++c) {
        if (*c == '"') doubled.AppendBytes("\"", 1);
        doubled.AppendBytes(c, 1);
    }
    // A number is written bare. Anything that could end the field or the
    // line early (a comma, a quote, a line break) is quoted even after a
    // leading digit, so a value can never forge a field or a line.
    const bool bare = p[0] >= '0' && p[0] <= '9' && !std::strpbrk(p, ",\"\r\n");
    if (bare) return doubled;
    return str("\"") + doubled + str("\"");
}

bool TMetricsData::WriteLine(const str& tag, const std::vector<str>& fields) const {
    if (mOutputPath.IsEmpty()) return false;
    str line;
    // The tag is written as it is; only line breaks, which would split the
    // line, are blanked.
    for (const char* c = tag.CStr(); *c; ++c) line.AppendBytes(*c == '\r' || *c == '\n' ? " " : c, 1);
    line.AppendBytes(",", 1);
    line.Append(Timestamp());
    for (const str& field : fields) {
        line.AppendBytes(",", 1);
        line.Append(QuoteField(field));
    }
    line.AppendBytes("\r\n", 2);

    // Appending in binary mode keeps the earlier lines and leaves the "\r\n" exactly as built.
    FILE* f = std::fopen(mOutputPath.CStr(), "ab");
    if (!f) return false;  // the line is dropped, never written elsewhere
    const size_t length = size_t(line.ByteLength());
    const bool written = std::fwrite(line.CStr(), 1, length, f) == length;
    return std::fclose(f) == 0 && written;
}

}  // namespace VO50
