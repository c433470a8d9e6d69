// Writers of the picture files the toolkit's image writers do not know.
#pragma once

class QImage;

namespace platform::internal {

// A GIF89a file: one LZW-compressed image with a global colour table of the picture's own colours (at
// most 256), or of the 256 it uses most when it has more (the others drawn in the nearest of them).
// False when it cannot be written.
bool WriteGifFile(const QImage& picture, const char* path);
// A baseline TIFF file: 24-bit RGB in one LZW-compressed strip.
bool WriteTiffFile(const QImage& picture, const char* path);
// A PCX file (version 5): 24-bit colour in three planes of 8 bits, each line run-length encoded.
bool WritePcxFile(const QImage& picture, const char* path);

}  // namespace platform::internal
