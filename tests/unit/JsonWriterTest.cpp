// The JSON writer's exact forms: what peers compare byte for byte.

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "platform/json/JsonWriter.h"

namespace quelvo::json {
namespace {

// Numbers carry at most 15 significant digits, as 1.0 / 3 shows, and whole values have no decimal
// point. NaN and the infinities become null, so the key still has a value and the object stays
// valid.
TEST(JsonWriter, NumbersInGeneralFormAndNullWhereJsonHasNoNumber) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double Value;
        const char* Text;
    } cases[] = {
        {80.0, "80"},
        {0.1, "0.1"},
        {-12.345, "-12.345"},
        {1.0 / 3, "0.333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TJsonWriter w;
        // The second key shows that the separator is still written after a null.
        w.BeginObject().Key("v").Number(c.Value).Key("depois").Integer(1).EndObject();
        const std::string text = w.Take();
        EXPECT_EQ(text, std::string(R"({"v":)") + c.Text + R"(,"depois":1})");
        EXPECT_TRUE(nlohmann::json::accept(text)) << "every form is JSON a reader accepts";
    }
}

TEST(JsonWriter, ArrayOfNumbersKeepsItsSeparatorAroundANull) {
    // The separator is set at construction; the NaN counts as an element, with a separator on both
    // sides.
    TJsonWriter w(", ");
    w.BeginArray().Number(1.5).Number(std::numeric_limits<double>::quiet_NaN()).Number(2).EndArray();
    EXPECT_EQ(w.Text(), "[1.5, null, 2]");
}

}  // namespace
}  // namespace quelvo::json
