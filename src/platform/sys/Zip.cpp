#include "platform/sys/Zip.h"

#include <zip.h>

#include <algorithm>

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

struct TZipArchive::TImpl {
    std::unique_ptr<zip_t, TDiscard> Zip;
};

TZipArchive::TZipArchive(std::string_view bytes) : FImpl(std::make_unique<TImpl>()) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!z) {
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

}  // namespace quelvo
