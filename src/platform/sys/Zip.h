#pragma once
// Reading entries of a zip archive held in memory.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace quelvo {

// An archive that cannot be opened, or an entry that cannot be read whole.
class EZipError : public Exception {
public:
    using Exception::Exception;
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

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace quelvo
