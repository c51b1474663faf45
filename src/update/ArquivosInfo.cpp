#include "update/ArquivosInfo.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace quelvo {

TArquivoInfo::TArquivoInfo(std::string filename) : FFilename(std::move(filename)) {}

std::string TArquivoInfo::GetValue(std::string_view key) const {
    // A file without version information is looked at again on the next query.
    if (FInfo.Size() == 0) FInfo = TVersionInfoBlock::Read(FFilename);
    if (FInfo.Size() == 0) return {};
    if (FKey.empty()) {
        const auto translation = FInfo.Translation();
        if (!translation) return {};
        char key[32];
        std::snprintf(key, sizeof key, "\\StringFileInfo\\%4.4x%4.4x", *translation & 0xFFFF,
                      *translation >> 16);
        FKey = key;
    }
    return FInfo.Query(FKey + "\\" + std::string(key)).value_or(std::string());
}

const std::string& TArquivoInfo::Cached(std::string& field, std::string_view key) const {
    if (field.empty()) field = GetValue(key);
    return field;
}

int32_t TArquivoInfo::Versao() const {
    const std::string& text = Cached(FVersao, "FileVersion");
    const std::string_view first = std::string_view(text).substr(0, text.find('.'));
    int32_t number = 0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
    return error == std::errc() && end == first.data() + first.size() ? number : 0;
}

std::string TArquivoInfo::ProductName() const {
    const std::string& stored = GetOriginalProductName();
    if (stored == "Quelvo Retaguarda") return "QuelvoRetaguarda";
    if (stored == "QuelvoNFCe" || stored == "QuelvoNFCE") return "QuelvoPDV";
    return stored;
}

bool TArquivoInfo::ProgramaNativo() const {
    if (FInfo.Size() == 0) FInfo = TVersionInfoBlock::Read(FFilename);
    return FInfo.NativeFormat();
}

bool TArquivoInfo::PossuiAtualizacao() const {
    return FPrograma != nullptr && Versao() < FPrograma->Versao;
}

}  // namespace quelvo
