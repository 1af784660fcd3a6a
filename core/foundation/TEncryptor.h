#pragma once

#include <memory>

#include "core/foundation/TBlowfish.h"
#include "core/foundation/str.h"

namespace VO50 {

// Blowfish with padding over whole buffers, in binary or Base64 text form,
// keyed from a key text.
//
// Key text: unless the setting "encryption" is "morethan12", the text is
// brought to 12 Base64 characters ending in three filler letters, so every
// key text gives a 9-byte key (a text with a non-ASCII byte becomes the
// filler "ZZZZZZZZZZZZ"). With "morethan12" the text is used as it is.
// The key text is never logged.
//
// Two-call length protocol: Encrypt and Decrypt return the length the output
// needs when dst is null or dstCapacity is too small (nothing is copied), and
// 0 when the output was copied. -1 is a failure: no key set, a bad length, or
// (Decrypt) input that is not a padded cipher text or not valid Base64.
//
// No internal locking: one thread at a time.
class TEncryptor {
public:
    TEncryptor();
    ~TEncryptor();
    TEncryptor(const TEncryptor&) = delete;
    TEncryptor& operator=(const TEncryptor&) = delete;

    void SetKey(const str& keyText);

    // text: the output is Base64 followed by a terminating zero, and the
    // length counts that zero.
    int Encrypt(const void* src, int length, void* dst, int dstCapacity, bool text);
    // text: src is Base64 (length characters, no terminator needed).
    int Decrypt(const void* src, int length, void* dst, int dstCapacity, bool text);
    int GetLastLength() const;

    // The text with its terminating zero, enciphered, as Base64; empty on
    // failure.
    str EncryptString(const str& text);
    // The inverse of EncryptString; empty on failure.
    str DecryptString(const str& text);

    // The filler that completes short key texts.
    static constexpr const char* kFiller = "ZZZZZZZZZZZZ";

private:
    std::unique_ptr<TBlowfish> mBlowfish;
};

}  // namespace VO50
