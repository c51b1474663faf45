#include "orm/qvBlob.h"

#include "platform/Base64.h"
#include "platform/Exception.h"

namespace quelvo::orm {

void TBlob::ToStringBytes(std::string_view base64) {
    auto bytes = DecodeBase64(base64);
    if (!bytes) throw EConvertError("The text is not Base64: cannot set the bytes of a blob");
    FBase64Bytes = std::move(*bytes);
    FBase64String = base64;
}

}  // namespace quelvo::orm
