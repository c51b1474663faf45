#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, one line).

#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

std::string EncodeBase64(std::string_view bytes);
// Decodes Base64 text; blanks and line breaks are skipped. nullopt when the text is not Base64
// (a character outside the alphabet, padding in the middle, a length that cannot be).
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace quelvo
