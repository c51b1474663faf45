#pragma once
// Version information of program files, read without running them: the version resource of a
// PE file (VS_VERSIONINFO), or the version note that this build puts in its ELF executables.
// Both answer the same queries, in the form Windows uses: "\VarFileInfo\Translation" and
// "\StringFileInfo\040904e4\ProductName".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

// The ELF version note: owner "Quelvo", this type, and a description made of the 32-bit
// translation (language in the low half, code page in the high half) followed by the strings as
// UTF-8 "key\0value\0" pairs.
inline constexpr char kVersionNoteOwner[] = "Quelvo";
inline constexpr uint32_t kVersionNoteType = 0x5156;

// The note's bytes as the linker places them; `Pairs` is the string literal of the pairs, so its
// size counts the final NUL of the last value.
template <std::size_t PairsSize>
struct alignas(4) TVersionNote {
    uint32_t OwnerSize = sizeof(kVersionNoteOwner);
    uint32_t DescriptionSize = 4 + PairsSize;
    uint32_t Type = kVersionNoteType;
    char Owner[(sizeof(kVersionNoteOwner) + 3) / 4 * 4] = {};
    uint32_t Translation = 0;
    char Pairs[(PairsSize + 3) / 4 * 4] = {};

    constexpr TVersionNote(uint16_t language, uint16_t codePage, const char (&pairs)[PairsSize])
        : Translation(static_cast<uint32_t>(codePage) << 16 | language) {
        for (std::size_t i = 0; i < sizeof(kVersionNoteOwner); ++i) Owner[i] = kVersionNoteOwner[i];
        for (std::size_t i = 0; i < PairsSize; ++i) Pairs[i] = pairs[i];
    }
};

// The version information block of one file, as stored in it. Empty when the file has none, is
// neither PE nor ELF, is damaged or cannot be read.
class TVersionInfoBlock {
public:
    TVersionInfoBlock() = default;

    // Reads the block of the file at `path`; a file that cannot be opened gives an empty block.
    static TVersionInfoBlock Read(const std::string& path);
    // The block of a file image held in memory.
    static TVersionInfoBlock Parse(std::span<const unsigned char> image);

    // Size of the block in bytes; 0 when there is none.
    std::size_t Size() const { return FData.size(); }
    // The block came from a file in the executable format this system runs: an ELF file here. A
    // Windows program carrying the same strings is no program of this system.
    bool NativeFormat() const { return FFormat == TFormat::Elf; }

    // The first entry of "\VarFileInfo\Translation": language in the low 16 bits, code page in the
    // high 16 bits. None when the block has no translation table.
    std::optional<uint32_t> Translation() const;

    // The text at `path` ("\StringFileInfo\llllcccc\Key"; the parts compared without regard to
    // ASCII letter case), in UTF-8. None when there is no such string.
    std::optional<std::string> Query(std::string_view path) const;

private:
    enum class TFormat { None, Pe, Elf };
    TVersionInfoBlock(bool elf, std::vector<unsigned char> data)
        : FFormat(elf ? TFormat::Elf : TFormat::Pe), FData(std::move(data)) {}

    TFormat FFormat = TFormat::None;
    std::vector<unsigned char> FData;
};

}  // namespace quelvo
