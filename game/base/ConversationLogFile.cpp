/*
 * Keeps a conversation log as a plain run of blocks with no file header: each block is an entry
 * count, then for each entry a value, a text length and the text bytes. EncodeBlock and Parse are
 * the two sides of this layout and must change together. Reading and appending both go through
 * Parse, which stops at the first damaged block and tells how many bytes before it are whole.
 * Nothing is held between calls, so each one opens the file afresh.
 */
#include "game/base/ConversationLogFile.h"

#include "core/foundation/FileNames.h"
#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TypedFormat.h"
#include "core/foundation/WholeFile.h"

namespace velmora {

using namespace VO50;

namespace {

// Lowest byte first whatever the machine's own order: 258 goes out as 02 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The caller has checked that four bytes are there. Each byte is widened before its shift, as a
// top byte of 0x80 or more would not fit a signed int.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An empty vector still opens the file, which is how Create makes an empty log. A write that falls
// short counts as a failure.
bool WriteAll(const str& fileName, int mode, const std::vector<uint8_t>& bytes) {
    TFile file;
    if (!file.Open(fileName, mode)) return false;
    const size_t written = bytes.empty() ? 0 : file.Write(bytes.data(), bytes.size());
    file.Close();
    return written == bytes.size();
}

// Bytes from 0x80 up pass, so UTF-8 letters in a name survive.
bool Unsafe(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':';
}

}  // namespace

str ConversationLogFile::SanitizeUserName(const str& userName) {
    const char* bytes = userName.CStr();
    const int n = userName.ByteLength();
    std::string out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (Unsafe(c)) {
            out += '_';
        } else if (c == '.' && (i == 0 || i == n - 1 || out.back() == '.')) {
            // A dot stays only inside the name and not after another kept dot: ".." becomes "__"
            // and "a..b" becomes "a._b".
            out += '_';
        } else {
            out += char(c);
        }
    }
    if (out.empty()) out.push_back('_');
    return str::FromBytes(out.data(), int(out.size()));
}

str ConversationLogFile::FormatFileName(const str& format, const str& userName) {
    return FormatStr(format, SanitizeUserName(userName));
}

// One entry of value 7 and text "hi" takes 14 bytes: count 1, value 7, length 2, then the two
// letters. An empty block is just a zero count.
std::vector<uint8_t> ConversationLogFile::EncodeBlock(const ConversationLogBlock& block) {
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(block.size()));
    for (const ConversationLogEntry& entry : block) {
        PutU32(out, entry.value);
        const int length = entry.text.ByteLength();
        PutU32(out, uint32_t(length));
        out.insert(out.end(), entry.text.CStr(), entry.text.CStr() + length);
    }
    return out;
}

// A negative maxBlocks reads to the end. Damage does not discard what came before: the whole
// blocks are returned with the fault set.
std::vector<ConversationLogBlock> ConversationLogFile::Parse(const uint8_t* data, size_t size, int maxBlocks,
                                                             size_t* goodBytes, str* fault) {
    std::vector<ConversationLogBlock> blocks;
    size_t at = 0;
    *goodBytes = 0;
    *fault = str();
    while (at < size && (maxBlocks < 0 || blocks.size() < size_t(maxBlocks))) {
        const size_t start = at;
        auto bad = [&](const char* why) {
            *fault = str::Format("block %d at byte %zu %s", int(blocks.size()) + 1, start, why);
            return blocks;
        };
        if (size - at < 4) return bad("is cut inside its count");
        const uint32_t count = GetU32(data + at);
        at += 4;
        // Each entry takes at least its two numbers.
        if (count > (size - at) / 8) return bad("counts more entries than the bytes left hold");
        ConversationLogBlock block;
        // The count has been held to an eighth of the bytes left, so a damaged one cannot ask for
        // a huge reservation here.
        block.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (size - at < 8) return bad("is cut inside an entry");
            ConversationLogEntry entry;
            entry.value = GetU32(data + at);
            const uint32_t length = GetU32(data + at + 4);
            at += 8;
            // Compared with what is left, not by adding to the position, so that a huge length
            // cannot wrap round.
            if (length > size - at) return bad("has a text longer than the bytes left");
            entry.text = str::FromBytes(reinterpret_cast<const char*>(data + at), int(length));
            at += length;
            block.push_back(std::move(entry));
        }
        blocks.push_back(std::move(block));
        *goodBytes = at;
    }
    return blocks;
}

bool ConversationLogFile::Create(const str& fileName) {
    if (WriteAll(fileName, kFileWrite, {})) return true;
    WriteLog(str::Format("Conversation log %s cannot be written", PrintableText(fileName).CStr()));
    return false;
}

bool ConversationLogFile::AppendBlock(const str& fileName, const ConversationLogBlock& block) {
    const std::vector<uint8_t> encoded = EncodeBlock(block);
    std::vector<uint8_t> old;
    if (FileExists(fileName) && ReadWholeFile(fileName, kMaxFileBytes, &old)) {
        size_t good = 0;
        str fault;
        // No block limit here: the whole length must be walked before it can be compared with the
        // file's size.
        Parse(old.data(), old.size(), -1, &good, &fault);
        if (good != old.size()) {
            // A cut block would hide every block after it: keep the whole
            // ones and write the new one after them.
            WriteLog(str::Format("Conversation log %s: %s; the %zu bytes from there are dropped",
                                 PrintableText(fileName).CStr(), fault.CStr(), old.size() - good));
            old.resize(good);
            old.insert(old.end(), encoded.begin(), encoded.end());
            if (WriteAll(fileName, kFileWrite, old)) return true;
            WriteLog(str::Format("Conversation log %s cannot be written", PrintableText(fileName).CStr()));
            return false;
        }
    }
    // Reached when the file is missing, could not be read, or holds only whole blocks; the old
    // bytes are then left as they are.
    if (WriteAll(fileName, kFileAppend, encoded)) return true;
    WriteLog(str::Format("Conversation log %s cannot be written", PrintableText(fileName).CStr()));
    return false;
}

std::vector<ConversationLogBlock> ConversationLogFile::Read(const str& fileName, int maxBlocks) {
    std::vector<uint8_t> bytes;
    if (!FileExists(fileName)) return {};
    if (!ReadWholeFile(fileName, kMaxFileBytes, &bytes)) {
        WriteLog(str::Format("Conversation log %s cannot be read", PrintableText(fileName).CStr()));
        return {};
    }
    size_t good = 0;
    str fault;
    // Stopping at maxBlocks is not a fault, so damage further on goes unreported.
    std::vector<ConversationLogBlock> blocks = Parse(bytes.data(), bytes.size(), maxBlocks, &good, &fault);
    if (fault.IsNotEmpty())
        WriteLog(str::Format("Conversation log %s: %s; the %d blocks before it are read",
                             PrintableText(fileName).CStr(), fault.CStr(), int(blocks.size())));
    return blocks;
}

bool ConversationLogFile::Remove(const str& fileName) {
    return RemoveFile(fileName);
}

}  // namespace velmora
