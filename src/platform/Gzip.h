#pragma once
// Text kept or sent compressed: gzip wrapped in Base64.

#include <string>
#include <string_view>

namespace quelvo {

// UTF-8 text compressed as gzip at the maximum level, as one line of standard Base64.
// Raises Exception when compression fails.
std::string CompactaTexto(std::string_view text);
// The reverse of CompactaTexto (line breaks in the Base64 tolerated; gzip members may follow one
// another); the input itself when it is no Base64 or no gzip data.
std::string DescompactaTexto(std::string_view text);

}  // namespace quelvo
