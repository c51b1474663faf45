/*
 * Spreads the sale-level amounts over the items and runs the statements that compute their taxes.
 * A share lives in two places, the loaded item and its database row, and both are written
 * together. The taxes are computed in SQL from the rows alone, so the shares must be stored before
 * AtualizaTributacaoItens is called, and items already in memory do not receive the new taxes.
 */
#include "regras/Controller.ProdutoVenda.h"

#include <string>

#include "common/uArredondaABNT.h"
#include "entities/DTO.Configuracao.h"
#include "orm/qvDAO.h"
#include "platform/db/Query.h"
#include "regras/ComandosVenda.h"

namespace quelvo {
namespace {

using orm::NovoCampoValor;
using orm::twIgual;

constexpr double kDeltaABNT = 0.00001;

double Arredonda2(double valor) {
    return ArredondaABNT(valor, 2, kDeltaABNT);
}
double Arredonda15(double valor) {
    return ArredondaABNT(valor, 15, kDeltaABNT);
}

// Pairs a column with the member that mirrors it, so one routine can serve all four kinds of
// amount.
struct TRateio {
    const char* Coluna;
    double TProdutoVenda::*Membro;
};

constexpr TRateio Rateio(TTipoRateio tipo) {
    switch (tipo) {
        case TTipoRateio::Desconto:
            return {"desconto", &TProdutoVenda::Desconto};
        case TTipoRateio::Acrescimo:
            return {"acrescimo", &TProdutoVenda::Acrescimo};
        case TTipoRateio::Frete:
            return {"valorfrete", &TProdutoVenda::Valorfrete};
        case TTipoRateio::Seguro:
            break;
    }
    // Seguro leaves the switch and ends here, which gives the function a return on every path.
    return {"valorseguro", &TProdutoVenda::Valorseguro};
}

}  // namespace

void ExecutaComandoVenda(db::TConnection& conexao, const char* sql, int32_t codvenda) {
    db::TQuery query(conexao);
    query.SetSQL(sql);
    query.ParamByName("codvenda").SetInteger(codvenda);
    query.ExecSQL();
}

TControllerProdutoVenda::TItens TControllerProdutoVenda::ItensDaVenda(int32_t codvenda,
                                                                      bool incluiAtualizados) const {
    auto dao = orm::TqvDAO<TProdutoVenda>::New(FConexao);
    dao->AddWhere("codvenda", codvenda, twIgual);
    if (!incluiAtualizados) dao->AddWhereIsNull("statusatualizado");
    return dao->Order("sequencia").Find().ItensCopia();
}

void TControllerProdutoVenda::RateiaValoresVenda(TItens& itens, const TVenda& venda) const {
    const double base = venda.Valortotalproduto;
    const double ajuste = venda.DescontoAcrescimoProduto;
    // The adjustment is one signed amount: 10 is spread as a surcharge of 10, -10 as a discount of
    // 10. The opposite kind is spread as 0 to clear shares left from a time when the sign was
    // different.
    if (ajuste > 0) {
        RateiaValor(itens, TTipoRateio::Desconto, 0, base);
        RateiaValor(itens, TTipoRateio::Acrescimo, ajuste, base);
    } else {
        RateiaValor(itens, TTipoRateio::Desconto, -ajuste, base);
        RateiaValor(itens, TTipoRateio::Acrescimo, 0, base);
    }
    RateiaValor(itens, TTipoRateio::Frete, venda.Valorfrete, base);
    RateiaValor(itens, TTipoRateio::Seguro, venda.Valorseguro, base);
}

void TControllerProdutoVenda::RateiaValor(TItens& itens, TTipoRateio tipo, double valor, double base) const {
    const auto membro = Rateio(tipo).Membro;
    // Cleared on every item of the sale first, replaced ones included, so no stale share survives.
    ZeraValorRateado(itens.front()->Codvenda, tipo);
    for (auto& item : itens) (*item).*membro = 0;
    // The shares are already cleared at this point, so an amount of 0 is complete here, and a base
    // of 0 never reaches the division.
    if (base == 0 || valor == 0) return;

    // Spreading 10 over three items of 30 on a base of 90 gives a factor of 0.111..., shares of
    // 3.33 and a sum of 9.99; the missing 0.01 goes to the first item, which ends with 3.34.
    const double fator = Arredonda15(valor / base);
    long double soma = 0;
    // Below zero, so that an item with a total of 0 can still be chosen to take the remainder.
    double maior = -1;
    TProdutoVenda* itemMaior = nullptr;
    for (auto& item : itens) {
        if (item->StatusAtualizado) continue;
        const double parcela = Arredonda2(fator * item->Valortotal);
        (*item).*membro = parcela;
        soma += parcela;
        // Strictly greater: among equal amounts the first one takes the remainder.
        if (item->Valortotal > maior) {
            maior = item->Valortotal;
            itemMaior = item.get();
        }
        GravaValorRateado(*item, tipo);
        // Stops when the amount is used up, and later items keep their 0: 0.02 over three equal
        // items gives 0.01, 0.01 and nothing.
        if (valor <= soma) break;
    }

    // Negative when rounding up made the shares exceed the amount.
    const double resto = Arredonda15(static_cast<double>(valor - soma));
    if (itemMaior != nullptr && resto != 0) {
        (*itemMaior).*membro += resto;
        // The row was saved before the remainder was known, so it has to be saved again.
        GravaValorRateado(*itemMaior, tipo);
    }
}

void TControllerProdutoVenda::ZeraValorRateado(int32_t codvenda, TTipoRateio tipo) const {
    orm::TqvDAO<TProdutoVenda>::New(FConexao)->Update({NovoCampoValor(Rateio(tipo).Coluna, 0, twIgual)},
                                                      {NovoCampoValor("codvenda", codvenda, twIgual)});
}

void TControllerProdutoVenda::GravaValorRateado(const TProdutoVenda& item, TTipoRateio tipo) const {
    const TRateio rateio = Rateio(tipo);
    orm::TqvDAO<TProdutoVenda>::New(FConexao)->Update(
        {NovoCampoValor(rateio.Coluna, item.*rateio.Membro, twIgual)},
        {NovoCampoValor("sequencia", item.Sequencia, twIgual)});
}

void TControllerProdutoVenda::AtualizaTributacaoItens(int32_t regime, int32_t codvenda,
                                                      bool aplicaIcms) const {
    const auto executa = [&](const char* sql) { ExecutaComandoVenda(FConexao, sql, codvenda); };
    if (aplicaIcms && (regime == 1 || regime == 4)) executa(comandos::QAtualizaTributacaoSimples);
    if (aplicaIcms && (regime == 2 || regime == 3)) {
        executa(comandos::QAtualizaTributacaoICMS);
        executa(comandos::QAtualizaTributacaoBaseIcms);
        executa(comandos::QAtualizaTributacaoValorIcms);
        executa(comandos::QAtualizaTribCombustivel);
    }
    // PIS and COFINS run for any regime, even when no ICMS statement did.
    executa(comandos::QAtualizaTributacaoPisCofins);
    executa(comandos::QAtualizaTributacaoBasePISCOFINS);
    // Has to sit between base and values. It deducts the valoricms found on the row, which is the
    // one from an earlier run when aplicaIcms is false.
    if (ReduzirIcmsBasePisCofins()) executa(comandos::QAtualizaTributacaoReduzBaseICMSPISCOFINS);
    executa(comandos::QAtualizaTributacaoValoresPISCOFINS);
}

bool TControllerProdutoVenda::ReduzirIcmsBasePisCofins() const {
    auto dao = orm::TqvDAO<TConfiguracao>::New(FConexao);
    const auto& itens = dao->Campos({"reduziricmsbasepiscofins"}).Find(1).Itens();
    if (itens.empty()) throw Exception("The configuration (table configuracao) has no row");
    return itens.front()->ReduzirIcmsBasePisCofins;
}

}  // namespace quelvo
