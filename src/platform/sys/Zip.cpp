/*
 * Reads zip archives held in memory through libzip and turns its failures into exceptions. The
 * constructor opens the archive read-only over the caller's bytes; Entries lists what it holds,
 * Read returns one part by name, and ExtractTo writes one listed entry to a new file. ExtractTo
 * finds the data by the index that Entries stored and not by the name, so the entry must come from
 * the same archive. The libzip handles sit in unique_ptr, so an exception releases them too.
 */
#include "platform/sys/Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quelvo {
namespace {

struct TDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct TCloseEntry {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

[[noreturn]] void Fail(const std::string& entry, const std::string& reason) {
    throw EZipError("cannot read " + entry + " (" + reason + ")");
}

}  // namespace

bool TZipEntry::SymbolicLink() const {
    return UnixMode && S_ISLNK(*UnixMode);
}

struct TZipArchive::TImpl {
    std::unique_ptr<zip_t, TDiscard> Zip;
};

TZipArchive::TZipArchive(std::string_view bytes) : FImpl(std::make_unique<TImpl>()) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from it and does not free it, so the
    // bytes must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!z) {
        // An opened archive takes over its source; after a failed open the source still has to be
        // freed here. The reason is copied before zip_error_fini, which may free the text.
        if (source) zip_source_free(source);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw EZipError(reason);
    }
    zip_error_fini(&error);
    FImpl->Zip.reset(z);
}

TZipArchive::~TZipArchive() = default;

std::optional<std::string> TZipArchive::Read(const std::string& entry, std::size_t maxSize) const {
    zip_t* zip = FImpl->Zip.get();
    const zip_int64_t index = zip_name_locate(zip, entry.c_str(), 0);
    if (index < 0) return std::nullopt;
    std::unique_ptr<zip_file_t, TCloseEntry> file(zip_fopen_index(zip, index, 0));
    if (!file) Fail(entry, zip_strerror(zip));
    std::string bytes;
    zip_stat_t info;
    // The stated size only saves reallocations and is capped at maxSize and 64 MiB; the limit
    // itself is enforced below on the bytes that decompression delivers.
    if (zip_stat_index(zip, index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE))
        bytes.reserve(std::min<zip_uint64_t>({info.size, maxSize, std::size_t{64} << 20}));
    char block[65536];
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), block, sizeof block);
        if (read < 0) Fail(entry, zip_file_strerror(file.get()));
        if (read == 0) break;
        if (bytes.size() + static_cast<std::size_t>(read) > maxSize) Fail(entry, "part too large");
        bytes.append(block, static_cast<std::size_t>(read));
    }
    return bytes;
}

std::vector<TZipEntry> TZipArchive::Entries() const {
    zip_t* zip = FImpl->Zip.get();
    std::vector<TZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(zip, index, 0);
        if (!name) throw EZipError(zip_strerror(zip));
        TZipEntry entry;
        entry.Index = index;
        entry.Name = name;
        entry.Directory = !entry.Name.empty() && entry.Name.back() == '/';
        zip_stat_t info;
        if (zip_stat_index(zip, index, 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE)) entry.Size = info.size;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For an entry made on Unix the upper 16 bits hold the mode: 0x81A40000 gives octal
        // 100644, a regular file. Otherwise UnixMode stays empty and SymbolicLink answers false.
        if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
            entry.UnixMode = attributes >> 16;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TZipArchive::ExtractTo(const TZipEntry& entry, const std::string& path, unsigned mode) const {
    zip_t* zip = FImpl->Zip.get();
    std::unique_ptr<zip_file_t, TCloseEntry> file(zip_fopen_index(zip, entry.Index, 0));
    if (!file) Fail(entry.Name, zip_strerror(zip));
    // O_EXCL makes an existing path an error, even a symbolic link, so no file already there is
    // overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw EInOutError("cannot create " + path + " (" + std::strerror(errno) + ")");
    auto failWrite = [&] {
        // Taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw EInOutError("cannot write " + path + " (" + reason + ")");
    };
    char block[65536];
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), block, sizeof block);
        if (read < 0) {
            ::close(fd);
            Fail(entry.Name, zip_file_strerror(file.get()));
        }
        if (read == 0) break;
        // write may take only part of the block, so the rest is offered again from where it
        // stopped.
        for (zip_int64_t done = 0; done < read;) {
            const ssize_t n = ::write(fd, block + done, static_cast<std::size_t>(read - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) failWrite();
            done += n;
        }
    }
    // The mode given to open is cut by the umask; the archive's bits are what was asked for.
    if (::fchmod(fd, mode) != 0) failWrite();
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) throw EInOutError("cannot write " + path + " (" + std::strerror(errno) + ")");
}

}  // namespace quelvo
