#pragma once
// A stored sale brought in line with its active items: freight the customer may not receive moved
// into the surcharge, sale-level amounts prorated over the items, item taxes and the sale's totals
// recomputed.

#include <cstdint>
#include <memory>
#include <string>

#include "entities/DTO.Venda.h"
#include "platform/db/Connection.h"

namespace quelvo {

class TControllerVenda {
public:
    // conexao: the main connection; it must outlive the object. versaoApp is written into sales
    // that carry no version of their own.
    explicit TControllerVenda(db::TConnection& conexao, std::string versaoApp = {})
        : FConexao(conexao), FVersaoApp(std::move(versaoApp)) {}

    // One transaction: either the whole recalculation stands or nothing of it does. With
    // verificaFrete, freight for a customer who cannot receive it becomes part of the surcharge.
    void RecalculaVenda(int32_t codvenda, bool verificaFrete) const;
    // The sale, or an empty record when there is none.
    std::unique_ptr<TVenda> CarregaVenda(int32_t codvenda) const;
    // Sums the active items into the sale row and reads the 14 totals back into venda.
    void AtualizaTotaisVenda(TVenda& venda) const;
    void GravaVenda(TVenda& venda) const;

private:
    db::TConnection& FConexao;
    std::string FVersaoApp;
};

}  // namespace quelvo
