/*
 * Decides whether a customer can be the recipient of a fiscal document: it loads just the columns
 * it needs, compares the customer with the issuer, then checks the document number, the name and,
 * if asked, the address.
 */
#include "regras/Controller.Cliente.h"

#include <string>
#include <string_view>

#include "common/uValidaDocumento.h"
#include "entities/DTO.Cliente.h"
#include "orm/qvDAO.h"
#include "platform/Text.h"
#include "regras/Controller.Emitente.h"

namespace quelvo {
namespace {

// Drops all but the digits 0 to 9, so "12345-678" and "12345678" compare equal; text without
// digits gives an empty string.
std::string Digitos(std::string_view texto) {
    std::string digitos;
    for (char ch : texto)
        if (ch >= '0' && ch <= '9') digitos += ch;
    return digitos;
}

bool Preenchido(const std::string& texto) {
    return !Trim(texto).empty();
}

}  // namespace

bool TControllerCliente::ClienteValidoNFe(int32_t codcliente, bool exigeEndereco) const {
    auto dao = orm::TqvDAO<TCliente>::New(FConexao);
    dao->Campos({"cnpjcpf", "razaosocialnome", "logradouro", "numero", "bairro", "codigomunicipio", "cep"})
        .AddWhere("codcliente", codcliente, orm::twIgual)
        .Find(1);
    const auto cliente = dao->First();
    const std::string emitente = TControllerEmitente(FConexao).CnpjCpfEmitente();

    // The store cannot be its own recipient, however either document is written.
    if (Digitos(emitente) == Digitos(cliente->Cnpjcpf)) return false;

    bool valido = ValidaCpfCnpj(cliente->Cnpjcpf) && Preenchido(cliente->Razaosocialnome);
    // Looked at only once document and name have passed. The CEP may carry punctuation, as its
    // digits alone are counted.
    if (valido && exigeEndereco)
        valido = Preenchido(cliente->Logradouro) && Preenchido(cliente->Numero) &&
                 Preenchido(cliente->Bairro) && cliente->CodigoMunicipio >= 1 &&
                 Digitos(cliente->Cep).size() == 8;
    return valido;
}

}  // namespace quelvo
