#pragma once

#include <cstdint>
#include <vector>

namespace VO50 {

// The Blowfish block cipher: 16 rounds, the standard initial tables, 64-bit
// blocks handled as two big-endian 32-bit halves. Buffers are enciphered
// block by block (ECB) after padding: n bytes of value n are appended, where
// n = 8 - (length mod 8), so 1 to 8 bytes are always added.
//
// No internal locking: one thread at a time per object.
class TBlowfish {
public:
    TBlowfish();  // keyed with the initial tables only

    // Standard key schedule over length bytes (cycled). length <= 0 leaves
    // the initial tables; keys longer than 72 bytes use their first 72.
    void SetKey(const uint8_t* key, int length);

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // Pads and enciphers length bytes of src; the result is length + n bytes.
    // False (out untouched) for a negative length or one too large to pad.
    bool EncryptBuffer(const void* src, int length, std::vector<uint8_t>* out) const;

    // Deciphers and strips the padding. False (out untouched) when the input
    // is no padded cipher text: its length is not a positive multiple of 8,
    // or the last byte is outside 1..8, or the pad bytes differ. A wrong key
    // mostly ends here too, so garbage is not handed out as a value.
    bool DecryptBuffer(const void* src, int length, std::vector<uint8_t>* out) const;

    // Length of the last output of TEncryptor::Encrypt or Decrypt.
    int lastLength = 0;

private:
    uint32_t F(uint32_t x) const;

    uint32_t mP[18];
    uint32_t mS[4][256];
};

}  // namespace VO50
