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

TEST(EscapaTextoSQL, ApostropheBecomesBlankAndBackslashIsDoubled) {
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"nothing to change", "Café, 10% (promoção)", "Café, 10% (promoção)"},
        {"empty", "", ""},
        {"apostrophe", "it's", "it s"},
        {"every apostrophe", "''a''", "  a  "},
        {"name with trailing backslash", "O'Neil\\", "O Neil\\\\"},
        {"backslash then apostrophe", "\\'", "\\\\ "},
        {"two backslashes", "C:\\\\x", "C:\\\\\\\\x"},
        {"double quote stays", "12\" tela", "12\" tela"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(EscapaTextoSQL(c.in), c.out);
    }
}

TEST(CopiaInicio, CountsCharactersNotBytes) {
    struct Case {
        const char* label;
        std::string in;
        int count;
        std::string out;
    };
    const Case cases[] = {
        {"shorter", "abcdef", 3, "abc"},
        {"longer than the text", "abc", 10, "abc"},
        {"exact", "abc", 3, "abc"},
        {"zero", "abc", 0, ""},
        {"negative", "abc", -5, ""},
        {"empty text", "", 4, ""},
        {"accents count once", "Ação", 2, "Aç"},
        {"cut after a two-byte character", "ção!", 3, "ção"},
        {"four-byte character", "a😀b", 2, "a😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CopiaInicio(c.in, c.count), c.out);
    }
}

TEST(NormalizaHora, FillsEmptyTimesAndCompletesSeconds) {
    const TManualClock clock(EncodeDateTime(2024, 3, 25, 14, 7, 9, 640));
    struct Case {
        const char* label;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"empty", "", "14:07:09"},
        {"empty mask with seconds", "  :  :  ", "14:07:09"},
        {"empty mask", "  :  ", "14:07:09"},
        {"hour and minutes", "08:15", "08:15:59"},
        {"full time", "08:15:00", "08:15:00"},
        {"four characters", "8:15", "8:15"},
        {"other blanks", "  :  : ", "  :  : "},
        {"any five characters", "12h30", "12h30:59"},
        {"five characters, more bytes", "12h3ç", "12h3ç:59"},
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
        std::ofstream(FDir / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) { return test::ReadFile(FDir / name); }
    // Runs a shell pipeline with IN and OUT naming files of the test folder.
    void Run(const std::string& pipeline) {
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
    const Case cases[] = {
        {"plain JSON", kAccented},
        {"empty", ""},
        {"Base64 of no gzip data", "YWJjZA=="},
        {"word that is valid Base64", "abcd"},
        {"truncated compressed text", compressed.substr(0, compressed.size() - 8)},
        {"damaged compressed text", compressed.substr(0, 20) + "AAAA" + compressed.substr(24)},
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
