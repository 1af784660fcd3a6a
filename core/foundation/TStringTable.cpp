/*
 * Loads label-to-text rows from spreadsheet XML, plain or zlib-packed, and expands the texts when
 * they are looked up. A load reads the file into memory, unpacks it if it begins with "ZXML", cuts
 * the text into rows and stores each row's first two cells, entity-decoded, in mEntries. GetString
 * and Expand read that map and build the result piece by piece. They share two pieces of state:
 * mReported, which holds back repeated missing-label lines, and mStringTest, a setting read once.
 * Loads add to the table; only Reload starts from an empty one.
 */
#include "core/foundation/TStringTable.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TypedFormat.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"

namespace VO50 {

namespace {

constexpr size_t kZxmlHeaderSize = 12;

// Built byte by byte, so neither the host's byte order nor the pointer's alignment matters: 01 02
// 00 00 gives 0x0201, which is 513.
uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Four bytes are enough because DecodeEntities passes nothing above 0x10FFFF.
void AppendUtf8(std::string& out, unsigned cp) {
    char bytes[4];
    const int n = Utf8Encode(cp, bytes);
    out.append(bytes, size_t(n));
}

// The XML reader's entities: the five named ones and numeric references.
// Anything else is kept as written.
std::string DecodeEntities(std::string_view text) {
    // Each name includes its ";", so "&amp" without one matches nothing and stays as written.
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& [name, c] : kNamed) {
            if (text.substr(i, name.size()) == name) {
                out += c;
                // Steps over the whole entity, so decoded output is never decoded again:
                // "&amp;lt;" becomes "&lt;", not "<".
                i += name.size();
                done = true;
                break;
            }
        }
        if (done) continue;
        if (text.substr(i, 2) == "&#") {
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            // First digit's position: "&#65;" skips two characters, "&#x41;" three, and both give
            // 'A' (4 * 16 + 1 = 65).
            const size_t digits = i + (hex ? 3 : 2);
            // Only as far as the longest accepted reference, so a text of
            // many "&#" without a ";" stays linear.
            const size_t semi = text.substr(0, std::min(text.size(), digits + 9)).find(';', digits);
            // At least one digit and at most eight. Eight also keeps cp within 32 bits, since
            // FFFFFFFF just fits.
            if (semi != std::string_view::npos && semi > digits && semi - digits <= 8) {
                unsigned cp = 0;
                bool ok = true;
                for (size_t k = digits; k < semi && ok; ++k) {
                    const char d = text[k];
                    if (d >= '0' && d <= '9') {
                        cp = cp * (hex ? 16 : 10) + unsigned(d - '0');
                    } else if (hex && ((d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F'))) {
                        // Setting bit 0x20 lowers the letter first, so 'B' and 'b' both give 11.
                        cp = cp * 16 + unsigned((d | 0x20) - 'a' + 10);
                    } else {
                        ok = false;
                    }
                }
                // Zero is refused because the strings are later passed on through c_str() and
                // would end there. Surrogate halves and values past 0x10FFFF are not characters.
                if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                    AppendUtf8(out, cp);
                    i = semi + 1;
                    continue;
                }
            }
        }
        // A reference that failed a check lands here too. Only its '&' is copied, and the
        // following passes copy the rest as ordinary text.
        out += text[i++];
    }
    return out;
}

// The content of the cell whose "<Data" is at data: after the first ">",
// up to the next "<" (or the end of the text). false when no ">" follows.
// text is one row, so no search runs past it.
bool ReadCell(std::string_view text, size_t data, std::string& content, size_t& end) {
    // Looking for ">" first skips any attributes inside the "<Data" tag.
    const size_t gt = text.find('>', data);
    if (gt == std::string_view::npos) return false;
    end = text.find('<', gt + 1);
    // Also covers a ">" that is the last character: end equals gt + 1 and the content is empty.
    if (end == std::string_view::npos) end = text.size();
    content = DecodeEntities(text.substr(gt + 1, end - gt - 1));
    return true;
}

}  // namespace

bool TStringTable::LoadFile(const str& name) {
    TFile file;
    if (!file.Open(name, kFileRead)) return false;
    const int64_t size = file.GetSize();
    if (size < 0 || uint64_t(size) > kMaxTableBytes) {
        WriteLog(TypedFormat("String table %1% is too large (%2% bytes), not read", name, int(size)));
        return false;
    }
    // The extra byte keeps the vector non-empty, so data() is a real address even for a file of
    // size 0.
    std::vector<uint8_t> bytes(size_t(size) + 1, 0);
    if (file.Read(bytes.data(), size_t(size)) != size_t(size)) {
        WriteLog(TypedFormat("String table %s could not be read", name));
        return false;
    }
    file.Close();
    return LoadBytes(bytes.data(), size_t(size), name);
}

bool TStringTable::Reload(const str& name) {
    mEntries.clear();
    // Forgetting the reported labels lets those still missing from the new table be logged again.
    // This also drops marks set through MarkReported. If the load then fails, the table stays
    // empty.
    mReported.clear();
    return LoadFile(name);
}

bool TStringTable::LoadBytes(const uint8_t* data, size_t size, const str& name) {
    // A table is outside data: running out of memory fails this load only.
    try {
        return LoadText(data, size, name);
    } catch (const std::bad_alloc&) {
        // Rows stored before the allocation failed stay in mEntries.
        WriteLog(TypedFormat("String table %s: out of memory, not fully loaded", name));
        return false;
    }
}

bool TStringTable::LoadText(const uint8_t* data, size_t size, const str& name) {
    // Null data counts as empty: no header matches, ParseRows returns at once, and the load
    // succeeds without adding rows.
    if (!data) size = 0;
    if (size >= 4 && std::memcmp(data, "ZXML", 4) == 0) {
        if (size < kZxmlHeaderSize) {
            WriteLog(TypedFormat("String table %s: compressed header cut short", name));
            return false;
        }
        const uint32_t packed = ReadLe32(data + 4);
        const uint32_t unpacked = ReadLe32(data + 8);
        // The header check above keeps this subtraction from wrapping. In a 100-byte file the
        // stream may take at most 88 bytes; bytes after it are ignored.
        if (packed > size - kZxmlHeaderSize) {
            WriteLog(
                TypedFormat("String table %1%: packed size %2% exceeds the file", name, unsigned(packed)));
            return false;
        }
        // Must come before the allocation, whose size is taken straight from the header.
        if (unpacked > kMaxTableBytes) {
            WriteLog(
                TypedFormat("String table %1%: unpacked size %2% is too large", name, unsigned(unpacked)));
            return false;
        }
        std::vector<char> text(size_t(unpacked) + 1, 0);
        // Goes in as the buffer's capacity and comes back as the number of bytes written, which
        // may be less than the header said. ParseRows therefore gets length, not unpacked.
        uLongf length = uLongf(unpacked);
        const int result =
            uncompress(reinterpret_cast<Bytef*>(text.data()), &length, data + kZxmlHeaderSize, uLong(packed));
        if (result != Z_OK) {
            WriteLog(TypedFormat("String table %1%: inflate failed (%2%), not loaded", name, result));
            return false;
        }
        ParseRows(text.data(), size_t(length));
        return true;
    }
    ParseRows(reinterpret_cast<const char*>(data), size);
    return true;
}

void TStringTable::ParseRows(const char* chars, size_t size) {
    // No bytes may come without an address.
    if (size == 0) return;
    // The text ends at its first zero byte, as the terminated buffer did.
    const std::string_view text(chars, strnlen(chars, size));
    size_t row = text.find("<Row");
    while (row != std::string_view::npos) {
        const size_t next = text.find("<Row", row + 1);
        // Every search below stays inside the row, so a load is linear in
        // the text's size however many rows lack their cells.
        const std::string_view cells =
            text.substr(row, (next == std::string_view::npos ? text.size() : next) - row);
        // A row without a "<Data" cell stores nothing.
        const size_t labelData = cells.find("<Data", 1);
        std::string label, value;
        size_t labelEnd = 0;
        if (labelData != std::string_view::npos && ReadCell(cells, labelData, label, labelEnd)) {
            // labelEnd is the "<" that closes the label, so the search for the second cell starts
            // just past it.
            const size_t textData =
                labelEnd < cells.size() ? cells.find("<Data", labelEnd + 1) : std::string_view::npos;
            size_t textEnd = 0;
            // The result can be ignored: without a readable second cell, value stays empty and the
            // label is stored with an empty text.
            if (textData != std::string_view::npos) ReadCell(cells, textData, value, textEnd);
            mEntries[str(label.c_str())] = str(value.c_str());
        }
        row = next;
    }
}

// The pointer leads into the map's own node. Later loads may change the text behind it, and
// Reload's clear() makes it dangle.
const str* TStringTable::Find(const str& label) const {
    const auto it = mEntries.find(label);
    return it == mEntries.end() ? nullptr : &it->second;
}

str TStringTable::GetString(const str& label, const str& a1, const str& a2, const str& a3, const str& a4,
                            const str& a5) {
    // All five are passed on, so "%3%" with a3 left at its default inserts that default, whereas
    // Expand with a count of 2 fails on it.
    const str args[5] = {a1, a2, a3, a4, a5};
    return Expand(label, 5, args);
}

str TStringTable::Expand(const str& label, int count, const str* args) {
    try {
        return ExpandText(label, count, args);
    } catch (const std::bad_alloc&) {
        WriteLog(TypedFormat("String %s: out of memory while expanding", label));
        return str("#####");
    }
}

str TStringTable::ExpandText(const str& label, int count, const str* args) {
    const str* found = Find(label);
    bool failed = found == nullptr;
    bool tooLong = false;
    std::string result;
    if (found) {
        const std::string_view text(found->CStr(), size_t(found->ByteLength()));
        size_t i = 0;
        while (i < text.size() && !failed) {
            if (text[i] != '%') {
                result += text[i++];
                continue;
            }
            const size_t close = text.find('%', i + 1);
            std::string_view name;
            size_t resume = 0;
            if (close == std::string_view::npos) {
                WriteLog(
                    TypedFormat("Non-matched percent (%%) escape found in string %1%, '%2%'", label, *found));
                // With no closing '%', the rest of the text is tried as the name. A lone '%' at
                // the very end gives an empty name and prints as '%'.
                name = text.substr(i + 1);
                resume = i + 1;
            } else {
                name = text.substr(i + 1, close - i - 1);
                resume = close + 1;
            }
            bool numeric = !name.empty();
            // One non-digit makes it a label: "%2%" is an argument, "%2ND%" a label.
            for (char c : name) numeric = numeric && c >= '0' && c <= '9';

            if (name.empty()) {
                result += '%';
            } else if (numeric) {
                // The copy is needed because a string_view into the text has no terminator of its
                // own.
                const int k = str(std::string(name).c_str()).ToInt();
                if (k < 1 || k > count) {
                    failed = true;
                    break;
                }
                const str& arg = args[k - 1];
                const std::string_view a(arg.CStr(), size_t(arg.ByteLength()));
                // An argument may itself be a reference: "%%" inserts '%' and "%NAME%" the raw
                // text of NAME. Anything else that starts with '%', such as "%" or "%5 off", fails
                // the whole string.
                if (a.empty() || a[0] != '%') {
                    result += a;
                } else if (a.size() == 2 && a[1] == '%') {
                    result += '%';
                } else if (a.size() > 2 && a.back() == '%') {
                    const str* ref = Find(str(std::string(a.substr(1, a.size() - 2)).c_str()));
                    if (!ref) {
                        failed = true;
                        break;
                    }
                    result += ref->CStr();
                } else {
                    failed = true;
                    break;
                }
            } else {
                const str* ref = Find(str(std::string(name).c_str()));
                if (!ref) {
                    failed = true;
                    break;
                }
                result += ref->CStr();
            }
            // The scan moves through text, never result, so inserted text is not searched for
            // further references.
            i = resume;
            // Checked after each reference, so growth stops there instead of running on to the end
            // of the text.
            if (result.size() > kMaxExpandedBytes) {
                tooLong = failed = true;
                break;
            }
        }
    }

    // Comes before the failed branch because tooLong sets failed as well, and the label would
    // otherwise be logged as missing.
    if (tooLong) {
        WriteLog(TypedFormat("String %1% expands past %2% bytes, not used", label, int(kMaxExpandedBytes)));
        return str("#####");
    }
    if (failed) {
        // While quiet, the label is not even inserted, so its first failure after quiet ends is
        // still logged.
        if (!mQuiet && mReported.insert(label).second)
            WriteLog(TypedFormat(" ##### : Missing string for label '%s'", label));
        return str("#####");
    }
    // Reached only by a lookup that succeeded. The answer is then kept, even across Reload, so
    // later changes to the setting have no effect here.
    if (mStringTest < 0) mStringTest = IsSettingTrue(SettingKeys::kStringTest) ? 1 : 0;
    str out(result.c_str());
    if (mStringTest) {
        std::string masked;
        for (int c = 0, n = out.Length(); c < n; ++c) masked += out.CharAt(c) == ' ' ? ' ' : 'x';
        out = str(masked.c_str());
    }
    return out;
}

void TStringTable::GetFlashLabels(std::vector<str>& out) const {
    bool any = false;
    for (const auto& [label, text] : mEntries) {
        if (std::strncmp(label.CStr(), "FLASH_", 6) == 0) {
            // Appends to out without clearing it, in the map's label order.
            out.push_back(label);
            any = true;
        }
    }
    if (any) return;
    for (const auto& [label, text] : mEntries) {
        // These only give sscanf somewhere to store the numbers; its return value decides.
        int a = 0, b = 0;
        // Only a match counts: sscanf's end-of-input result is not one.
        if (std::sscanf(label.CStr(), "flash%2d_%2d", &a, &b) > 0) out.push_back(label);
    }
}

}  // namespace VO50
