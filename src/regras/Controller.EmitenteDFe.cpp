/*
 * Fetches one row of the issuer's fiscal data and returns its regime code, which decides the ICMS
 * statements a sale's items go through.
 */
#include "regras/Controller.EmitenteDFe.h"

#include "entities/DTO.EmitenteDFe.h"
#include "orm/qvDAO.h"

namespace quelvo {

int32_t TControllerEmitenteDFe::CrtEmitente() const {
    auto dao = orm::TqvDAO<TEmitenteDFe>::New(FConexao);
    const auto& itens = dao->Campos({"crt"}).Find(1).Itens();
    if (itens.empty())
        throw Exception(
            "The issuer has no tax regime: no row in emitente with its city and regime (view vcrtemitente)");
    return itens.front()->Crt;
}

}  // namespace quelvo
