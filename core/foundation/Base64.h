#pragma once

namespace VO50 {

// Base64 with the standard alphabet and "=" padding.

// ceil(n / 3) * 4 characters for n bytes.
int Base64EncodedLength(int n);
// ceil(n / 4) * 3: room for the bytes of n characters (padding included).
int Base64DecodedLength(int n);

// Writes the text of n bytes of src to dst (no terminator); returns the
// characters written.
int Base64Encode(char* dst, const void* src, int n);

// Decodes n characters of src into dst (room for Base64DecodedLength(n)).
// Text whose length is not a multiple of 4 counts as padded with "=".
// Returns the bytes produced, or -1 when the text holds a character outside
// the alphabet or a "=" anywhere but in the last two places.
int Base64Decode(void* dst, const char* src, int n);

// True for A-Z a-z 0-9 + /.
bool IsBase64Char(char c);

}  // namespace VO50
