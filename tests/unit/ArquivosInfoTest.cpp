/*
 * Checks how version properties are read out of program files: Windows executables with a version
 * resource and ELF files carrying a version note. Some tests go through TArquivoInfo with a path
 * on disk; others hand a byte image to TVersionInfoBlock::Parse through Product, which lets them
 * cut or damage a copy in memory. The expected values come from fixtures in a folder set by the
 * build, from small ELF images built here, and from the monitor executable itself. The damage
 * tests first prove that the intact image yields a product name, since otherwise an empty answer
 * after the damage would show nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Versao.h"
#include "platform/sys/VersionInfo.h"
#include "update/ArquivosInfo.h"

namespace quelvo {
namespace {

using TBytes = std::vector<unsigned char>;

const std::string kDir = QUELVO_VERSIONINFO_DIR;

// A file that cannot be opened gives an empty vector and no error, so callers check the size or
// the product read from it before relying on the bytes.
TBytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const TBytes& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a reader opens it. Opening it also truncates what an earlier case wrote to the same
    // path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t Get32(const TBytes& b, std::size_t at) {
    // Least significant byte first. The top byte is widened to unsigned before its shift, because
    // as a promoted int a value of 0x80 or more would run into the sign bit. Nothing checks the
    // range: at + 3 must lie inside b.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Writes in place, low byte first, and never grows the vector; the wider writers below are built
// on this one, so their callers must have sized the buffer too.
void Put16(TBytes& b, std::size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void Put32(TBytes& b, std::size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}
void Put64(TBytes& b, std::size_t at, uint64_t v) {
    Put32(b, at, v & 0xFFFFFFFF);
    Put32(b, at + 4, v >> 32);
}

// Follows the path a version query takes: the translation names the string table, and the table
// holds the value. A missing translation and a missing ProductName both come back as an empty
// string.
std::string Product(const TBytes& image) {
    const TVersionInfoBlock block = TVersionInfoBlock::Parse(image);
    const auto translation = block.Translation();
    if (!translation) return "";
    char key[40];
    // The low word is the language and the high word the code page: 0x04E40409 gives
    // \StringFileInfo\040904e4\ProductName. That is 36 characters and the terminator, within the
    // 40 of key.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%4.4x%4.4x\\ProductName", *translation & 0xFFFF,
                  *translation >> 16);
    return block.Query(key).value_or("");
}

// A little-endian ELF64 file whose only section is a note of the given owner, type and
// description ("translation" then the pairs).
TBytes ElfWithNote(const std::string& pairs, const std::string& owner = kVersionNoteOwner,
                   uint32_t type = kVersionNoteType) {
    // A note starts with three 32-bit words: owner size, description size and type. The owner size
    // counts its terminating zero; the description size counts the 4 translation bytes but not the
    // padding added later.
    TBytes note(12);
    Put32(note, 0, static_cast<uint32_t>(owner.size() + 1));
    Put32(note, 4, static_cast<uint32_t>(4 + pairs.size()));
    Put32(note, 8, type);
    note.insert(note.end(), owner.begin(), owner.end());
    // Adds the owner's terminating zero and pads to a multiple of 4, where the description must
    // start. An owner of 6 letters ends at byte 18, and (18 + 1 + 3) / 4 * 4 gives 20.
    note.resize((note.size() + 1 + 3) / 4 * 4);
    const std::size_t description = note.size();
    note.resize(description + 4);
    // Language 0x0409 in the low word and code page 0x04E4 (1252) in the high word, the order in
    // which Product takes them apart.
    Put32(note, description, 0x04E40409);
    note.insert(note.end(), pairs.begin(), pairs.end());
    note.resize((note.size() + 3) / 4 * 4);

    TBytes elf(64);
    // Magic, 64-bit class, little-endian data and version 1. The literal is split after \x7F
    // because the E that follows would otherwise be read as another hex digit.
    std::memcpy(elf.data(),
                "\x7F"
                "ELF\x02\x01\x01",
                7);
    elf.resize(64 + note.size());
    std::copy(note.begin(), note.end(), elf.begin() + 64);
    const std::size_t sections = elf.size();
    // The header fields for the section table: its offset, the size of an entry and the number of
    // entries.
    Put64(elf, 40, sections);
    Put16(elf, 58, 64);
    Put16(elf, 60, 2);
    // Room for two section headers of 64 bytes. The first stays zero, as ELF reserves index 0, so
    // the note's own header begins at sections + 64.
    elf.resize(sections + 128);
    Put32(elf, sections + 64 + 4, 7);  // SHT_NOTE
    // File offset, size and alignment of the note, which lies right behind the 64-byte ELF header.
    Put64(elf, sections + 64 + 24, 64);
    Put64(elf, sections + 64 + 32, note.size());
    Put64(elf, sections + 64 + 48, 4);
    return elf;
}

// The values expected from one file. ProductName and OriginalProductName are kept apart because
// the two getters may answer differently for the same file, as "QuelvoRetaguarda" and "Quelvo
// Retaguarda" do.
struct TFixture {
    const char* File;
    std::string CompanyName, Description;
    int32_t Versao;
    std::string InternalName, LegalCopyright, LegalTrademarks, OriginalFilename, ProductName,
        OriginalProductName, ProductVersion, Comments;
};

TEST(ArquivosInfoTest, ReadsEveryPropertyOfTheFixtures) {
    const TFixture retaguarda{"",
                              "Quelvo Sistemas",
                              "Retaguarda da loja",
                              27,
                              "QuelvoRetaguarda",
                              "© Quelvo Sistemas",
                              "Quelvo®",
                              "Retaguarda.exe",
                              "QuelvoRetaguarda",
                              "Quelvo Retaguarda",
                              "27.0",
                              "Escritório"};
    // The first translation is Brazilian Portuguese in Unicode; the code page 1252 table listed
    // before it in the file says otherwise and must not be read.
    const TFixture atualizador{"",
                               "Quelvo Informática",
                               "Atualização automática",
                               5,
                               "QuelvoAtualizacao",
                               "",
                               "",
                               "QuelvoAtualizacao.exe",
                               "QuelvoAtualizacao",
                               "QuelvoAtualizacao",
                               "5.2",
                               "Promoções 🛒 e preços"};
    const TFixture vazio{"", "", "", 0, "", "", "", "", "QuelvoPDV", "QuelvoNFCe", "", ""};
    const TFixture texto{"", "", "", 0, "", "", "", "", "QuelvoPDV", "QuelvoNFCE", "", ""};
    const TFixture nada{"", "", "", 0, "", "", "", "", "", "", "", ""};

    std::vector<TFixture> cases;
    // Takes the fixture by value, so one set of expected values can serve several files, each copy
    // with its own name.
    const auto add = [&](TFixture fixture, const char* file) {
        fixture.File = file;
        cases.push_back(std::move(fixture));
    };
    add(retaguarda, "cp1252-pe32plus.exe");
    add(retaguarda, "cp1252-pe32.exe");
    add(atualizador, "ptbr-pe32.exe");
    add(atualizador, "ptbr-pe32plus.exe");
    add(vazio, "vazio.exe");
    add(texto, "texto.exe");
    // A path that does not exist and the folder itself must behave like a program without version
    // data: empty texts and version 0, with no exception.
    for (const char* file : {"sem-versao.exe", "sem-recursos.exe", "nao-existe.exe", "."}) add(nada, file);

    for (const TFixture& c : cases) {
        SCOPED_TRACE(c.File);
        const TArquivoInfo info(kDir + "/" + c.File);
        EXPECT_EQ(info.Filename(), kDir + "/" + c.File);
        EXPECT_EQ(info.CompanyName(), c.CompanyName);
        EXPECT_EQ(info.Description(), c.Description);
        EXPECT_EQ(info.Versao(), c.Versao);
        EXPECT_EQ(info.InternalName(), c.InternalName);
        EXPECT_EQ(info.LegalCopyright(), c.LegalCopyright);
        EXPECT_EQ(info.LegalTrademarks(), c.LegalTrademarks);
        EXPECT_EQ(info.OriginalFilename(), c.OriginalFilename);
        EXPECT_EQ(info.ProductName(), c.ProductName);
        EXPECT_EQ(info.GetOriginalProductName(), c.OriginalProductName);
        EXPECT_EQ(info.ProductVersion(), c.ProductVersion);
        EXPECT_EQ(info.Comments(), c.Comments);
        // The key is in lower case on purpose: the lookup must not depend on case.
        EXPECT_EQ(info.GetValue("productversion"), c.ProductVersion);
        EXPECT_EQ(info.GetValue("NoSuchKey"), "");
    }
}

TEST(ArquivosInfoTest, TextFilesAndTheResourceScriptsAreNoProgramFiles) {
    for (const char* file : {"/ptbr.rc", "/make-pe.sh"}) {
        SCOPED_TRACE(file);
        const TArquivoInfo info(std::string(QUELVO_VERSIONINFO_SRC) + file);
        EXPECT_EQ(info.GetOriginalProductName(), "");
        EXPECT_EQ(info.Versao(), 0);
    }
}

TEST(ArquivosInfoTest, VersaoIsTheFirstNumberOfFileVersion) {
    // The number runs up to the first dot or the end of the text, and anything else in it makes
    // the result 0: "3.beta" gives 3, but "27a.0" and " 27.0" give 0. A number too large for
    // int32_t also gives 0 rather than wrapping, hence the pair around 2147483647.
    const struct {
        std::string FileVersion;
        int32_t Versao;
    } cases[] = {
        {"27.0.0.0", 27},    {"27", 27},   {"3.beta", 3},   {"007.1", 7},
        {"-2.0", -2},        {"", 0},      {".5", 0},       {"beta", 0},
        {" 27.0", 0},        {"27a.0", 0}, {"27,0,0,0", 0}, {"2147483647.0", 2147483647},
        {"2147483648.0", 0},
    };
    const std::string path = ::testing::TempDir() + "versao.elf";
    for (const auto& c : cases) {
        SCOPED_TRACE("FileVersion \"" + c.FileVersion + "\"");
        // The explicit length 12 keeps the zero after the 11 letters of the key; built from a
        // plain literal, the string would stop before it. The last character ends the value.
        WriteAll(path, ElfWithNote(std::string("FileVersion\0", 12) + c.FileVersion + '\0'));
        EXPECT_EQ(TArquivoInfo(path).Versao(), c.Versao);
    }
    std::filesystem::remove(path);
}

TEST(ArquivosInfoTest, PossuiAtualizacaoOnlyForANewerVersionOnTheServer) {
    TArquivoInfo info(kDir + "/cp1252-pe32plus.exe");
    // With no server program set there is nothing to compare with, so the answer is false.
    EXPECT_FALSE(info.PossuiAtualizacao());
    EXPECT_FALSE(info.Atualizado());
    TPrograma programa;
    info.SetPrograma(&programa);
    // The file's version is 27, so the three cases are older, equal and newer. The version is
    // changed after SetPrograma, which shows that info keeps the pointer and compares at each
    // call; the program must therefore outlive its use.
    for (const auto& [server, update] : {std::pair{26, false}, {27, false}, {28, true}}) {
        programa.Versao = server;
        EXPECT_EQ(info.PossuiAtualizacao(), update) << "server version " << server;
    }
    info.SetAtualizado(true);
    EXPECT_TRUE(info.Atualizado());
    EXPECT_EQ(info.Programa(), &programa);
}

void ExpectTheMonitorsVersion(const TArquivoInfo& info) {
    EXPECT_EQ(info.GetValue("FileVersion"), QUELVO_VERSAO_ARQUIVO);
    // The literal pins the number itself, while the line above only ties it to the build's macro.
    // Raising the project version means changing this line too.
    EXPECT_EQ(info.GetValue("FileVersion"), "27.0.0.0");
    EXPECT_EQ(info.Versao(), std::stoi(QUELVO_VERSAO));
    EXPECT_EQ(info.InternalName(), "QuelvoMonitorScanntech");
    EXPECT_EQ(info.ProductName(), "QuelvoMonitorScanntech");
    EXPECT_EQ(info.ProductVersion(), QUELVO_VERSAO_ARQUIVO);
    EXPECT_EQ(info.OriginalFilename(), "QuelvoMonitorScanntech");
    EXPECT_EQ(info.Description(), "Monitor de Promoções Scanntech");
    EXPECT_EQ(info.CompanyName(), "Quelvo Sistemas");
    EXPECT_FALSE(info.LegalCopyright().empty());
    EXPECT_FALSE(info.Comments().empty());
    EXPECT_EQ(info.LegalTrademarks(), "");
}

TEST(ArquivosInfoTest, TheMonitorExecutableCarriesTheProjectVersion) {
    ExpectTheMonitorsVersion(TArquivoInfo(QUELVO_MONITOR_EXE));
    // The same note in a 32-bit ELF object.
    ExpectTheMonitorsVersion(TArquivoInfo(kDir + "/nota-elf32.o"));
}

TEST(ArquivosInfoTest, AnExecutableWithoutSectionHeadersIsReadThroughItsNoteSegments) {
    TBytes exe = ReadAll(QUELVO_MONITOR_EXE);
    // The writes below reach byte 61 at fixed offsets of the 64-bit ELF header, so a missing or
    // tiny file must stop the test here.
    ASSERT_GT(exe.size(), 64u);
    Put64(exe, 40, 0);  // e_shoff
    Put16(exe, 60, 0);  // e_shnum
    EXPECT_EQ(Product(exe), "QuelvoMonitorScanntech");
}

// Every cut of a file reads nothing up to some length and everything from there on: never a
// part of the values, never out of bounds.
void ExpectCutsReadAllOrNothing(const std::string& path, std::size_t headers) {
    // The assertions here return from this helper only, so a failure in one file still lets the
    // caller check the next.
    SCOPED_TRACE(path);
    const TBytes whole = ReadAll(path);
    const std::string product = Product(whole);
    ASSERT_FALSE(product.empty());
    // One more than any length tried, meaning nothing has been read yet.
    std::size_t firstRead = whole.size() + 1;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        // Each cut is a vector of its own, so the bytes behind the cut are not part of what the
        // parser gets.
        const std::string read =
            Product(TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        if (read.empty()) {
            // Fails when a longer cut reads nothing after a shorter one read the product: with a
            // first read at 1500, an empty result at 1501 breaks 1500 > 1501.
            ASSERT_GT(firstRead, length) << "nothing read at " << length << " after reading at " << firstRead;
        } else {
            ASSERT_EQ(read, product) << "cut at " << length;
            firstRead = std::min(firstRead, length);
        }
    }
    // The uncut file is the last length tried and does read, so firstRead is set by now. A read
    // from the headers alone would mean the values were not really reached.
    EXPECT_GT(firstRead, headers);
}

TEST(ArquivosInfoTest, ACutFileReadsNothingOrEverything) {
    ExpectCutsReadAllOrNothing(kDir + "/ptbr-pe32plus.exe", 0x400);
    ExpectCutsReadAllOrNothing(kDir + "/cp1252-pe32.exe", 0x400);
    ExpectCutsReadAllOrNothing(kDir + "/nota-elf32.o", 0x34);
}

// Offsets in a PE fixture: the headers and the resource section in the file.
struct TPeOffsets {
    std::size_t Pe, Optional, Sections, SectionCount, Resources;
};

// Trusts the offsets it finds without checking them, so it is meant for an intact fixture.
// Resources stays 0 when no section is named .rsrc.
TPeOffsets Locate(const TBytes& b) {
    TPeOffsets o{};
    o.Pe = Get32(b, 0x3C);
    // The signature takes 4 bytes and the file header 20. The size of the optional header, which
    // the section table follows, sits at Pe + 20.
    o.Optional = o.Pe + 24;
    o.Sections = o.Optional + (b[o.Pe + 20] | b[o.Pe + 21] << 8);
    o.SectionCount = b[o.Pe + 6] | b[o.Pe + 7] << 8;
    for (std::size_t i = 0; i < o.SectionCount; ++i)
        if (std::memcmp(&b[o.Sections + i * 40], ".rsrc", 5) == 0)
            o.Resources = Get32(b, o.Sections + i * 40 + 20);
    return o;
}

// Position of the first match of the text as UTF-16LE, each ASCII character followed by a zero
// byte; the size of b when there is none.
std::size_t FindUtf16(const TBytes& b, const std::string& ascii) {
    TBytes key;
    for (const char c : ascii) key.push_back(static_cast<unsigned char>(c)), key.push_back(0);
    return static_cast<std::size_t>(std::search(b.begin(), b.end(), key.begin(), key.end()) - b.begin());
}

TEST(ArquivosInfoTest, DamagedPeFilesGiveNoVersion) {
    const TBytes whole = ReadAll(kDir + "/ptbr-pe32plus.exe");
    const TPeOffsets at = Locate(whole);
    ASSERT_NE(at.Resources, 0u);
    ASSERT_EQ(Product(whole), "QuelvoAtualizacao");
    // Each node of the version resource has three 16-bit words before its key, the first being the
    // node's length, so the node starts 6 bytes ahead of the text. A length of 6 + 4 thus leaves
    // two characters of the key and no terminator.
    const std::size_t root = FindUtf16(whole, "VS_VERSION_INFO") - 6;
    const std::size_t strings = FindUtf16(whole, "StringFileInfo") - 6;
    ASSERT_LT(strings, whole.size());

    // One change per case, at offsets valid for PE32+ only: the directory count at 108 of the
    // optional header, the directories from 112 on. The resource directory is the third entry of 8
    // bytes, hence + 16, and a count of two leaves it out.
    const struct {
        const char* Label;
        std::function<void(TBytes&)> Damage;
    } cases[] = {
        {"no MZ", [](TBytes& b) { b[0] = 'X'; }},
        {"PE header beyond the file", [](TBytes& b) { Put32(b, 0x3C, 0xFFFFFFF0); }},
        {"no PE signature", [&](TBytes& b) { b[at.Pe + 2] = 'X'; }},
        {"unknown optional header", [&](TBytes& b) { Put16(b, at.Optional, 0x1234); }},
        {"optional header too short", [&](TBytes& b) { Put16(b, at.Pe + 20, 100); }},
        {"two data directories", [&](TBytes& b) { Put32(b, at.Optional + 108, 2); }},
        {"section table beyond the file", [&](TBytes& b) { Put16(b, at.Pe + 6, 0xFFFF); }},
        {"resources outside every section", [&](TBytes& b) { Put32(b, at.Optional + 112 + 16, 0x7FFFFFF0); }},
        {"resource data past the section",
         [&](TBytes& b) {
             for (std::size_t i = 0; i < at.SectionCount; ++i)
                 if (std::memcmp(&b[at.Sections + i * 40], ".rsrc", 5) == 0)
                     Put32(b, at.Sections + i * 40 + 16, 0x40);
         }},
        {"name directory pointing back at the root",
         [&](TBytes& b) {
             // A directory has a header of 16 bytes, then entries of 8 whose second word is an
             // offset; its top bit marks a subdirectory and is masked off here. Writing 0x80000000
             // below names a subdirectory at offset 0, the root again, and the walk must still
             // end.
             const uint32_t names = Get32(b, at.Resources + 16 + 4) & 0x7FFFFFFF;
             Put32(b, at.Resources + names + 16 + 4, 0x80000000);
         }},
        {"type directory with no entries", [&](TBytes& b) { Put16(b, at.Resources + 14, 0); }},
        {"type directory with 65535 entries", [&](TBytes& b) { Put16(b, at.Resources + 14, 0xFFFF); }},
        {"root node of no length", [&](TBytes& b) { Put16(b, root, 0); }},
        {"root node longer than the resource", [&](TBytes& b) { Put16(b, root, 0xFFFF); }},
        {"string table of no length", [&](TBytes& b) { Put16(b, strings, 0); }},
        {"string table shorter than its header", [&](TBytes& b) { Put16(b, strings, 5); }},
        {"string table past its parent", [&](TBytes& b) { Put16(b, strings, 0x7FFF); }},
        {"key without its end", [&](TBytes& b) { Put16(b, strings, 6 + 4); }},
    };
    for (const auto& c : cases) {
        TBytes damaged = whole;
        c.Damage(damaged);
        EXPECT_EQ(Product(damaged), "") << c.Label;
    }
}

TEST(ArquivosInfoTest, DamagedElfNotesGiveNoVersion) {
    // 11 letters, a zero and 7 letters are 19 bytes; the length 20 takes in the literal's own zero
    // as the end of the value.
    const std::string pairs("ProductName\0QuelvoX", 20);
    ASSERT_EQ(Product(ElfWithNote(pairs)), "QuelvoX");
    // The image ends with the two section headers of 64 bytes, so sections + 64 is the header of
    // the note.
    const std::size_t note = 64, sections = ElfWithNote(pairs).size() - 128;

    // In the last case, 20 skips the note header and the padded owner, 4 the translation, and 19
    // is the index of the value's final zero. The description is 24 bytes and needs no padding, so
    // no other zero follows inside the note.
    const struct {
        const char* Label;
        std::function<void(TBytes&)> Damage;
    } cases[] = {
        {"big-endian", [](TBytes& b) { b[5] = 2; }},
        {"unknown class", [](TBytes& b) { b[4] = 3; }},
        {"section table beyond the file", [](TBytes& b) { Put64(b, 40, ~uint64_t{0} - 8); }},
        {"section entries too small", [](TBytes& b) { Put16(b, 58, 8); }},
        {"note region past the file", [&](TBytes& b) { Put64(b, sections + 64 + 32, 0xFFFFFFFFFFFF); }},
        {"note region beyond the file", [&](TBytes& b) { Put64(b, sections + 64 + 24, ~uint64_t{0}); }},
        {"owner size past the region", [&](TBytes& b) { Put32(b, note, 0xFFFFFFFF); }},
        {"description size past the region", [&](TBytes& b) { Put32(b, note + 4, 0xFFFFFFF0); }},
        {"description shorter than the translation", [&](TBytes& b) { Put32(b, note + 4, 3); }},
        {"value without its end", [&](TBytes& b) { b[note + 20 + 4 + 19] = 'X'; }},
    };
    for (const auto& c : cases) {
        TBytes damaged = ElfWithNote(pairs);
        c.Damage(damaged);
        EXPECT_EQ(Product(damaged), "") << c.Label;
    }
    // These notes are well formed; only the owner or the type differs, and either is enough for
    // the note to be passed over.
    EXPECT_EQ(Product(ElfWithNote(pairs, "Quelvx")), "") << "another owner";
    EXPECT_EQ(Product(ElfWithNote(pairs, kVersionNoteOwner, 1)), "") << "another type";
}

}  // namespace
}  // namespace quelvo
