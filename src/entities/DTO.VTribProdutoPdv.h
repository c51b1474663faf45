#pragma once
// A product's tax data for the point of sale (view vtribprodutopdv).

#include <cstdint>
#include <string>

#include "orm/qvEntidade.h"

namespace quelvo {

class TVTribProdutoPdv : public orm::TqvEntidade {
public:
    int32_t Codproduto = 0;
    std::string Cstcsosn;
    double Aliquotaicms = 0;
    int32_t Codcfopsaida = 0;
    std::string Ncm;
    std::string Cti;
    std::string Cest;
    std::string Ncmcorreto;
    bool ContingenciaForcada = false;
    std::string UnidadeMedida;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo
