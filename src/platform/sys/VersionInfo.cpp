/*
 * Finds the version information of an executable without loading it and answers queries on the
 * copied bytes. A TSource gives bounds-checked reads over a file or memory; Find hands it to the
 * PE reader first and to the ELF reader if that yields nothing. Either returns an owned byte
 * vector, so the source can go as soon as the lookup ends. TVersionInfoBlock keeps those bytes
 * with their format, and each query parses them anew: a tree walk for PE, a scan of key and value
 * pairs for ELF.
 */
#include "platform/sys/VersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/Text.h"

namespace quelvo {

namespace {

// VS_VERSIONINFO keeps its lengths in 16 bits, so no block is larger; an ELF version note is held
// to the same size.
constexpr std::size_t kMaxBlock = 0xFFFF;
// Note sections larger than this hold no version note of ours and are not read.
constexpr uint64_t kMaxNoteRegion = 1 << 20;

// Composes the value byte by byte, so neither the alignment of p nor the byte order of this
// machine matters: the bytes 09 04 give 0x0409. The caller vouches for two readable bytes.
uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(Le16(p)) | static_cast<uint32_t>(Le16(p + 2)) << 16;
}
uint64_t Le64(const unsigned char* p) {
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Rounds up to a multiple: 30 becomes 32 for an alignment of 4, and 32 stays 32. The sum must not
// wrap, which holds here because the callers pass offsets inside a block or 32-bit sizes widened
// to 64 bits.
constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// Random access to the bytes of a file; every read is checked against the file's size.
class TSource {
public:
    virtual ~TSource() = default;
    virtual uint64_t Size() const = 0;

    // False when any of the `count` bytes from `offset` lies outside the file or cannot be read.
    bool ReadAt(uint64_t offset, void* out, std::size_t count) const {
        // Written as a subtraction after the first test, because offset + count could wrap for an
        // offset taken from a damaged file. In a file of 100 bytes, offset 90 with count 10 passes
        // and count 11 fails.
        if (offset > Size() || count > Size() - offset) return false;
        return count == 0 || Copy(offset, out, count);
    }

    std::optional<std::vector<unsigned char>> ReadBytes(uint64_t offset, uint64_t count) const {
        // Checked before the vector is made, so a size field from the file cannot ask for more
        // memory than the file is long.
        if (count > Size()) return std::nullopt;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
        if (!ReadAt(offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    }

private:
    virtual bool Copy(uint64_t offset, void* out, std::size_t count) const = 0;
};

// Holds a view and no copy, so the bytes must outlive the source.
class TMemorySource final : public TSource {
public:
    explicit TMemorySource(std::span<const unsigned char> bytes) : FBytes(bytes) {}
    uint64_t Size() const override { return FBytes.size(); }

private:
    bool Copy(uint64_t offset, void* out, std::size_t count) const override {
        std::memcpy(out, FBytes.data() + offset, count);
        return true;
    }
    std::span<const unsigned char> FBytes;
};

class TFileSource final : public TSource {
public:
    // Not blocking on open: the folder scanned may hold a FIFO, which is then no regular file.
    explicit TFileSource(const std::string& path)
        : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        // Anything but a regular file that opened keeps a size of 0, so ReadAt refuses every
        // non-empty read and Copy is not reached with a descriptor of -1.
        struct stat st {};
        if (FFd >= 0 && ::fstat(FFd, &st) == 0 && S_ISREG(st.st_mode))
            FSize = static_cast<uint64_t>(st.st_size);
    }
    ~TFileSource() override {
        if (FFd >= 0) ::close(FFd);
    }
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    uint64_t Size() const override { return FSize; }

private:
    bool Copy(uint64_t offset, void* out, std::size_t count) const override {
        auto* p = static_cast<unsigned char*>(out);
        while (count > 0) {
            // pread may deliver fewer bytes than asked, hence the loop. A result of 0 means the
            // file got shorter after its size was taken, and fails like an error.
            const ssize_t n = ::pread(FFd, p, count, static_cast<off_t>(offset));
            if (n <= 0) return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            count -= static_cast<std::size_t>(n);
        }
        return true;
    }
    int FFd;
    uint64_t FSize = 0;
};

// --- PE: the VS_VERSIONINFO resource ---

struct TPeSection {
    uint32_t VirtualAddress;
    uint32_t RawSize;
    uint32_t RawOffset;
};

// Walks from the headers to the resource directory. ReadHeaders has to succeed first, because it
// fills FResourceRva and FSections, on which every read through ReadRva depends.
class TPeImage {
public:
    explicit TPeImage(const TSource& source) : FSource(source) {}

    // The resource's bytes, or none when the file is no PE file or has no readable version resource.
    std::optional<std::vector<unsigned char>> VersionResource() {
        if (!ReadHeaders()) return std::nullopt;
        // Type RT_VERSION, then the resource named 1 (VS_VERSION_INFO) or else the first, then its
        // first language: a fixed three levels, never followed further.
        constexpr uint32_t kRtVersion = 16;
        auto typeEntry = DirectoryEntry(0, kRtVersion, false);
        if (!typeEntry || !IsSubdirectory(*typeEntry)) return std::nullopt;
        // The high bit marks a subdirectory and the other 31 bits are its offset from the start of
        // the resource directory, so 0x80000018 leads to offset 0x18.
        auto nameEntry = DirectoryEntry(*typeEntry & 0x7FFFFFFF, 1, true);
        if (!nameEntry || !IsSubdirectory(*nameEntry)) return std::nullopt;
        auto languageEntry = DirectoryEntry(*nameEntry & 0x7FFFFFFF, std::nullopt, true);
        if (!languageEntry || IsSubdirectory(*languageEntry)) return std::nullopt;

        unsigned char dataEntry[16];
        if (!ReadRva(FResourceRva + uint64_t{*languageEntry}, dataEntry, sizeof dataEntry))
            return std::nullopt;
        // Unlike the directory offsets, this address is relative to the image, so FResourceRva is
        // not added to it.
        const uint32_t dataRva = Le32(dataEntry);
        const std::size_t size = std::min<std::size_t>(Le32(dataEntry + 4), kMaxBlock);
        std::vector<unsigned char> data(size);
        if (size < 6 || !ReadRva(dataRva, data.data(), size)) return std::nullopt;
        return data;
    }

private:
    static bool IsSubdirectory(uint32_t offsetToData) { return (offsetToData & 0x80000000) != 0; }

    bool ReadHeaders() {
        unsigned char dos[64];
        if (!FSource.ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
        const uint64_t peOffset = Le32(dos + 0x3C);
        // The 4-byte signature and the 20-byte COFF header in one read, so the header's fields sit
        // 4 bytes further on: the section count at 2 + 4 = 6, the optional header's size at 16 + 4
        // = 20.
        unsigned char coff[24];
        if (!FSource.ReadAt(peOffset, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) return false;
        const uint16_t sectionCount = Le16(coff + 6);
        const uint16_t optionalSize = Le16(coff + 20);

        const auto optional = FSource.ReadBytes(peOffset + sizeof coff, optionalSize);
        if (!optional || optional->size() < 2) return false;
        const std::span<const unsigned char> opt(*optional);
        // The data directories follow the fields that PE32 and PE32+ lay out differently.
        std::size_t directories;
        switch (Le16(opt.data())) {
            case 0x10B:
                directories = 96;
                break;
            case 0x20B:
                directories = 112;
                break;
            default:
                return false;
        }
        constexpr std::size_t kResourceDirectory = 2;
        if (opt.size() < directories + (kResourceDirectory + 1) * 8) return false;
        // The number of directories stands in the 4 bytes before them. Resources are entry 2, so
        // at least three must be declared; for PE32 the address is then read at 96 + 2 * 8 = 112.
        if (Le32(opt.data() + directories - 4) <= kResourceDirectory) return false;
        FResourceRva = Le32(opt.data() + directories + kResourceDirectory * 8);
        if (FResourceRva == 0) return false;

        const auto table =
            FSource.ReadBytes(peOffset + sizeof coff + optionalSize, uint64_t{sectionCount} * 40);
        if (!table) return false;
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const unsigned char* s = table->data() + i * 40;
            FSections.push_back({Le32(s + 12), Le32(s + 16), Le32(s + 20)});
        }
        return true;
    }

    // Reads `count` bytes at a relative virtual address, all of them within one section's data.
    bool ReadRva(uint64_t rva, void* out, std::size_t count) const {
        // A section at address 0x3000 with its data at file offset 0x1200 maps 0x3010 to 0x1210.
        // The part of a section that exists only in memory, past RawSize, cannot be read.
        for (const TPeSection& s : FSections) {
            if (rva < s.VirtualAddress) continue;
            const uint64_t within = rva - s.VirtualAddress;
            if (within >= s.RawSize || count > s.RawSize - within) continue;
            return FSource.ReadAt(uint64_t{s.RawOffset} + within, out, count);
        }
        return false;
    }

    // The OffsetToData of the directory's entry with that id, or of its first entry when `id` is
    // none or (with `orFirst`) when no entry has it.
    std::optional<uint32_t> DirectoryEntry(uint32_t directoryOffset, std::optional<uint32_t> id,
                                           bool orFirst) const {
        unsigned char header[16];
        if (!ReadRva(FResourceRva + uint64_t{directoryOffset}, header, sizeof header)) return std::nullopt;
        // The header counts named entries and numbered entries separately, and the named ones come
        // first in the table. A named entry has the high bit of its first field set, so it matches
        // none of the small ids asked for here.
        const std::size_t count = std::size_t{Le16(header + 12)} + Le16(header + 14);
        if (count == 0) return std::nullopt;
        std::vector<unsigned char> entries(count * 8);
        if (!ReadRva(FResourceRva + uint64_t{directoryOffset} + sizeof header, entries.data(),
                     entries.size()))
            return std::nullopt;
        if (id) {
            for (std::size_t i = 0; i < count; ++i)
                if (Le32(&entries[i * 8]) == *id) return Le32(&entries[i * 8 + 4]);
            if (!orFirst) return std::nullopt;
        }
        return Le32(&entries[4]);
    }

    const TSource& FSource;
    uint32_t FResourceRva = 0;
    std::vector<TPeSection> FSections;
};

// One node of a VS_VERSIONINFO tree: wLength, wValueLength, wType, a NUL-terminated UTF-16 key,
// the value and the children, each part starting on a 32-bit boundary of the block.
struct TPeNode {
    std::size_t End = 0;
    std::string Key;
    std::span<const unsigned char> Value;
    std::size_t Children = 0;
    bool Text = false;
};

// Parses the node that begins at `start` and must end by `limit`, the end of its parent. With
// start 0, length 36 and the key "Translation", the 11 characters fill bytes 6 to 27 and the NUL
// 28 and 29; the value starts at 30 rounded up to 32 and takes the last 4 bytes. Value is a view,
// so the block must outlive the node.
std::optional<TPeNode> ParsePeNode(std::span<const unsigned char> block, std::size_t start,
                                   std::size_t limit) {
    if (limit > block.size() || start > limit || limit - start < 6) return std::nullopt;
    const std::size_t length = Le16(&block[start]);
    // At least the header, or the sibling walk in FindPeNode might not advance; at most what is
    // left of the parent.
    if (length < 6 || length > limit - start) return std::nullopt;
    TPeNode node;
    node.End = start + length;
    const std::size_t valueLength = Le16(&block[start + 2]);
    node.Text = Le16(&block[start + 4]) == 1;

    std::size_t p = start + 6;
    while (p + 1 < node.End && (block[p] != 0 || block[p + 1] != 0)) p += 2;
    if (p + 1 >= node.End) return std::nullopt;
    node.Key = Utf16ToUtf8({reinterpret_cast<const char*>(&block[start + 6]), p - start - 6}, false);

    // Some resource compilers count a text value in bytes instead of characters; the value never
    // reaches past its node.
    const std::size_t valueStart = std::min<std::size_t>(AlignUp(p + 2, 4), node.End);
    const std::size_t valueBytes = std::min(node.Text ? valueLength * 2 : valueLength, node.End - valueStart);
    node.Value = block.subspan(valueStart, valueBytes);
    node.Children = std::min<std::size_t>(AlignUp(valueStart + valueBytes, 4), node.End);
    return node;
}

// The node at `path`, parts separated by "\"; each part descends one level, so the walk is as
// deep as the path and no deeper.
std::optional<TPeNode> FindPeNode(std::span<const unsigned char> block, std::string_view path) {
    auto node = ParsePeNode(block, 0, block.size());
    while (node && !path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view part = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        // The usual queries start with a separator, which yields an empty first part; it is
        // skipped, as is a doubled separator. A path without any other part gives the root.
        if (part.empty()) continue;
        std::optional<TPeNode> found;
        for (std::size_t child = node->Children; child < node->End;) {
            auto candidate = ParsePeNode(block, child, node->End);
            // The next sibling is found only through the length of the one before, so a damaged
            // node ends the search on this level.
            if (!candidate) break;
            if (SameText(candidate->Key, part)) {
                found = std::move(candidate);
                break;
            }
            child = AlignUp(candidate->End, 4);
        }
        node = std::move(found);
    }
    return node;
}

// --- ELF: the version note ---

class TElfImage {
public:
    explicit TElfImage(const TSource& source) : FSource(source) {}

    // The description of the version note, found through the note sections or, in a file without
    // section headers, through the note segments.
    std::optional<std::vector<unsigned char>> VersionNote() const {
        unsigned char ident[16];
        if (!FSource.ReadAt(0, ident, sizeof ident) || std::memcmp(ident,
                                                                   "\x7F"
                                                                   "ELF",
                                                                   4) != 0)
            return std::nullopt;
        // Little-endian only: the note is written in the order of the machine that builds it.
        if (ident[5] != 1) return std::nullopt;
        const bool wide = ident[4] == 2;
        if (!wide && ident[4] != 1) return std::nullopt;
        unsigned char h[64];
        if (!FSource.ReadAt(0, h, wide ? 64 : 52)) return std::nullopt;

        const uint64_t sectionTable = wide ? Le64(h + 40) : Le32(h + 32);
        const uint16_t sectionEntry = Le16(h + (wide ? 58 : 46));
        const uint16_t sectionCount = Le16(h + (wide ? 60 : 48));
        // The walk advances by the entry size the file states, which may be larger than the fields
        // read here but not smaller.
        if (sectionTable != 0 && sectionEntry >= (wide ? 64 : 40)) {
            constexpr uint32_t kShtNote = 7;
            for (uint16_t i = 0; i < sectionCount; ++i) {
                unsigned char s[64];
                if (!FSource.ReadAt(sectionTable + uint64_t{i} * sectionEntry, s, wide ? 64 : 40)) break;
                if (Le32(s + 4) != kShtNote) continue;
                auto note = wide ? FindNote(Le64(s + 24), Le64(s + 32), Le64(s + 48))
                                 : FindNote(Le32(s + 16), Le32(s + 20), Le32(s + 32));
                if (note) return note;
            }
            // The segments are consulted only when the section table is absent, empty or has
            // entries that are too small. Otherwise sections without the note settle the answer.
            if (sectionCount > 0) return std::nullopt;
        }

        const uint64_t programTable = wide ? Le64(h + 32) : Le32(h + 28);
        const uint16_t programEntry = Le16(h + (wide ? 54 : 42));
        const uint16_t programCount = Le16(h + (wide ? 56 : 44));
        if (programTable == 0 || programEntry < (wide ? 56 : 32)) return std::nullopt;
        constexpr uint32_t kPtNote = 4;
        for (uint16_t i = 0; i < programCount; ++i) {
            unsigned char ph[56];
            if (!FSource.ReadAt(programTable + uint64_t{i} * programEntry, ph, wide ? 56 : 32)) break;
            if (Le32(ph) != kPtNote) continue;
            auto note = wide ? FindNote(Le64(ph + 8), Le64(ph + 32), Le64(ph + 48))
                             : FindNote(Le32(ph + 4), Le32(ph + 16), Le32(ph + 28));
            if (note) return note;
        }
        return std::nullopt;
    }

private:
    // Walks the notes of one region from header to header. For the note laid out by TVersionNote
    // at p = 0, the owner with its NUL is 7 bytes, padded to 8, so the description starts at 12 +
    // 8 = 20.
    std::optional<std::vector<unsigned char>> FindNote(uint64_t offset, uint64_t size,
                                                       uint64_t alignment) const {
        if (size > kMaxNoteRegion) return std::nullopt;
        const auto region = FSource.ReadBytes(offset, size);
        if (!region) return std::nullopt;
        const uint64_t a = alignment == 8 ? 8 : 4;
        for (uint64_t p = 0; p + 12 <= region->size();) {
            const unsigned char* n = region->data() + p;
            const uint64_t nameSize = Le32(n), descriptionSize = Le32(n + 4);
            const uint64_t name = p + 12, description = name + AlignUp(nameSize, a);
            if (description > region->size() || descriptionSize > region->size() - description)
                return std::nullopt;
            // The lower bound of 4 on the description lets Translation and Query read the 32-bit
            // translation without a check of their own.
            if (Le32(n + 8) == kVersionNoteType && nameSize == sizeof(kVersionNoteOwner) &&
                std::memcmp(region->data() + name, kVersionNoteOwner, nameSize) == 0 &&
                descriptionSize >= 4 && descriptionSize <= kMaxBlock)
                return std::vector<unsigned char>(
                    region->begin() + static_cast<std::ptrdiff_t>(description),
                    region->begin() + static_cast<std::ptrdiff_t>(description + descriptionSize));
            p = description + AlignUp(descriptionSize, a);
        }
        return std::nullopt;
    }

    const TSource& FSource;
};

// Empty parts are dropped, so "\StringFileInfo\040904e4\ProductName" gives three parts although it
// starts with a separator. The parts are views of the caller's text.
std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        if (cut != 0) parts.push_back(path.substr(0, cut));
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return parts;
}

// The language comes first in the key though it is the low half of the number: 0x04E40409 gives
// "040904e4". Eight digits and the NUL fill the buffer exactly.
std::string TranslationKey(uint32_t translation) {
    char key[9];
    std::snprintf(key, sizeof key, "%4.4x%4.4x", translation & 0xFFFF, translation >> 16);
    return key;
}

// Whether the block is an ELF note, and its bytes.
std::optional<std::pair<bool, std::vector<unsigned char>>> Find(const TSource& source) {
    // The two formats differ in their first bytes, so at most one reader gets past its signature
    // check and the order does not affect the result.
    if (auto pe = TPeImage(source).VersionResource()) return std::pair(false, std::move(*pe));
    if (auto elf = TElfImage(source).VersionNote()) return std::pair(true, std::move(*elf));
    return std::nullopt;
}

}  // namespace

TVersionInfoBlock TVersionInfoBlock::Read(const std::string& path) {
    auto found = Find(TFileSource(path));
    return found ? TVersionInfoBlock(found->first, std::move(found->second)) : TVersionInfoBlock();
}

TVersionInfoBlock TVersionInfoBlock::Parse(std::span<const unsigned char> image) {
    auto found = Find(TMemorySource(image));
    return found ? TVersionInfoBlock(found->first, std::move(found->second)) : TVersionInfoBlock();
}

std::optional<uint32_t> TVersionInfoBlock::Translation() const {
    switch (FFormat) {
        case TFormat::Pe: {
            const auto node = FindPeNode(FData, "\\VarFileInfo\\Translation");
            if (!node || node->Value.size() < 4) return std::nullopt;
            return Le32(node->Value.data());
        }
        case TFormat::Elf:
            return Le32(FData.data());
        case TFormat::None:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> TVersionInfoBlock::Query(std::string_view path) const {
    switch (FFormat) {
        case TFormat::Pe: {
            const auto node = FindPeNode(FData, path);
            if (!node) return std::nullopt;
            std::size_t length = 0;
            // Stops at the first 16-bit NUL or at the end of the value, since the stored value may
            // include its terminator.
            while (length + 1 < node->Value.size() &&
                   (node->Value[length] != 0 || node->Value[length + 1] != 0))
                length += 2;
            return Utf16ToUtf8({reinterpret_cast<const char*>(node->Value.data()), length}, false);
        }
        case TFormat::Elf: {
            const auto parts = PathParts(path);
            // A note holds one translation, so the middle part must be its key; a query for
            // another language finds nothing.
            if (parts.size() != 3 || !SameText(parts[0], "StringFileInfo") ||
                !SameText(parts[1], TranslationKey(Le32(FData.data()))))
                return std::nullopt;
            const std::string_view pairs(reinterpret_cast<const char*>(FData.data()) + 4, FData.size() - 4);
            for (std::size_t p = 0; p < pairs.size();) {
                const std::size_t keyEnd = pairs.find('\0', p);
                // A key or value without its closing NUL ends the scan, so a pair that is cut off
                // is not reported.
                if (keyEnd == std::string_view::npos) break;
                const std::size_t valueEnd = pairs.find('\0', keyEnd + 1);
                if (valueEnd == std::string_view::npos) break;
                if (SameText(pairs.substr(p, keyEnd - p), parts[2]))
                    return std::string(pairs.substr(keyEnd + 1, valueEnd - keyEnd - 1));
                p = valueEnd + 1;
            }
            return std::nullopt;
        }
        case TFormat::None:
            break;
    }
    return std::nullopt;
}

}  // namespace quelvo
