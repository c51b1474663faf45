#pragma once
// What the update server's tests serve: a program's record and the updater's package. Header-only;
// a test program that includes it links libzip.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"

namespace quelvo::test {

// The update server's record of a program at `versao`, its package at `url`.
inline std::string RegistroPrograma(int versao, const std::string& url = "") {
    return R"({"codprogramas":1,"nomeprograma":"x","obs":"","versao":)" + std::to_string(versao) +
           R"(,"projeto":"x","url":")" + url + R"(","nomeexe":"x"})";
}

// A zip archive holding the program file `atualizador` as "QuelvoAtualizacao", executable. It is
// put together in `pasta`, which is left as it was.
inline std::string PacoteAtualizador(const std::filesystem::path& atualizador,
                                     const std::filesystem::path& pasta) {
    const std::string bytes = ReadFile(atualizador);
    const std::filesystem::path arquivo = pasta / "pacote-montado.zip";
    int erro = 0;
    zip_t* z = zip_open(arquivo.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    EXPECT_NE(z, nullptr);
    zip_source_t* fonte = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t i = zip_file_add(z, "QuelvoAtualizacao", fonte, ZIP_FL_ENC_UTF_8);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, 0100755u << 16);
    EXPECT_EQ(zip_close(z), 0);
    const std::string pacote = ReadFile(arquivo);
    std::filesystem::remove(arquivo);
    return pacote;
}

}  // namespace quelvo::test
