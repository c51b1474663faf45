#pragma once
// Binary column values of entities, carried as bytes and as their Base64 text.

#include <string>
#include <string_view>

namespace quelvo::db {
class TField;
}

namespace quelvo::orm {

struct TBlob {
    // The Base64 text the bytes came from, as it was given.
    std::string FBase64String;
    // The raw bytes (any byte values, zeros included).
    std::string FBase64Bytes;
    // The field the value was loaded from, if any; not owned.
    db::TField* FBlobField = nullptr;

    // Takes the bytes from Base64 text and keeps the text unchanged; EConvertError, with the blob
    // left as it was, when the text is not Base64.
    void ToStringBytes(std::string_view base64);
};

}  // namespace quelvo::orm
