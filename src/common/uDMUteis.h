#pragma once
// The utility data module: the tax-table query and what works on it.

#include <string_view>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace quelvo {

class TDMUteis {
public:
    // The queries run on `dbPostgres`, the shared settings connection, which outlives the module.
    explicit TDMUteis(db::TConnection& dbPostgres);
    TDMUteis(const TDMUteis&) = delete;
    TDMUteis& operator=(const TDMUteis&) = delete;

    // The estimated national tax of a product line: the rate of `ncm` in the IBPT table applied to
    // `valor`, ABNT-rounded to 2 decimals; 0 when the table has no row for the code. Database
    // errors reach the caller.
    double ValorImpostoIBPT(std::string_view ncm, double valor);

    // codibpt, aliqnacional of the IBPT row of parameter ncm.
    db::TQuery QListaIBPT;
};

}  // namespace quelvo
