#include "platform/sys/Image.h"

#include <climits>
#include <cstdlib>

#include "platform/Base64.h"

// The stb implementations live here only, with internal linkage, so no other library or program
// that brings its own copy can clash with them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_HDR
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace quelvo {
namespace {

constexpr int kChannels = 3;

void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

}  // namespace

std::optional<TBitmap> LoadBitmap(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                              &width, &height, &channels, kChannels);
    if (!pixels) return std::nullopt;
    TBitmap bitmap;
    bitmap.Width = width;
    bitmap.Height = height;
    bitmap.Pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * kChannels);
    stbi_image_free(pixels);
    return bitmap;
}

void AjustaBitmap(TBitmap& bitmap, int maxWidth, int maxHeight) {
    const long long width = bitmap.Width, height = bitmap.Height;
    long long newWidth = width, newHeight = height;
    if (width > height) {
        if (width > maxWidth) {
            newWidth = maxWidth;
            newHeight = height * maxWidth / width;
        }
    } else if (height > maxHeight) {
        newHeight = maxHeight;
        newWidth = width * maxHeight / height;
    }
    if (newWidth == width && newHeight == height) return;

    TBitmap scaled;
    scaled.Width = static_cast<int>(newWidth);
    scaled.Height = static_cast<int>(newHeight);
    scaled.Pixels.resize(static_cast<std::size_t>(newWidth * newHeight * kChannels));
    // A side that integer division brings to 0 leaves an empty bitmap, which nothing can encode.
    if (newWidth > 0 && newHeight > 0) {
        stbir_resize_uint8(bitmap.Pixels.data(), bitmap.Width, bitmap.Height, 0, scaled.Pixels.data(),
                           scaled.Width, scaled.Height, 0, kChannels);
    }
    bitmap = std::move(scaled);
}

std::optional<std::string> EncodeJpeg(const TBitmap& bitmap) {
    if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
        bitmap.Pixels.size() != static_cast<std::size_t>(bitmap.Width) * bitmap.Height * kChannels)
        return std::nullopt;
    std::string jpeg;
    // Quality 0 asks the encoder for its default.
    if (!stbi_write_jpg_to_func(AppendBytes, &jpeg, bitmap.Width, bitmap.Height, kChannels,
                                bitmap.Pixels.data(), 0))
        return std::nullopt;
    return jpeg;
}

std::string PictureToJpegBase64(std::string_view bytes, int maxWidth, int maxHeight) {
    std::optional<TBitmap> bitmap = LoadBitmap(bytes);
    if (!bitmap) return {};
    AjustaBitmap(*bitmap, maxWidth, maxHeight);
    const std::optional<std::string> jpeg = EncodeJpeg(*bitmap);
    if (!jpeg || jpeg->empty()) return {};
    return EncodeBase64(*jpeg);
}

}  // namespace quelvo
