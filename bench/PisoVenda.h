#pragma once
// The raw floor of sending one issued sale, shared by the benchmarks that measure the monitor's
// sale sending against it: the sale's statements (QDadosVenda, QMarcaVendaScanntech when the sale
// is not yet in the programme, QVendas, QPagamento, QProdutos, the log insert, the flag update)
// sent through libpq, the message built from their results by plain concatenation and posted on a
// reused libcurl handle. The full floor adds what the monitor must also send per sale: the
// settings read again at the start of ProcessaVenda, of EnviarVenda and of the preparation, and
// the log row's empty selection and column defaults.

#include <curl/curl.h>
#include <libpq-fe.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"

namespace quelvo::bench {

struct TLiberaResultado {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TResultadoPtr = std::unique_ptr<PGresult, TLiberaResultado>;

// The statement with its ":codvenda" parameter written as libpq's "$1".
std::string Numerada(const char* sql);

class TPisoVenda {
public:
    // On a connection of its own to `params`; posts to `baseUrl` + "/" + `resource`. With
    // `completo`, the full floor.
    TPisoVenda(const db::TConnectionParams& params, const std::string& baseUrl, const std::string& resource,
               bool completo);
    ~TPisoVenda();
    TPisoVenda(const TPisoVenda&) = delete;
    TPisoVenda& operator=(const TPisoVenda&) = delete;

    uint64_t RoundTrips() const { return FRoundTrips; }

    // Sends the sale when it is issued and not yet accepted, as ProcessaVenda decides; false when
    // a statement or the post failed.
    bool Processa(int codvenda);

    // The sale message from QVendas, QPagamento and QProdutos of the sale; empty on a failure.
    std::string Corpo(const std::string& chave);

    // Further statements of a floor built on this one, counted with its round trips. `chave`, when
    // given, is the int4 "$1".
    TResultadoPtr Consulta(const std::string& sql, const char* chave);
    // Parameters typed as the monitor sends them: one is the key (int4); two the flag (bool) and
    // the key; seven or eight the log row's columns by their types.
    bool Comando(const char* sql, std::vector<const char*> valores);

private:
    // The message's zone suffix of a sale's local date and time, worked out once per day and time.
    const std::string& Zona(const std::string& data, const std::string& hora);

    bool FCompleto;
    PGconn* FConn;
    CURL* FEasy;
    std::string FBaseUrl, FResource, FUrl;
    std::string FDados, FVendas, FPagamento, FProdutos, FMarca;
    std::map<std::string, std::string> FZonas;
    curl_slist* FHeaders = nullptr;
    uint64_t FRoundTrips = 0;
};

}  // namespace quelvo::bench
