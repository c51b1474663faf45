/*
 * Turns the two open-ended selections into vectors in a fixed order, dropping repeated sales on
 * the way, so callers never depend on the order the database returns.
 */
#include "scanntech/Pendentes.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace quelvo {

bool Antes(const TMovimentoPendente& a, const TMovimentoPendente& b) {
    // The day decides first: register 9 on the 3rd precedes register 1 on the 4th.
    return std::tie(a.Datafinal.Value, a.Codcaixa) < std::tie(b.Datafinal.Value, b.Codcaixa);
}

std::vector<TVendaPendente> LeVendasPendentes(db::TQuery& selecao) {
    selecao.Close();
    selecao.Open();
    std::vector<TVendaPendente> vendas;
    std::unordered_set<int> vistas;
    for (selecao.First(); !selecao.Eof(); selecao.Next()) {
        const int codvenda = selecao.FieldByName("codvenda").AsInteger();
        // Rows for sales 12, 12, 15 give two entries; the first row met for a sale supplies its
        // Status.
        if (vistas.insert(codvenda).second)
            vendas.push_back({codvenda, selecao.FieldByName("status").AsString()});
    }
    std::sort(vendas.begin(), vendas.end(),
              [](const TVendaPendente& a, const TVendaPendente& b) { return a.Codvenda < b.Codvenda; });
    return vendas;
}

std::vector<TMovimentoPendente> LeMovimentosPendentes(db::TQuery& selecao) {
    selecao.Close();
    selecao.Open();
    std::vector<TMovimentoPendente> movimentos;
    for (selecao.First(); !selecao.Eof(); selecao.Next())
        movimentos.push_back({selecao.FieldByName("codmovimentoacumulado").AsInteger(),
                              selecao.FieldByName("codcaixa").AsInteger(),
                              DateOf(selecao.FieldByName("datafinal").AsDateTime())});
    // The statement groups by register and day, so no two rows tie here.
    std::sort(movimentos.begin(), movimentos.end(), Antes);
    return movimentos;
}

}  // namespace quelvo
