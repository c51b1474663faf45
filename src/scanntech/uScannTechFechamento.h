#pragma once
// The daily closing Scanntech receives per register and day. Member names are Scanntech's
// (Spanish); declared in the order of the JSON members.

#include <cstdint>
#include <string>

#include "platform/DateTime.h"

namespace quelvo::uScannTechFechamento {

class TFechamento {
public:
    int32_t QtdCancelamento = 0;  // cancelled programme sales of the day
    int32_t QtdVendas = 0;        // every programme sale of the day, cancelled ones included
    TDateTime DataMovimento;      // the day; zero: none
    double TotalCancelamento = 0;
    double TotalVenda = 0;

    // The closing as posted: no corrections, so "fechaVentas" is the day of DataMovimento at
    // midnight followed by ".000Z" ("" when zero), as Scanntech has always received it.
    std::string GetAsJson() const;
};

}  // namespace quelvo::uScannTechFechamento
