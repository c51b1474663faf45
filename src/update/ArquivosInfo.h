#pragma once
// The version information of one program file on disk, read without running it, and the
// server's version record attached to it by the update check.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/VersionInfo.h"
#include "update/DTO.Programa.h"

namespace quelvo {

class TArquivoInfo {
public:
    // `filename` is the file's full path; nothing is read until the first query.
    explicit TArquivoInfo(std::string filename);

    const std::string& Filename() const { return FFilename; }
    const std::string& CompanyName() const { return Cached(FCompanyName, "CompanyName"); }
    const std::string& Description() const { return Cached(FDescription, "FileDescription"); }
    // The first number of "FileVersion" ("27.0.0.0" gives 27); 0 when it is empty or no number.
    int32_t Versao() const;
    const std::string& InternalName() const { return Cached(FInternalName, "InternalName"); }
    const std::string& LegalCopyright() const { return Cached(FLegalCopyright, "LegalCopyright"); }
    const std::string& LegalTrademarks() const { return Cached(FLegalTrademarks, "LegalTrademarks"); }
    const std::string& OriginalFilename() const { return Cached(FOriginalFilename, "OriginalFilename"); }
    // "ProductName" under the names the update server knows the suite's programs by.
    std::string ProductName() const;
    const std::string& ProductVersion() const { return Cached(FProductVersion, "ProductVersion"); }
    const std::string& Comments() const { return Cached(FComments, "Comments"); }

    // The server's record for this file; not owned.
    TPrograma* Programa() const { return FPrograma; }
    void SetPrograma(TPrograma* programa) { FPrograma = programa; }
    bool Atualizado() const { return FAtualizado; }
    void SetAtualizado(bool atualizado) { FAtualizado = atualizado; }

    // Any string of the file's version table by its key; empty when the file has no such string.
    std::string GetValue(std::string_view key) const;
    // "ProductName" as stored in the file.
    const std::string& GetOriginalProductName() const { return Cached(FProductName, "ProductName"); }
    // True only when a record is attached and it names a newer version than the file's.
    bool PossuiAtualizacao() const;
    // The version information came from a program in this system's executable format.
    bool ProgramaNativo() const;

private:
    // A cached value is read again while it is empty.
    const std::string& Cached(std::string& field, std::string_view key) const;

    mutable TVersionInfoBlock FInfo;
    std::string FFilename;
    mutable std::string FKey;
    mutable std::string FCompanyName, FDescription, FInternalName, FLegalCopyright, FLegalTrademarks,
        FOriginalFilename, FProductName, FProductVersion, FVersao, FComments;
    TPrograma* FPrograma = nullptr;
    bool FAtualizado = false;
};

}  // namespace quelvo
