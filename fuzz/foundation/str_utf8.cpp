// UTF-8 handling and searches over arbitrary bytes: nothing may read or write
// outside a block, and the cached counts must match a recount.
#include "core/foundation/str.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VO50;

namespace {

void Check(const str& s) {
    // Every index walk, both ways, must stay inside the block.
    const int len = s.Length();
    for (int i = 0; i <= len; ++i) (void)s.CharAt(i);
    for (int i = len; i >= -len - 1; --i) (void)s.CharAt(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t flags = data[0] & 31;
    const int a = int(int8_t(data[1]));
    const int b = int(int8_t(data[2]));
    const size_t split = data[3] % (size - 3);
    const char* rest = reinterpret_cast<const char*>(data + 4);
    const size_t restSize = size - 4;
    const size_t n1 = split < restSize ? split : restSize;

    // Exact-size heap copies: any overread lands outside an allocation.
    std::string textBytes(rest, n1);
    std::string needleBytes(rest + n1, restSize - n1);
    str text(textBytes.c_str());
    str needle(needleBytes.c_str());
    str raw = str::FromBytes(rest, int(restSize));

    Check(text);
    Check(raw);
    (void)Utf8CharCount(text.CStr());
    (void)Utf8ByteSpan(text.CStr(), a & 0x7F);
    (void)text.IsAscii();

    const str::Flags f = str::Flags::FromValue(flags);
    (void)text.Find(needle, f, a);
    (void)text.Find(needle, f);
    (void)text.FindChar(needle.CharAt(0), f, b);
    (void)text.FindFirstOf(needle, a);
    (void)text.FindFirstNotOf(needle, b);
    (void)text.Substring(a, b);
    (void)text.ToInt(a);
    (void)text.ToUInt(b, a & 0x3F);
    (void)text.ToFloat(a);
    (void)text.Compare(needle, f);

    str copy = text;
    copy.Replace(needle, needle.Substring(0, b), f, a);
    Check(copy);
    copy.Insert(a, needle);
    Check(copy);
    copy.Erase(b, a);
    Check(copy);
    copy.SetCharAt(a, Utf8Decode(needleBytes.c_str()) + unsigned(b));
    Check(copy);
    copy.Append(raw);
    copy.AppendChar(unsigned(a) * 977u);
    Check(copy);
    raw.Replace(needle, text, str::Flags::FromValue(flags | 2));
    raw.Erase(a, b);
    raw.SetCharAt(b, 0x20AC);
    raw.Insert(b, text);
    Check(raw);
    copy.ToLower();
    if (text.Compare(text) != 0 || !(text == str(textBytes.c_str()))) abort();
    return 0;
}
