#pragma once
// A small store for the tests of the sweep: registers, a payment form, a product, and sales and
// register movements dated relative to the database server's day, as the sweep's window is.

#include <string>

#include "platform/db/Connection.h"

namespace quelvo::test {

// Empties the tables the sweep reads and writes and fills in the store: registers 3 (NFC-e, key 7),
// 4 (NFC-e, key 8) and 9 (model 55, key 9), one payment form, one product.
void PreparaLoja(db::TConnection& conn);

// The store's Scanntech account with the addresses of sales, closings, promotions and both
// re-send lists on `urlBase`, sending everything issued in the last 100 days.
void GravaContaLoja(db::TConnection& conn, const std::string& urlBase);

// A sale of register key `caixa` issued `dias` days before the server's day, with one item of
// 10.00, its NFC-e state (none: no row), `pagamentos` payments of it and the assignments
// `extras` of an update of its row.
void InsereVenda(db::TConnection& conn, int codvenda, int dias, const char* status = "Transmitida",
                 int pagamentos = 1, int caixa = 7, const std::string& extras = "");

// A movement of register key `codcaixa` opened and closed `dias` days before the server's day.
void InsereMovimento(db::TConnection& conn, int cod, int codcaixa, int dias);

}  // namespace quelvo::test
