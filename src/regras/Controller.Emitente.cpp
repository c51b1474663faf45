/*
 * Fetches one issuer row and returns its document exactly as stored, punctuation included; an
 * empty table raises instead of giving an empty string.
 */
#include "regras/Controller.Emitente.h"

#include "entities/DTO.Emitente.h"
#include "orm/qvDAO.h"

namespace quelvo {

std::string TControllerEmitente::CnpjCpfEmitente() const {
    auto dao = orm::TqvDAO<TEmitente>::New(FConexao);
    const auto& itens = dao->Campos({"cnpjcpf"}).Find(1).Itens();
    if (itens.empty()) throw Exception("The issuer (table emitente) has no row");
    return itens.front()->Cnpjcpf;
}

}  // namespace quelvo
