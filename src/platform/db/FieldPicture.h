#pragma once
// A picture column as the suite's records carry it.

#include <string>

namespace quelvo {

namespace db {
class TField;
}

// The picture of a database field as Base64 of a JPEG that fits 420 × 420; empty text when the
// field holds no picture or anything fails.
std::string ImagemCampoBase64(const db::TField& field);

}  // namespace quelvo
