// Reading of Windows bitmap files: checked headers and our own decoder, the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A decoded picture, or its top-left part: 0x00RRGGBB per pixel, row-major, top-left pixel first.
struct TPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

enum class TBmpRead { Ok, CannotOpen, NotValid };

// Reads a whole file into a bounded buffer. CannotOpen when it is missing, not a regular
// file, or not readable; NotValid when it is larger than any picture we accept.
TBmpRead ReadBmpFile(const std::string& FileName, std::vector<uint8_t>& Bytes);

// Decodes a whole bitmap file held in memory, keeping at most its top-left MaxWidth x MaxHeight
// pixels (at least 1 x 1): what is not kept costs no memory, but is checked all the same, so
// that a file is accepted or refused whatever part of it is kept. False when the bytes are not
// a bitmap that we accept: bad signature or headers, dimensions that the pixel data can't fill,
// an index past the palette, a stream that breaks its rules, or too large.
constexpr int32_t WholePicture = INT32_MAX;

// The first bytes of a bitmap file that hold all that its headers are checked by.
constexpr size_t BmpHeadBytes = 256;
// Whether a bitmap file of Size bytes may be one that DecodeBmp accepts, judged by its headers
// alone, given its first bytes (Head, at least min(Size, BmpHeadBytes) of them): false when
// the headers refuse it (a bad signature or header, dimensions too large or that the file
// can't fill, a cut palette), so that the whole file need not be read to know; true when only
// the rest of it can tell.
bool BmpHeadersFit(const uint8_t* Head, size_t HeadSize, size_t Size);
bool DecodeBmp(const uint8_t* Data, size_t Size, TPicture& Out, int32_t MaxWidth = WholePicture,
               int32_t MaxHeight = WholePicture);
