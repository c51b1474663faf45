/*
 * Checks that a blob filled from base64 text holds both the decoded bytes and the text exactly as
 * given. Each case decodes into a TBlob and compares its two fields, which change together or, on
 * a conversion error, not at all.
 */
#include "orm/qvBlob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Base64.h"
#include "platform/Exception.h"

namespace quelvo::orm {
namespace {

TEST(TBlob, ToStringBytesDecodesTheBytesAndKeepsTheTextAsGiven) {
    struct TCase {
        const char* Label;
        std::string Text;
        std::string Bytes;
    };
    // The length 4 is given because a std::string built from a bare C string would stop at the
    // first zero byte.
    const std::vector<TCase> cases = {
        {.Label = "bytes with a zero and a high byte",
         .Text = "AAEC/w==",
         .Bytes = std::string("\x00\x01\x02\xff", 4)},
        {.Label = "text split over lines", .Text = "SGVs\r\nbG8=", .Bytes = "Hello"},
        {.Label = "no padding needed", .Text = "YWJj", .Bytes = "abc"},
        {.Label = "empty", .Text = "", .Bytes = ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TBlob blob;
        blob.ToStringBytes(c.Text);
        EXPECT_EQ(blob.FBase64Bytes, c.Bytes);
        EXPECT_EQ(blob.FBase64String, c.Text);
    }
}

TEST(TBlob, ToStringBytesCarriesEveryByteValue) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    TBlob blob;
    blob.ToStringBytes(EncodeBase64(all));
    EXPECT_EQ(blob.FBase64Bytes, all);
}

TEST(TBlob, ToStringBytesReplacesAnEarlierValue) {
    TBlob blob;
    blob.ToStringBytes("AAEC/w==");
    blob.ToStringBytes("YQ==");
    EXPECT_EQ(blob.FBase64Bytes, "a");
    EXPECT_EQ(blob.FBase64String, "YQ==");
}

TEST(TBlob, TextThatIsNotBase64RaisesAndChangesNothing) {
    // Characters outside the alphabet, data after the padding, and five characters, whose last one
    // carries only 6 bits of a byte.
    for (const char* text : {"não é base64", "YQ=a", "YWJjZ"}) {
        SCOPED_TRACE(text);
        TBlob blob;
        blob.ToStringBytes("YWJj");
        EXPECT_THROW(blob.ToStringBytes(text), EConvertError);
        EXPECT_EQ(blob.FBase64Bytes, "abc");
        EXPECT_EQ(blob.FBase64String, "YWJj");
    }
}

}  // namespace
}  // namespace quelvo::orm
