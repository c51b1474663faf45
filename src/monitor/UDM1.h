#pragma once
// The main data module: the monitor's own connection and the queries that run on it.

#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace quelvo {

class TDM1 {
public:
    // Nothing is opened here: ConectarBanco gives the connection its parameters and opens it.
    TDM1();
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    // The main connection, on which the persistence framework's data access objects run.
    db::TConnection& GetConn() { return ZConnection1; }

    db::TConnection ZConnection1;
    // The store's issuer; only razaosocial and cnpjcpf are read.
    db::TQuery TabEmitente;
    // The schedule of the promotions query: id, minutosentreconsultapromocao,
    // dataproximaconsultapromocao (null: due now).
    db::TQuery QConfigScannTech;
    // The sweep's selections: the sales of the last 60 days (up to two days ago) that Scanntech has
    // not accepted, and the registers' days whose closing it has not. (TDMScanntech has a
    // QVendasReenviar of its own: the sales of one day that a re-send list names.)
    db::TQuery QVendasReenviar;
    db::TQuery QMovimentoReenviar;
    // The selections in the form the server reads (see sql_pendentes::ParaServidor); after every
    // opening of the main connection.
    void AjustaAoServidor();

    // Process-wide values read by the query wrapper and the sale recalculation.
    bool BancoUnificado = false;
    std::string VersaoApp;
};

}  // namespace quelvo
