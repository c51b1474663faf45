#pragma once
// A sale's items: the active ones in order, their shares of the sale-level discount, surcharge,
// freight and insurance, and their taxes recomputed by the issuer's regime.

#include <cstdint>
#include <memory>
#include <vector>

#include "entities/DTO.ProdutoVenda.h"
#include "entities/DTO.Venda.h"
#include "platform/db/Connection.h"

namespace quelvo {

// A sale-level amount that each item carries a share of.
enum class TTipoRateio { Desconto, Acrescimo, Frete, Seguro };

class TControllerProdutoVenda {
public:
    using TItens = std::vector<std::unique_ptr<TProdutoVenda>>;

    // conexao: the main connection; it must outlive the object.
    explicit TControllerProdutoVenda(db::TConnection& conexao) : FConexao(conexao) {}

    // The sale's items by sequencia; replaced items (statusatualizado set) only when asked.
    TItens ItensDaVenda(int32_t codvenda, bool incluiAtualizados) const;

    // The four kinds over the items, all on the base Valortotalproduto of the sale.
    void RateiaValoresVenda(TItens& itens, const TVenda& venda) const;
    // One kind: cleared on every item of the sale, then valor spread in proportion to the items'
    // Valortotal, two decimals each, the remainder on the first largest item. itens must not be
    // empty.
    void RateiaValor(TItens& itens, TTipoRateio tipo, double valor, double base) const;
    void ZeraValorRateado(int32_t codvenda, TTipoRateio tipo) const;
    void GravaValorRateado(const TProdutoVenda& item, TTipoRateio tipo) const;

    // ICMS by regime (1 and 4 simplified, 2 and 3 normal) when aplicaIcms, then PIS and COFINS.
    void AtualizaTributacaoItens(int32_t regime, int32_t codvenda, bool aplicaIcms) const;
    // The configuration's flag; raises when the configuration has no row.
    bool ReduzirIcmsBasePisCofins() const;

private:
    db::TConnection& FConexao;
};

// Runs one statement of the rules with its codvenda parameter, as a query of its own.
void ExecutaComandoVenda(db::TConnection& conexao, const char* sql, int32_t codvenda);

}  // namespace quelvo
