#pragma once
// Pictures from database columns: decoding, shrinking to a frame and JPEG encoding, without a GUI
// library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// An RGB picture: 3 bytes per pixel, rows from the top.
struct TBitmap {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
};

// Decodes JPEG, PNG, BMP, GIF (first frame), TGA, PSD, PNM and similar bytes; nullopt when the
// bytes are no picture these formats can hold. Transparency is dropped.
std::optional<TBitmap> LoadBitmap(std::string_view bytes);

// Shrinks the bitmap to fit maxWidth × maxHeight keeping its proportion: a landscape picture by
// its width, any other by its height, the other side by integer division. Never enlarges.
void AjustaBitmap(TBitmap& bitmap, int maxWidth, int maxHeight);

// The bitmap as JPEG bytes at the encoder's default quality; nullopt when it cannot be encoded
// (an empty bitmap, for one).
std::optional<std::string> EncodeJpeg(const TBitmap& bitmap);

// The picture bytes decoded, shrunk by AjustaBitmap, encoded as JPEG and then as one-line Base64;
// empty text when any step fails.
std::string PictureToJpegBase64(std::string_view bytes, int maxWidth, int maxHeight);

}  // namespace quelvo
