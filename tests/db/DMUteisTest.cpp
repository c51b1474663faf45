/*
 * Checks an IBPT tax estimate and a picture-to-Base64 helper against a real PostgreSQL database.
 * The fixture creates the database, opens a shared connection and loads tax rates and an empty
 * picture table. The rate cases run in sequence through a single TDMUteis object, so a lookup also
 * shows whether it is affected by the one before. The picture test stores a generated PNG, then
 * decodes the returned text and inspects the image.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "TestDatabase.h"
#include "common/uDMUteis.h"
#include "common/uFuncoesUteis.h"
#include "platform/Base64.h"
#include "platform/db/FieldPicture.h"
#include "platform/db/Query.h"

// The test's own encoder and decoder, to store a picture and look into the result.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace quelvo {
namespace {

class DMUteisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FDatabase = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "common");
        FConnection = std::make_unique<db::TConnection>(FDatabase->Params());
        FConnection->Connect();
        FConnection->ExecuteDirect(
            "insert into ibpt (ncm, aliqnacional) values "
            "('22030000', 13.45), ('19052090', 10), ('04012010', 0), ('84713012', 15.37);"
            "create table fotoproduto (id integer primary key, foto bytea, texto text)");
    }
    // The connection is released before the object that holds the test database, the reverse of
    // the order in which they were made.
    static void TearDownTestSuite() {
        FConnection.reset();
        FDatabase.reset();
    }

    static std::unique_ptr<test::TTestDatabase> FDatabase;
    static std::unique_ptr<db::TConnection> FConnection;
};
std::unique_ptr<test::TTestDatabase> DMUteisTest::FDatabase;
std::unique_ptr<db::TConnection> DMUteisTest::FConnection;

TEST_F(DMUteisTest, ValorImpostoIBPTAppliesTheNationalRate) {
    TDMUteis dm(*FConnection);
    struct Case {
        const char* label;
        const char* ncm;
        double valor;
        double imposto;
    };
    // The results are rounded to cents: 1.25 at 10% is 0.125, a tie that goes to the even 0.12,
    // while 1.2501 gives 0.12501 and rounds up to 0.13. 1234.56 at 15.37% is 189.751872, hence
    // 189.75.
    const Case cases[] = {
        {.label = "rate of the code", .ncm = "22030000", .valor = 200.00, .imposto = 26.9},
        {.label = "code the table lacks", .ncm = "99999999", .valor = 200.00, .imposto = 0},
        {.label = "empty code", .ncm = "", .valor = 200.00, .imposto = 0},
        {.label = "half cent goes to the even neighbour", .ncm = "19052090", .valor = 1.25, .imposto = 0.12},
        {.label = "above half a cent rounds up", .ncm = "19052090", .valor = 1.2501, .imposto = 0.13},
        {.label = "rate 0", .ncm = "04012010", .valor = 500.00, .imposto = 0},
        {.label = "query follows the last code asked",
         .ncm = "84713012",
         .valor = 1234.56,
         .imposto = 189.75},
        {.label = "same code again", .ncm = "22030000", .valor = 20.00, .imposto = 2.69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(dm.ValorImpostoIBPT(c.ncm, c.valor), c.imposto);
    }
}

// A missing code yields 0, so a failed query must throw; returning 0 would make it look like an
// untaxed product.
TEST_F(DMUteisTest, ValorImpostoIBPTLetsDatabaseErrorsThrough) {
    db::TConnection closed(FDatabase->Params());
    TDMUteis dm(closed);
    EXPECT_THROW(dm.ValorImpostoIBPT("22030000", 200), Exception);
}

// The encoder's output is appended to the std::string passed as context, so the result is complete
// even if it arrives in several pieces.
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

TEST_F(DMUteisTest, ImagemCampoBase64ReadsPictureColumns) {
    std::string pixels(840 * 420 * 3, '\x80');
    std::string png;
    stbi_write_png_to_func(Append, &png, 840, 420, 3, pixels.data(), 840 * 3);
    {
        db::TQuery insert(*FConnection);
        insert.SetSQL(
            "insert into fotoproduto (id, foto, texto) values (1, :foto, 'não é imagem'), (2, null, null)");
        insert.ParamByName("foto").SetBytes(png);
        insert.ExecSQL();
    }
    db::TQuery q(*FConnection);
    q.SetSQL("select foto, texto from fotoproduto order by id");
    q.Open();

    // The 840 by 420 PNG comes back as a JPEG of half the size, 420 by 210, with its proportions
    // kept. Text that is no picture gives an empty string.
    const std::optional<std::string> jpeg = DecodeBase64(ImagemCampoBase64(q.FieldByName("foto")));
    ASSERT_TRUE(jpeg.has_value());
    int width = 0, height = 0, channels = 0;
    ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(jpeg->data()),
                                      static_cast<int>(jpeg->size()), &width, &height, &channels));
    EXPECT_EQ(jpeg->substr(0, 2), "\xff\xd8");
    EXPECT_EQ(width, 420);
    EXPECT_EQ(height, 210);
    EXPECT_EQ(ImagemCampoBase64(q.FieldByName("texto")), "");

    // The second row holds a null picture, which gives an empty string too.
    q.Next();
    EXPECT_EQ(ImagemCampoBase64(q.FieldByName("foto")), "");
}

}  // namespace
}  // namespace quelvo
