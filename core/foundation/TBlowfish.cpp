/*
 * Implements the block cipher and the padded buffer operations built on it. SetKey must run before
 * data is handled under a key, since it rewrites the P array and S boxes that every block
 * operation reads. The buffer methods work on a local copy and move it to the caller only on
 * success.
 */
#include "core/foundation/TBlowfish.h"

#include <climits>
#include <cstring>

#include "core/foundation/BlowfishTables.h"

namespace VO50 {

namespace {

uint32_t ReadBig(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void WriteBig(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

TBlowfish::TBlowfish() {
    std::memcpy(mP, kBlowfishInitP, sizeof mP);
    std::memcpy(mS, kBlowfishInitS, sizeof mS);
}

// One table lookup per byte of x, top byte first. The sums wrap modulo 2^32, which the cipher
// relies on, so the type must stay 32-bit unsigned.
uint32_t TBlowfish::F(uint32_t x) const {
    return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xff]) ^ mS[2][(x >> 8) & 0xff]) + mS[3][x & 0xff];
}

void TBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= mP[i];
        r ^= F(l);
        std::swap(l, r);
    }
    // Undoes the swap of the last round, so the two final subkeys meet the right halves.
    std::swap(l, r);
    r ^= mP[16];
    l ^= mP[17];
    left = l;
    right = r;
}

// Same network as EncryptBlock with the subkeys taken from 17 down to 0; this alone inverts it,
// and F is never inverted.
void TBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; --i) {
        l ^= mP[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= mP[1];
    l ^= mP[0];
    left = l;
    right = r;
}

void TBlowfish::SetKey(const uint8_t* key, int length) {
    // Start from the initial tables each time, so a second key does not mix with the first.
    std::memcpy(mP, kBlowfishInitP, sizeof mP);
    std::memcpy(mS, kBlowfishInitS, sizeof mS);
    if (!key || length <= 0) return;
    // 72 bytes are 18 subkeys of 4 bytes, all that the loop below can take in.
    if (length > 72) length = 72;
    int k = 0;
    for (uint32_t& p : mP) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[k];
            // Wraps to the key's start: key bytes 1, 2, 3 give the words 01020301, 02030102 and so
            // on.
            k = (k + 1) % length;
        }
        p ^= word;
    }
    // The halves are carried from one call to the next and on into the S boxes, and each call
    // already uses the entries replaced so far. The order of these loops is therefore part of the
    // result.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        mP[i] = l;
        mP[i + 1] = r;
    }
    for (auto& box : mS) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

bool TBlowfish::EncryptBuffer(const void* src, int length, std::vector<uint8_t>* out) const {
    if (length < 0 || length > INT_MAX - 8 || (length > 0 && !src)) return false;
    const int pad = 8 - (length % 8);
    // Filled with the pad value first, so the copy leaves the padding behind it: 13 bytes get 3
    // bytes of value 3, and 16 bytes get 8 of value 8.
    std::vector<uint8_t> buf(size_t(length) + pad, uint8_t(pad));
    if (length > 0) std::memcpy(buf.data(), src, size_t(length));
    for (size_t i = 0; i < buf.size(); i += 8) {
        uint32_t l = ReadBig(&buf[i]), r = ReadBig(&buf[i + 4]);
        EncryptBlock(l, r);
        WriteBig(&buf[i], l);
        WriteBig(&buf[i + 4], r);
    }
    *out = std::move(buf);
    return true;
}

bool TBlowfish::DecryptBuffer(const void* src, int length, std::vector<uint8_t>* out) const {
    if (length <= 0 || length % 8 != 0 || !src) return false;
    std::vector<uint8_t> buf(static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + length);
    for (size_t i = 0; i < buf.size(); i += 8) {
        uint32_t l = ReadBig(&buf[i]), r = ReadBig(&buf[i + 4]);
        DecryptBlock(l, r);
        WriteBig(&buf[i], l);
        WriteBig(&buf[i + 4], r);
    }
    const int pad = buf.back();
    // The range check also keeps the index below inside the buffer, which holds at least 8 bytes
    // here.
    if (pad < 1 || pad > 8) return false;
    for (int i = 1; i <= pad; ++i) {
        if (buf[buf.size() - i] != pad) return false;
    }
    buf.resize(buf.size() - pad);
    *out = std::move(buf);
    return true;
}

}  // namespace VO50
