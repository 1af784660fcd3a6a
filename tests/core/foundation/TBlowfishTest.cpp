/*
 * Tests the encryption code from the bottom up: single cipher blocks against known vectors, padded
 * buffers, Base64 text, and then the encryptor that joins them and derives its key from a text.
 * The upper tests rebuild the expected bytes with the lower classes, so a failure in the block or
 * Base64 tests should be looked at first. The encryptor also reads a process-wide setting, which
 * its fixture clears after each test.
 */
#include "core/foundation/TBlowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/Base64.h"
#include "core/foundation/TEncryptor.h"
#include "core/foundation/Settings.h"

namespace VO50 {
namespace {

uint64_t Hex64(const char* hex) {
    return std::stoull(hex, nullptr, 16);
}

// Most significant byte first, so 0x0123456789ABCDEF gives 01, 23, 45 and so on. Keys and blocks
// in these tests rely on this order whatever the byte order of the machine.
std::vector<uint8_t> Bytes(uint64_t v) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(v >> (56 - 8 * i));
    return b;
}

TEST(TBlowfish, PublishedVectors) {
    struct Vector {
        const char *key, *plain, *cipher;
    };
    const Vector vectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(std::string(v.key) + " / " + v.plain);
        TBlowfish bf;
        const std::vector<uint8_t> key = Bytes(Hex64(v.key));
        bf.SetKey(key.data(), 8);
        const uint64_t plain = Hex64(v.plain);
        // The high half goes left: 0123456789ABCDEF becomes l = 01234567 and r = 89ABCDEF. Both
        // halves are then changed in place, so the decryption below starts from the cipher text.
        uint32_t l = uint32_t(plain >> 32), r = uint32_t(plain);
        bf.EncryptBlock(l, r);
        EXPECT_EQ((uint64_t(l) << 32) | r, Hex64(v.cipher));
        bf.DecryptBlock(l, r);
        EXPECT_EQ((uint64_t(l) << 32) | r, plain);
    }
}

// The lengths lie on and around block borders. A full last block still gets a whole block of
// padding, so 8 bytes become 16, while 20 bytes become 24 with 4 pad bytes.
TEST(TBlowfish, BufferPaddingAddsOneToEightBytes) {
    TBlowfish bf;
    const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    bf.SetKey(key, sizeof key);
    const std::string data = "0123456789abcdef0123";
    for (int length : {0, 1, 7, 8, 9, 16, 20}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> sealed, plain;
        ASSERT_TRUE(bf.EncryptBuffer(data.data(), length, &sealed));
        EXPECT_EQ(int(sealed.size()), (length / 8 + 1) * 8);
        // The last block deciphers to the pad bytes, each the pad count.
        uint32_t l = 0, r = 0;
        // The last block can be deciphered by itself because blocks do not depend on each other;
        // with chaining this check would fail for the longer inputs.
        const size_t last = sealed.size() - 8;
        for (int i = 0; i < 4; ++i) {
            l = (l << 8) | sealed[last + i];
            r = (r << 8) | sealed[last + 4 + i];
        }
        bf.DecryptBlock(l, r);
        const int pad = 8 - length % 8;
        // The low byte of r is the last byte of the block, which holds the pad count.
        EXPECT_EQ(int(r & 0xff), pad);
        ASSERT_TRUE(bf.DecryptBuffer(sealed.data(), int(sealed.size()), &plain));
        EXPECT_EQ(std::string(plain.begin(), plain.end()), data.substr(0, size_t(length)));
    }
}

// Cipher text whose padding is not valid is refused, never handed out.
TEST(TBlowfish, InvalidPaddingIsRefused) {
    TBlowfish bf;
    const uint8_t key[] = {42, 7, 99};
    bf.SetKey(key, sizeof key);
    // Enciphers one block directly, bypassing EncryptBuffer, which would append valid padding. The
    // first byte of each half is widened before its shift by 24, since a value of 128 or more
    // would not fit a signed int.
    auto sealRaw = [&](std::vector<uint8_t> block) {
        uint32_t l = (uint32_t(block[0]) << 24) | (block[1] << 16) | (block[2] << 8) | block[3];
        uint32_t r = (uint32_t(block[4]) << 24) | (block[5] << 16) | (block[6] << 8) | block[7];
        bf.EncryptBlock(l, r);
        return Bytes((uint64_t(l) << 32) | r);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    // A valid count is 1 to 8 and all the bytes it covers must equal it. The nines are all equal
    // but exceed the block; in the last case the count 3 covers the bytes 3, 2, 3.
    const Case cases[] = {
        {"pad byte 0", {1, 2, 3, 4, 5, 6, 7, 0}},
        {"pad byte 9", {9, 9, 9, 9, 9, 9, 9, 9}},
        {"pad byte 200", {1, 2, 3, 4, 5, 6, 7, 200}},
        {"unequal pad bytes", {1, 2, 3, 4, 5, 3, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> sealed = sealRaw(c.block);
        // The marker byte shows that a refused buffer leaves the output as it was.
        std::vector<uint8_t> out = {0xAB};
        EXPECT_FALSE(bf.DecryptBuffer(sealed.data(), 8, &out));
        EXPECT_EQ(out, std::vector<uint8_t>{0xAB});
    }
    std::vector<uint8_t> good;
    ASSERT_TRUE(bf.EncryptBuffer("abc", 3, &good));
    std::vector<uint8_t> out;
    for (int length : {0, 5, 7, 9}) {
        SCOPED_TRACE(length);
        // The sealed text is 8 bytes long, so it is extended to keep the length 9 inside the
        // buffer. Length 0 is refused too, since even empty text seals to 8 bytes.
        good.resize(16, 0);
        EXPECT_FALSE(bf.DecryptBuffer(good.data(), length, &out));
    }
}

TEST(Base64, LengthsAndKnownTexts) {
    EXPECT_EQ(Base64EncodedLength(8), 12);
    // This is an upper bound: 12 characters hold up to 9 bytes, and fewer if the text ends in "=".
    EXPECT_EQ(Base64DecodedLength(12), 9);
    EXPECT_EQ(Base64EncodedLength(0), 0);
    const struct {
        const char *plain, *text;
    } cases[] = {{"", ""},
                 {"M", "TQ=="},
                 {"Ma", "TWE="},
                 {"Man", "TWFu"},
                 {"any carnal pleas", "YW55IGNhcm5hbCBwbGVhcw=="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        char text[64] = {};
        // The returned lengths leave out the terminating zero. The buffers are zeroed beforehand,
        // so the string comparisons end properly in any case.
        EXPECT_EQ(Base64Encode(text, c.plain, int(strlen(c.plain))), int(strlen(c.text)));
        EXPECT_STREQ(text, c.text);
        char plain[64] = {};
        EXPECT_EQ(Base64Decode(plain, c.text, int(strlen(c.text))), int(strlen(c.plain)));
        EXPECT_STREQ(plain, c.plain);
    }
    char out[8];
    EXPECT_EQ(Base64Decode(out, "TWE", 3), 2);  // missing padding counts as "="
}

// Covers whitespace, foreign characters, "=" before the end, the URL variant's "-" and "_", and a
// lone character, whose 6 bits cannot fill a byte.
TEST(Base64, CharactersOutsideTheAlphabetAreRefused) {
    char out[16];
    for (const char* text : {"TW E", "TWE!", "T=E=", "=WFu", "TWFu\n", "TW-_", "A"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64Decode(out, text, int(strlen(text))), -1);
    }
}

class TEncryptorTest : public ::testing::Test {
protected:
    // A setting left behind would change how later tests derive their keys.
    void TearDown() override { ClearSettings(); }

    // The first call, with no buffer, returns the size needed; the second fills a buffer of
    // exactly that size and returns 0.
    static std::vector<uint8_t> Seal(TEncryptor& e, const std::string& plain) {
        std::vector<uint8_t> out(size_t(e.Encrypt(plain.data(), int(plain.size()), nullptr, 0, false)));
        EXPECT_EQ(e.Encrypt(plain.data(), int(plain.size()), out.data(), int(out.size()), false), 0);
        return out;
    }
    static std::vector<uint8_t> SealWith(const char* keyText, const std::string& plain) {
        TEncryptor e;
        e.SetKey(keyText);
        return Seal(e, plain);
    }
};

// A positive result is the size needed and means the buffer was missing or too small; 0 means the
// data was written. Decrypting reports 5, the length without padding, so even the size query has
// to decipher the text.
TEST_F(TEncryptorTest, TwoCallLengthProtocol) {
    TEncryptor e;
    e.SetKey("abcdefghiZZZ");
    const char plain[] = "hello";
    EXPECT_EQ(e.Encrypt(plain, 5, nullptr, 0, false), 8);
    char small[4];
    EXPECT_EQ(e.Encrypt(plain, 5, small, sizeof small, false), 8);
    uint8_t sealed[8];
    EXPECT_EQ(e.Encrypt(plain, 5, sealed, sizeof sealed, false), 0);
    EXPECT_EQ(e.GetLastLength(), 8);
    EXPECT_EQ(e.Encrypt(plain, 5, nullptr, 0, true), 13);  // 12 characters and the zero

    EXPECT_EQ(e.Decrypt(sealed, 8, nullptr, 0, false), 5);
    char back[5];
    EXPECT_EQ(e.Decrypt(sealed, 8, back, 4, false), 5);
    EXPECT_EQ(e.Decrypt(sealed, 8, back, 5, false), 0);
    EXPECT_EQ(e.GetLastLength(), 5);
    EXPECT_EQ(std::string(back, 5), "hello");
}

// The empty string is a real case: it seals to one block of padding and must come back as empty.
TEST_F(TEncryptorTest, StringRoundTripAndTextLength) {
    TEncryptor e;
    e.SetKey("Q2lwaGVyS2V5");
    for (const char* text : {"", "Ann", "hello", "player's \"name\"; 1=1", "\xC3\xA9t\xC3\xA9"}) {
        SCOPED_TRACE(text);
        const str sealed = e.EncryptString(text);
        EXPECT_EQ(sealed.ByteLength() % 4, 0);
        EXPECT_EQ(e.DecryptString(sealed), str(text));
    }
    EXPECT_EQ(e.EncryptString("hello").ByteLength(), 12);
}

TEST_F(TEncryptorTest, DecryptStringFailsOnGarbage) {
    TEncryptor e;
    e.SetKey("Q2lwaGVyS2V5");
    const str sealed = e.EncryptString("secret value");
    TEncryptor other;
    other.SetKey("T3RoZXJLZXkx");
    // The wrong key is noticed through invalid padding. Another key could produce valid padding by
    // chance, so changing these keys or the text may change the result.
    EXPECT_EQ(other.DecryptString(sealed), str());
    EXPECT_EQ(e.DecryptString("not*base64"), str());
    EXPECT_EQ(e.DecryptString("TWFu"), str());  // 3 bytes: no cipher text
    const char bad[] = "!!!!";
    // Undecodable text gives -1 even when just the size is asked for.
    EXPECT_EQ(e.Decrypt(bad, 4, nullptr, 0, true), -1);
}

// The key text is reduced to its first nine characters, filled up with "Z" if shorter, plus "ZZZ".
// So "abcde" becomes "abcdeZZZZZZZ", and "abcdefghi123" becomes "abcdefghiZZZ".
TEST_F(TEncryptorTest, KeyTextNormalisation) {
    const std::string plain = "some stored value";
    const auto five = SealWith("abcde", plain);
    // A short key is completed from the filler, so these name one key.
    EXPECT_EQ(SealWith("abcdeZZZZZZZ", plain), five);
    EXPECT_EQ(SealWith("abcdeZZZZZZZextra", plain), five);
    // The last three characters are always the filler's letter.
    EXPECT_EQ(SealWith("abcdefghiZZZ", plain), SealWith("abcdefghi123", plain));
    // Empty and non-ASCII key texts give the filler key.
    const auto filler = SealWith("ZZZZZZZZZZZZ", plain);
    EXPECT_EQ(SealWith("", plain), filler);
    EXPECT_EQ(SealWith("caf\xC3\xA9", plain), filler);
    EXPECT_NE(five, filler);

    // The normalised key is the 9 bytes that the 12 characters decode to.
    uint8_t key[9];
    ASSERT_EQ(Base64Decode(key, "abcdeZZZZZZZ", 12), 9);
    TBlowfish bf;
    bf.SetKey(key, 9);
    std::vector<uint8_t> direct;
    ASSERT_TRUE(bf.EncryptBuffer(plain.data(), int(plain.size()), &direct));
    EXPECT_EQ(direct, five);
}

TEST_F(TEncryptorTest, MoreThan12UsesTheKeyTextAsItIs) {
    const std::string plain = "value";
    const char* keyText = "QUJDREVGR0hJSktM";  // 16 characters -> 12 bytes
    const auto normalised = SealWith(keyText, plain);
    // Has to come after the normalised sealing and before the next one, whose new encryptor then
    // uses all 16 characters, where normalising would keep nine and add the filler.
    SetSetting("encryption", "morethan12");
    const auto whole = SealWith(keyText, plain);
    EXPECT_NE(whole, normalised);

    uint8_t key[12];
    ASSERT_EQ(Base64Decode(key, keyText, 16), 12);
    TBlowfish bf;
    bf.SetKey(key, 12);
    std::vector<uint8_t> direct;
    ASSERT_TRUE(bf.EncryptBuffer(plain.data(), int(plain.size()), &direct));
    EXPECT_EQ(direct, whole);
}

TEST_F(TEncryptorTest, UnkeyedOrBadLengthFails) {
    TEncryptor e;
    EXPECT_EQ(e.Encrypt("x", 1, nullptr, 0, false), -1);
    EXPECT_EQ(e.EncryptString("x"), str());
    // From here a key is set, so the remaining failures are due to the negative length alone.
    e.SetKey("abc");
    EXPECT_EQ(e.Encrypt("x", -1, nullptr, 0, false), -1);
    EXPECT_EQ(e.Decrypt("x", -1, nullptr, 0, false), -1);
}

}  // namespace
}  // namespace VO50
