#pragma once

#include <cstddef>
#include <cstdint>

#include "core/foundation/str.h"

namespace VO50 {

// Reading and writing PNG, JPEG and JPEG-2000 images through the engine's
// file layer, so packed files, memory files and the name prefixes work for
// images as for any other file.
//
// Names are engine file names (see FileNames.h). A decoded image is one block
// of width x height engine pixels: 32-bit 0xAARRGGBB words, in memory the
// bytes blue, green, red, alpha, rows top to bottom with no padding. The
// caller owns the block and releases it with FreeDecodedPixels.
//
// Every size a file states is checked before anything is allocated for it
// or any pixel is decoded: each side must be 1..maxSide (the caller's limit,
// at most kMaxImageSide), the image at most kMaxImagePixels, and a PNG or
// JPEG no larger than its file's bytes can describe (so a short file with a
// large header is refused rather than decoded as mostly empty). A missing
// file, bad data, a refused
// size, a library error or a failed allocation makes the call return false
// with pixels null, width and height 0, and a log line; nothing is left
// allocated. A truncated JPEG still loads (the missing part decodes grey).
//
// Thread: any. Each call keeps its own library state and error recovery, so
// the loader thread and the main thread may decode or save at the same time.

constexpr uint32_t kMaxImageSide = 16384;
// 64 MB of decoded pixels; the JPEG-2000 decoder holds four times that at most.
constexpr uint64_t kMaxImagePixels = 4096u * 4096u;

// PNG of any colour type and depth; 16-bit channels keep their high byte.
// hasAlpha is true when the decoded image has an alpha channel, including
// one made from a transparency chunk.
// libpng's own allocation per chunk and count of kept ancillary chunks are
// limited too (kPngChunkMallocMax, kPngChunkCacheMax).
bool LoadPngImage(const str& name, uint32_t*& pixels, uint32_t& width, uint32_t& height, bool& hasAlpha,
                  uint32_t maxSide = kMaxImageSide);

constexpr size_t kPngChunkMallocMax = 4u << 20;
constexpr uint32_t kPngChunkCacheMax = 128;

// Writes 8-bit RGBA. pixels are engine pixels, pitch is the distance between
// rows in bytes (at least width x 4). quality is ignored. false when the file
// cannot be made or a write comes up short (a full disk).
bool SavePngImage(const str& name, float quality, uint32_t width, uint32_t height, uint32_t pitch,
                  const void* pixels);

// Baseline or progressive JPEG, grey or colour; alpha bytes are 255. The
// decoder's working memory is held to 16 MB (kJpegMemoryLimit), and a file
// of more than kJpegMaxScans scans is refused (each scan passes over the
// whole image, so thousands of tiny scans cost seconds).
bool LoadJpegImage(const str& name, uint32_t*& pixels, uint32_t& width, uint32_t& height,
                   uint32_t maxSide = kMaxImageSide);

constexpr long kJpegMemoryLimit = 16L * 1024 * 1024;
constexpr int kJpegMaxScans = 100;

// quality 0..1 becomes the library quality (int)(quality x 100), with
// baseline tables. Same pixel and pitch rules and failures as SavePngImage.
bool SaveJpegImage(const str& name, float quality, uint32_t width, uint32_t height, uint32_t pitch,
                   const void* pixels);

// A ".jp2" file or a raw ".jpc" code stream, told apart by their first bytes.
// One to four components: grey, grey + alpha, RGB, RGB + an opacity channel.
// Components deeper than 8 bits are scaled down, shallower ones scaled up to
// the full 0..255 range. Subsampled components and colour spaces other than
// grey and RGB are refused. hasAlpha is true when an alpha channel was read.
// The decoder takes no memory limit, so the headers are read from the file's
// bytes first (Jp2Header.h): the image size, at most 1,024 tiles of at most
// four components, the code blocks, precincts and layers every coding style
// asks for, the packets and the layers times code blocks of all tiles
// together, and a palette's columns; a file past them is refused before the
// decoder sees it. The decoder reads only the bytes that were checked:
// nothing past the code stream's box.
bool LoadJp2Image(const str& name, uint32_t*& pixels, uint32_t& width, uint32_t& height, bool& hasAlpha,
                  uint32_t maxSide = kMaxImageSide);

// The image size a PNG or JPEG file's header states, read without decoding
// any pixel; false (nothing logged) when the file does not open, is not of
// that kind, or states a size its load would refuse for its bytes. Any
// thread.
bool PeekPngSize(const str& name, uint32_t& width, uint32_t& height);
bool PeekJpegSize(const str& name, uint32_t& width, uint32_t& height);

// Releases a block from any of the loaders above; null is allowed. name is
// the file the block came from (all loaders share one allocator, so it does
// not change what happens; it stays for the callers that pass it).
void FreeDecodedPixels(uint32_t* pixels, const str& name);

// The engine's start-up and shutdown hooks for the JPEG-2000 decoder. The
// decoder we use needs no process-wide registration, so these only mark the
// points where the facade makes the codecs available; they may be called in
// any order and more than once.
void RegisterJpeg2000Codecs();
void UnregisterJpeg2000Codecs();

}  // namespace VO50
