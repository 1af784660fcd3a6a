/*
 * Enciphers and deciphers caller buffers with Blowfish, optionally with Base64 text as the sealed
 * form. SetKey comes first, because it creates the cipher object; until then Encrypt and Decrypt
 * return -1. Both return 0 when the output was written, -1 on failure, or the required size when
 * the destination is missing or too small. The string methods use this by calling twice, once to
 * measure and once to write.
 */
#include "core/foundation/TEncryptor.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/Base64.h"
#include "core/foundation/Settings.h"
#include "core/foundation/SettingKeys.h"

namespace VO50 {

namespace {

// Inputs past this are refused before any length arithmetic can overflow.
constexpr int kMaxInput = 1 << 28;

// The key text as a Base64 text that decodes: characters outside the alphabet
// count as 'A' (value 0), trailing "=" stay padding.
std::string KeyAsBase64(const std::string& key) {
    std::string out = key;
    size_t end = out.size();
    while (end > 0 && out[end - 1] == '=') --end;
    for (size_t i = 0; i < end; ++i) {
        if (!IsBase64Char(out[i])) out[i] = 'A';
    }
    // More than two "=" cannot close a group.
    if (out.size() - end > 2) {
        // Keeps just the last two: "ab====" becomes "abAA==". The length does not change, which
        // SetKey relies on when it decodes with the length it computed earlier.
        for (size_t i = end; i < out.size() - 2; ++i) out[i] = 'A';
    }
    return out;
}

}  // namespace

TEncryptor::TEncryptor() = default;
TEncryptor::~TEncryptor() = default;

void TEncryptor::SetKey(const str& keyText) {
    // A new object also resets the last output length to 0.
    mBlowfish = std::make_unique<TBlowfish>();
    std::string key(keyText.CStr());
    const std::string filler(kFiller);
    // Unless the setting has this value, the key text is cut to 12 characters after being extended
    // with the filler, and a key with any non-ASCII byte is replaced by the filler entirely.
    // Positions 9 to 11 then take the filler's first three characters. Changing any of these steps
    // changes the cipher key, so data sealed before would no longer decipher.
    if (GetSetting(SettingKeys::kEncryption, str()) != str("morethan12")) {
        for (char c : key) {
            if (static_cast<unsigned char>(c) & 0x80) {
                key = filler;
                break;
            }
        }
        if (key.size() != 12) key = (key + filler).substr(0, 12);
        if (key.compare(9, 3, filler, 0, 3) != 0) key.replace(9, 3, filler, 0, 3);
    }
    const int length = int(key.size() < size_t(kMaxInput) ? key.size() : size_t(kMaxInput));
    // Zeroed, so any key byte the decoder does not write enters the key schedule as 0.
    std::vector<uint8_t> bytes(size_t(Base64DecodedLength(length)) + 3, 0);
    const std::string text = KeyAsBase64(key.substr(0, size_t(length)));
    Base64Decode(bytes.data(), text.data(), length);
    mBlowfish->SetKey(bytes.data(), Base64DecodedLength(length));
}

int TEncryptor::Encrypt(const void* src, int length, void* dst, int dstCapacity, bool text) {
    if (!mBlowfish || length < 0 || length > kMaxInput) return -1;
    std::vector<uint8_t> sealed;
    if (!mBlowfish->EncryptBuffer(src, length, &sealed)) return -1;
    const int sealedLength = int(sealed.size());
    // Text needs one more byte for the terminating zero. Six input bytes are padded to 8, which
    // make 12 Base64 characters and so need 13.
    const int needed = text ? Base64EncodedLength(sealedLength) + 1 : sealedLength;
    if (!dst || dstCapacity < needed) return needed;
    if (text) {
        char* out = static_cast<char*>(dst);
        const int written = Base64Encode(out, sealed.data(), sealedLength);
        out[written] = 0;
    } else {
        std::memcpy(dst, sealed.data(), sealed.size());
    }
    // Set only after a real write, so a measuring call leaves it alone. For text it includes the
    // terminator.
    mBlowfish->lastLength = needed;
    return 0;
}

int TEncryptor::Decrypt(const void* src, int length, void* dst, int dstCapacity, bool text) {
    if (!mBlowfish || length < 0 || length > kMaxInput || (length > 0 && !src)) return -1;
    std::vector<uint8_t> decoded;
    const void* sealed = src;
    int sealedLength = length;
    if (text) {
        decoded.resize(size_t(Base64DecodedLength(length)) + 1);
        sealedLength = Base64Decode(decoded.data(), static_cast<const char*>(src), length);
        if (sealedLength < 0) return -1;
        sealed = decoded.data();
    }
    std::vector<uint8_t> plain;
    if (!mBlowfish->DecryptBuffer(sealed, sealedLength, &plain)) return -1;
    const int needed = int(plain.size());
    // An empty plain text needs no destination, so 0 is returned as success even for a measuring
    // call.
    if (needed > 0 && (!dst || dstCapacity < needed)) return needed;
    if (needed > 0) std::memcpy(dst, plain.data(), plain.size());
    mBlowfish->lastLength = needed;
    return 0;
}

int TEncryptor::GetLastLength() const {
    return mBlowfish ? mBlowfish->lastLength : 0;
}

str TEncryptor::EncryptString(const str& text) {
    // The terminating zero is enciphered too, so even an empty string has one byte of input.
    const int length = text.ByteLength() + 1;
    const int needed = Encrypt(text.CStr(), length, nullptr, 0, true);
    if (needed <= 0) return str();
    std::vector<char> buf(static_cast<size_t>(needed));
    if (Encrypt(text.CStr(), length, buf.data(), needed, true) != 0) return str();
    return str(buf.data());
}

str TEncryptor::DecryptString(const str& text) {
    const int length = text.ByteLength();
    const int needed = Decrypt(text.CStr(), length, nullptr, 0, true);
    // Unlike in EncryptString, 0 is no failure here: it means an empty plain text.
    if (needed < 0) return str();
    // The extra zero byte ends the string even if the deciphered data has no terminator of its
    // own.
    std::vector<char> buf(size_t(needed) + 1, 0);
    if (Decrypt(text.CStr(), length, buf.data(), needed, true) != 0) return str();
    return str(buf.data());
}

}  // namespace VO50
