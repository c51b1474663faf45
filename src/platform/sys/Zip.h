#pragma once
// Reading entries of a zip archive held in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace quelvo {

// An archive that cannot be opened, or an entry that cannot be read whole.
class EZipError : public Exception {
public:
    using Exception::Exception;
};

// One entry as the archive's central directory describes it.
struct TZipEntry {
    std::uint64_t Index = 0;
    std::string Name;  // as stored (UTF-8), never cleaned up: the caller decides what is acceptable
    std::uint64_t Size = 0;
    bool Directory = false;  // the name ends with "/"
    // File type and permission bits, when the archive was made on a Unix system.
    std::optional<std::uint32_t> UnixMode;
    bool SymbolicLink() const;
};

class TZipArchive {
public:
    // Opens the archive in `bytes`, which must outlive it; every entry's CRC is checked as it is
    // read. Raises EZipError with the library's reason when the bytes are no zip archive.
    explicit TZipArchive(std::string_view bytes);
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    // The bytes of the entry of that name; none when there is no such entry. Raises EZipError
    // naming the entry when it cannot be read or holds more than `maxSize` bytes.
    std::optional<std::string> Read(const std::string& entry, std::size_t maxSize) const;

    // Every entry, in the archive's order.
    std::vector<TZipEntry> Entries() const;
    // Writes the entry's bytes to a new file at `path` with the permission bits `mode`; a file
    // already there is not replaced. Raises EZipError naming the entry when it cannot be read whole
    // (its CRC included) and EInOutError when the file cannot be created or written.
    void ExtractTo(const TZipEntry& entry, const std::string& path, unsigned mode) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quelvo
