#include "platform/db/FieldPicture.h"

#include <exception>

#include "platform/db/Query.h"
#include "platform/sys/Image.h"

namespace quelvo {

std::string ImagemCampoBase64(const db::TField& field) {
    try {
        if (field.IsNull()) return {};
        return PictureToJpegBase64(field.AsBytes(), 420, 420);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace quelvo
