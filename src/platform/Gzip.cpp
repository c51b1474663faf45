#include "platform/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <optional>

#include "platform/Base64.h"
#include "platform/Exception.h"

namespace quelvo {
namespace {

constexpr int kGzipWindowBits = 15 + 16;  // deflate window of 32 KiB, gzip wrapper
constexpr std::size_t kChunk = 64 * 1024;

// zlib counts in uInt; larger inputs are fed in slices.
uInt Slice(std::size_t remaining) {
    return static_cast<uInt>(std::min<std::size_t>(remaining, 1u << 30));
}

std::string Gzip(std::string_view data) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception("Could not start compressing the text");
    std::string out;
    std::size_t consumed = 0;
    int result = Z_OK;
    char buffer[kChunk];
    do {
        const uInt slice = Slice(data.size() - consumed);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
        zs.avail_in = slice;
        const bool last = consumed + slice == data.size();
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer);
            zs.avail_out = sizeof buffer;
            result = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                deflateEnd(&zs);
                throw Exception("Could not compress the text");
            }
            out.append(buffer, sizeof buffer - zs.avail_out);
        } while (zs.avail_out == 0);
        consumed += slice - zs.avail_in;
    } while (result != Z_STREAM_END);
    deflateEnd(&zs);
    return out;
}

bool StartsGzipMember(const Bytef* p, uInt available) {
    return available >= 2 && p[0] == 0x1f && p[1] == 0x8b;
}

// nullopt when the bytes are not complete gzip data. Members that follow one another are joined,
// as gzip does; bytes after the last member that start no member are left alone.
std::optional<std::string> Gunzip(std::string_view data) {
    if (data.size() > (1u << 30)) return std::nullopt;
    z_stream zs{};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    if (!StartsGzipMember(zs.next_in, zs.avail_in)) return std::nullopt;
    if (inflateInit2(&zs, kGzipWindowBits) != Z_OK) return std::nullopt;
    std::string out;
    char buffer[kChunk];
    bool complete = false;
    while (true) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        const int result = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
        if (result == Z_STREAM_END) {
            if (!StartsGzipMember(zs.next_in, zs.avail_in)) {
                complete = true;
                break;
            }
            inflateReset(&zs);
            continue;
        }
        // Without progress and with room left for output the data ended before its member did.
        if (result != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0)) break;
    }
    inflateEnd(&zs);
    if (!complete) return std::nullopt;
    return out;
}

}  // namespace

std::string CompactaTexto(std::string_view text) {
    return EncodeBase64(Gzip(text));
}

std::string DescompactaTexto(std::string_view text) {
    const std::optional<std::string> compressed = DecodeBase64(text);
    if (!compressed) return std::string(text);
    std::optional<std::string> plain = Gunzip(*compressed);
    if (!plain) return std::string(text);
    return std::move(*plain);
}

}  // namespace quelvo
