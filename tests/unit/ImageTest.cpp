/*
 * Feeds generated pictures to the JPEG conversion and checks the size, colours and format of what
 * comes back. MakePicture paints a two-colour image and encodes it in memory; DecodeJpegBase64
 * reverses the conversion, so the tests look at real pixels and not at encoded bytes. Input that
 * cannot be turned into a picture must give empty text, and a bitmap already within the frame must
 * stay as it is.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Base64.h"
#include "platform/sys/Image.h"

// The test's own encoder and decoder, to make input pictures and look into the results.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace quelvo {
namespace {

// The stb writers may hand over one picture in several pieces, so each call adds to the string
// passed as context.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

enum class Format { Png, Bmp, Jpeg };

// A picture whose left half is red and right half blue, so a crop would show.
std::string MakePicture(int width, int height, Format format = Format::Png) {
    // Three bytes a pixel, zero-filled, so green needs no setting. The cast comes first so that
    // the product is computed as size_t and not as int.
    std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = x < width / 2 ? '\xff' : 0;
            p[2] = x < width / 2 ? 0 : '\xff';
        }
    std::string out;
    switch (format) {
        case Format::Png:
            stbi_write_png_to_func(Append, &out, width, height, 3, pixels.data(), width * 3);
            break;
        case Format::Bmp:
            stbi_write_bmp_to_func(Append, &out, width, height, 3, pixels.data());
            break;
        case Format::Jpeg:
            stbi_write_jpg_to_func(Append, &out, width, height, 3, pixels.data(), 95);
            break;
    }
    return out;
}

struct Decoded {
    int width = 0, height = 0;
    std::string pixels;
};

std::optional<Decoded> DecodeJpegBase64(const std::string& base64) {
    const std::optional<std::string> jpeg = DecodeBase64(base64);
    // stb_image would decode PNG and BMP just as well, so the leading JPEG bytes are checked here;
    // otherwise an answer in the wrong format would pass.
    if (!jpeg || jpeg->size() < 3 || jpeg->compare(0, 3, "\xff\xd8\xff") != 0) return std::nullopt;
    Decoded d;
    int channels = 0;
    // The last argument asks for three channels whatever the file holds, which is what the size
    // computed below relies on.
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(jpeg->data()),
                                        static_cast<int>(jpeg->size()), &d.width, &d.height, &channels, 3);
    if (!px) return std::nullopt;
    d.pixels.assign(reinterpret_cast<char*>(px), static_cast<std::size_t>(d.width) * d.height * 3);
    stbi_image_free(px);
    return d;
}

TEST(PictureToJpegBase64, ShrinksToFit420By420) {
    struct Case {
        const char* label;
        int width, height;
        Format format;
        int newWidth, newHeight;
    };
    // The longer side comes down to 420 and the other follows by integer division: 1000x333 gives
    // 333 * 420 / 1000 = 139, not 140, and 300x500 gives 300 * 420 / 500 = 252. Pictures that
    // already fit are not enlarged.
    const Case cases[] = {
        {.label = "landscape",
         .width = 840,
         .height = 420,
         .format = Format::Png,
         .newWidth = 420,
         .newHeight = 210},
        {.label = "portrait",
         .width = 300,
         .height = 500,
         .format = Format::Png,
         .newWidth = 252,
         .newHeight = 420},
        {.label = "square within the frame",
         .width = 400,
         .height = 400,
         .format = Format::Png,
         .newWidth = 400,
         .newHeight = 400},
        {.label = "square just over",
         .width = 421,
         .height = 421,
         .format = Format::Png,
         .newWidth = 420,
         .newHeight = 420},
        {.label = "wide, integer division",
         .width = 1000,
         .height = 333,
         .format = Format::Png,
         .newWidth = 420,
         .newHeight = 139},
        {.label = "small stays small",
         .width = 40,
         .height = 30,
         .format = Format::Png,
         .newWidth = 40,
         .newHeight = 30},
        {.label = "landscape BMP",
         .width = 840,
         .height = 420,
         .format = Format::Bmp,
         .newWidth = 420,
         .newHeight = 210},
        {.label = "landscape JPEG",
         .width = 840,
         .height = 420,
         .format = Format::Jpeg,
         .newWidth = 420,
         .newHeight = 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string base64 = PictureToJpegBase64(MakePicture(c.width, c.height, c.format), 420, 420);
        EXPECT_EQ(base64.find_first_of("\r\n"), std::string::npos);
        const std::optional<Decoded> out = DecodeJpegBase64(base64);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->width, c.newWidth);
        EXPECT_EQ(out->height, c.newHeight);
    }
}

// Scaled from 840 to 420 columns, the colour border falls at x = 210. The sampled columns 50 and
// 370 lie far from it, and the limits 200 and 60 leave room for JPEG loss. Keeping just the left
// 420 columns would leave x = 370 red.
TEST(PictureToJpegBase64, ShrinkingScalesThePictureRatherThanCuttingIt) {
    const std::optional<Decoded> out = DecodeJpegBase64(PictureToJpegBase64(MakePicture(840, 420), 420, 420));
    ASSERT_TRUE(out.has_value());
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const unsigned char*>(
            &out->pixels[(static_cast<std::size_t>(y) * out->width + x) * 3]);
    };
    // Left quarter red, right quarter blue: the whole width survived.
    EXPECT_GT(pixel(50, 100)[0], 200);
    EXPECT_LT(pixel(50, 100)[2], 60);
    EXPECT_LT(pixel(370, 100)[0], 60);
    EXPECT_GT(pixel(370, 100)[2], 200);
}

TEST(PictureToJpegBase64, WhatIsNoPictureGivesEmptyText) {
    const std::string png = MakePicture(64, 64);
    struct Case {
        const char* label;
        std::string bytes;
    };
    // The 1x1000 picture is valid, but its width would shrink to 1 * 420 / 1000 = 0, and a picture
    // without columns cannot be encoded.
    const Case cases[] = {
        {.label = "garbage", .bytes = "this is not a picture at all, only some text \x01\x02\x03"},
        {.label = "empty", .bytes = ""},
        {.label = "PNG signature only", .bytes = png.substr(0, 8)},
        {.label = "side shrunk to nothing", .bytes = MakePicture(1, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PictureToJpegBase64(c.bytes, 420, 420), "");
    }
}

TEST(AjustaBitmap, PictureWithinTheFrameIsLeftAlone) {
    std::optional<TBitmap> bitmap = LoadBitmap(MakePicture(400, 400));
    ASSERT_TRUE(bitmap.has_value());
    // AjustaBitmap works on its argument in place, so the state to compare with is taken
    // beforehand.
    const TBitmap before = *bitmap;
    AjustaBitmap(*bitmap, 420, 420);
    EXPECT_EQ(bitmap->Width, 400);
    EXPECT_EQ(bitmap->Height, 400);
    EXPECT_EQ(bitmap->Pixels, before.Pixels);
}

}  // namespace
}  // namespace quelvo
