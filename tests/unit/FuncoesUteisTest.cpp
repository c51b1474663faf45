/*
 * Runs the text helpers against tables of literal inputs and outputs, and the compression pair
 * against the system's gzip and base64 commands. Each table row runs under SCOPED_TRACE, so a
 * failure names its row while the other rows still run. Time-dependent rows take a clock set to a
 * fixed moment. The CompressedText tests pass data through files in a temporary folder: write, run
 * a pipeline, read the result back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ManualClock.h"
#include "RecordingUserInterface.h"
#include "TestFiles.h"
#include "common/uFuncoesUteis.h"
#include "platform/Base64.h"
#include "platform/Gzip.h"
#include "platform/Text.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

// An apostrophe is replaced and not doubled, so the escaped text no longer tells where one stood,
// while each backslash becomes two. The C++ literals double every backslash once more: "C:\\\\x"
// holds two backslashes and its result four.
TEST(EscapaTextoSQL, ApostropheBecomesBlankAndBackslashIsDoubled) {
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {.label = "nothing to change", .in = "Café, 10% (promoção)", .out = "Café, 10% (promoção)"},
        {.label = "empty", .in = "", .out = ""},
        {.label = "apostrophe", .in = "it's", .out = "it s"},
        {.label = "every apostrophe", .in = "''a''", .out = "  a  "},
        {.label = "name with trailing backslash", .in = "O'Neil\\", .out = "O Neil\\\\"},
        {.label = "backslash then apostrophe", .in = "\\'", .out = "\\\\ "},
        {.label = "two backslashes", .in = "C:\\\\x", .out = "C:\\\\\\\\x"},
        {.label = "double quote stays", .in = "12\" tela", .out = "12\" tela"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(EscapaTextoSQL(c.in), c.out);
    }
}

// The count is in UTF-8 characters, so the result can hold more bytes than the count: "ção!" cut
// to 3 gives "ção", which is five bytes. Counts of zero or less give empty text.
TEST(CopiaInicio, CountsCharactersNotBytes) {
    struct Case {
        const char* label;
        std::string in;
        int count;
        std::string out;
    };
    const Case cases[] = {
        {.label = "shorter", .in = "abcdef", .count = 3, .out = "abc"},
        {.label = "longer than the text", .in = "abc", .count = 10, .out = "abc"},
        {.label = "exact", .in = "abc", .count = 3, .out = "abc"},
        {.label = "zero", .in = "abc", .count = 0, .out = ""},
        {.label = "negative", .in = "abc", .count = -5, .out = ""},
        {.label = "empty text", .in = "", .count = 4, .out = ""},
        {.label = "accents count once", .in = "Ação", .count = 2, .out = "Aç"},
        {.label = "cut after a two-byte character", .in = "ção!", .count = 3, .out = "ção"},
        {.label = "four-byte character", .in = "a😀b", .count = 2, .out = "a😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CopiaInicio(c.in, c.count), c.out);
    }
}

TEST(NormalizaHora, FillsEmptyTimesAndCompletesSeconds) {
    // The clock stands at 14:07:09.640; the expected 14:07:09 shows that milliseconds are dropped,
    // not rounded up.
    const TManualClock clock(EncodeDateTime(2024, 3, 25, 14, 7, 9, 640));
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    // The blank mask of five characters has to be recognised before the rule that completes five
    // characters, or it would come out with ":59" added. That rule counts characters and ignores
    // what they are: "12h3ç" is six bytes and still gets its seconds.
    const Case cases[] = {
        {.label = "empty", .in = "", .out = "14:07:09"},
        {.label = "empty mask with seconds", .in = "  :  :  ", .out = "14:07:09"},
        {.label = "empty mask", .in = "  :  ", .out = "14:07:09"},
        {.label = "hour and minutes", .in = "08:15", .out = "08:15:59"},
        {.label = "full time", .in = "08:15:00", .out = "08:15:00"},
        {.label = "four characters", .in = "8:15", .out = "8:15"},
        {.label = "other blanks", .in = "  :  : ", .out = "  :  : "},
        {.label = "any five characters", .in = "12h30", .out = "12h30:59"},
        {.label = "five characters, more bytes", .in = "12h3ç", .out = "12h3ç:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NormalizaHora(c.in, clock), c.out);
    }
}

TEST(NormalizaHora, WithoutAClockReadsTheSystemTime) {
    const std::string now = NormalizaHora("");
    ASSERT_EQ(now.size(), 8u);
    EXPECT_EQ(now[2], ':');
    EXPECT_EQ(now[5], ':');
}

// Compressed text must be readable by the suite's other programs, so it is checked against the
// system's own gzip and base64 rather than against our decoder only.
class CompressedText : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quelvo-gz-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        FDir = tmpl;
    }
    void TearDown() override { fs::remove_all(FDir); }

    void Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of the statement, so a later Run finds
        // all the bytes on file.
        std::ofstream(FDir / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) { return test::ReadFile(FDir / name); }
    // Runs a shell pipeline with IN and OUT naming files of the test folder.
    void Run(const std::string& pipeline) {
        // The shell reports the status of the last command in a pipeline, which is why callers
        // also compare the output.
        const std::string command = "cd '" + FDir.string() + "' && " + pipeline;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    fs::path FDir;
};

const std::string kAccented =
    "{\"descricao\":\"Pão de queijo — coração, açaí, maçã\",\"obs\":\"linha 1\\r\\nlinha 2\",\"valor\":12.5}";

TEST_F(CompressedText, SystemGzipReadsWhatWeWrite) {
    const std::string compressed = CompactaTexto(kAccented);
    EXPECT_EQ(compressed.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(compressed.size() % 4, 0u);
    Write("in", compressed);
    Run("base64 -d < in | gzip -d > out");
    EXPECT_EQ(Read("out"), kAccented);

    const std::string bytes = DecodeBase64(compressed).value();
    // Ten bytes is the fixed part of a gzip header and covers the indexing below. The casts matter
    // where char is signed, as 0x8b would then compare as a negative number.
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);
    EXPECT_EQ(bytes[8], 2) << "the gzip header marks the slowest, maximum compression";
}

TEST_F(CompressedText, WeReadWhatSystemGzipWrites) {
    Write("text", kAccented);
    Run("gzip -9 < text | base64 -w0 > one-line");
    EXPECT_EQ(DescompactaTexto(Read("one-line")), kAccented);

    // base64 breaks lines every 76 characters by default.
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += kAccented + std::to_string(i * 7919 % 1000);
    Write("long", longText);
    Run("gzip -9 < long | base64 > wrapped");
    // If the first line break were also the last character, nothing would have been wrapped and
    // the next check would prove nothing new.
    ASSERT_NE(Read("wrapped").find('\n'), Read("wrapped").size() - 1);
    EXPECT_EQ(DescompactaTexto(Read("wrapped")), longText);

    // Members written one after the other read as one text, as gzip -d reads them.
    Write("first", "primeira parte, ");
    Write("second", "segunda parte");
    Run("(gzip -c first; gzip -c second) | base64 -w0 > members");
    EXPECT_EQ(DescompactaTexto(Read("members")), "primeira parte, segunda parte");
}

TEST(DescompactaTexto, AnythingElseComesBackUnchanged) {
    const std::string compressed = CompactaTexto(kAccented);
    struct Case {
        const char* label;
        std::string in;
    };
    // The cut removes two whole Base64 groups, at most six bytes, so the rest still decodes but
    // the eight-byte gzip trailer is incomplete. The damaged row zeroes one group, bytes 15 to 17,
    // and keeps the length. Partly unpacked text must not come back for either.
    const Case cases[] = {
        {.label = "plain JSON", .in = kAccented},
        {.label = "empty", .in = ""},
        {.label = "Base64 of no gzip data", .in = "YWJjZA=="},
        {.label = "word that is valid Base64", .in = "abcd"},
        {.label = "truncated compressed text", .in = compressed.substr(0, compressed.size() - 8)},
        {.label = "damaged compressed text", .in = compressed.substr(0, 20) + "AAAA" + compressed.substr(24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(DescompactaTexto(c.in), c.in);
    }
}

TEST(CompactaTexto, RoundTripsEmptyAndLargeTexts) {
    EXPECT_EQ(DescompactaTexto(CompactaTexto("")), "");
    // Larger than the work buffers, and hard to compress, so every loop turns several times.
    std::string large;
    // The fixed seed gives the same text on each run; unsigned overflow wraps by definition, and
    // the remainder keeps characters between 'A' and 'z'.
    unsigned seed = 12345;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        large += static_cast<char>('A' + (seed >> 16) % 58);
    }
    large += "ção";
    EXPECT_EQ(DescompactaTexto(CompactaTexto(large)), large);
}

TEST(ExibeAlerta, PassesTheCallToTheUserInterface) {
    TRecordingUserInterface ui(true);
    EXPECT_TRUE(ExibeAlerta(ui, "Baixar a versão 28?", TTipoAlerta::TAPersonalizado, "Baixar", "Depois"));
    // The flag means close: false opens the loading window and true closes it.
    ExibeCarregando(ui, false);
    AtualizaCarregando(ui, "Conectando ao banco de dados...");
    EXPECT_EQ(ui.LoadingText(), "Conectando ao banco de dados...");
    ExibeCarregando(ui, true);
    EXPECT_FALSE(ui.LoadingOpen());
    ASSERT_EQ(ui.Alerts().size(), 1u);
    EXPECT_EQ(ui.Alerts()[0].Tipo, TTipoAlerta::TAPersonalizado);
    EXPECT_EQ(ui.Alerts()[0].CaptionConfirmar, "Baixar");
    EXPECT_EQ(ui.Alerts()[0].CaptionCancelar, "Depois");
}

}  // namespace
}  // namespace quelvo
