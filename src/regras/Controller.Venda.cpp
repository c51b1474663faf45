/*
 * Recalculates one sale in a single transaction. Amounts go from the sale row down to its items as
 * shares, the items' taxes are computed from those, and the sums come back up to the sale. The SQL
 * statements work on the rows while GravaVenda works from the TVenda object, so each side has to
 * be brought up to date before the other is used.
 */
#include "regras/Controller.Venda.h"

#include "orm/qvDAO.h"
#include "regras/ComandosVenda.h"
#include "regras/Controller.Cliente.h"
#include "regras/Controller.EmitenteDFe.h"
#include "regras/Controller.ProdutoVenda.h"

namespace quelvo {

void TControllerVenda::RecalculaVenda(int32_t codvenda, bool verificaFrete) const {
    // Proration, taxes and totals belong together: a failure half-way must not leave items with
    // new shares under a sale with old totals.
    db::TTransacao transacao(FConexao);
    auto venda = CarregaVenda(codvenda);

    if (verificaFrete && venda->Valorfrete > 0 &&
        !TControllerCliente(FConexao).ClienteValidoNFe(venda->Codcliente, true)) {
        // The freight moves into the signed adjustment, which keeps the document total: 20 of
        // freight with an adjustment of -5 becomes 0 and 15. It is then spread as a surcharge and
        // not as freight.
        venda->DescontoAcrescimoProduto += venda->Valorfrete;
        venda->Valorfrete = 0;
        // Saved at once because the totals statement reads freight and adjustment from the row,
        // not from this object.
        GravaVenda(*venda);
    }

    const TControllerProdutoVenda itensVenda(FConexao);
    auto itens = itensVenda.ItensDaVenda(codvenda, false);
    // The proration needs at least one item. A sale without active items keeps its totals, and a
    // freight change made above is still committed.
    if (!itens.empty()) {
        itensVenda.RateiaValoresVenda(itens, *venda);
        itensVenda.AtualizaTributacaoItens(TControllerEmitenteDFe(FConexao).CrtEmitente(), codvenda, true);
        AtualizaTotaisVenda(*venda);
        GravaVenda(*venda);
    }
    transacao.Commit();
}

std::unique_ptr<TVenda> TControllerVenda::CarregaVenda(int32_t codvenda) const {
    auto dao = orm::TqvDAO<TVenda>::New(FConexao);
    return dao->AddWhere("codvenda", codvenda, orm::twIgual).Find().First();
}

void TControllerVenda::AtualizaTotaisVenda(TVenda& venda) const {
    ExecutaComandoVenda(FConexao, comandos::QAtualizaTotalVenda, venda.Codvenda);

    auto dao = orm::TqvDAO<TVenda>::New(FConexao);
    dao->Campos({"valortotalproduto", "descontoitens", "acrescimoitens", "basecalculoicms", "valoricms",
                 "valorpis", "valorcofins", "totalibpt", "valortotalnf", "vicmsmono", "vicmsmonoreten",
                 "vicmsmonoret", "qbcmono", "qbcmonoret"})
        .AddWhere("codvenda", venda.Codvenda, orm::twIgual)
        .Find(1);
    // The statement changed only the row; without this copy, the save that follows would work from
    // the old totals.
    const auto totais = dao->First();
    venda.Valortotalproduto = totais->Valortotalproduto;
    venda.DescontoItens = totais->DescontoItens;
    venda.AcrescimoItens = totais->AcrescimoItens;
    venda.Basecalculoicms = totais->Basecalculoicms;
    venda.Valoricms = totais->Valoricms;
    venda.ValorPis = totais->ValorPis;
    venda.ValorCofins = totais->ValorCofins;
    venda.TotalIbpt = totais->TotalIbpt;
    venda.Valortotalnf = totais->Valortotalnf;
    venda.vICMSMono = totais->vICMSMono;
    venda.vICMSMonoReten = totais->vICMSMonoReten;
    venda.vICMSMonoRet = totais->vICMSMonoRet;
    venda.qbcmono = totais->qbcmono;
    venda.qbcmonoret = totais->qbcmonoret;
}

void TControllerVenda::GravaVenda(TVenda& venda) const {
    venda.AjustaValorTotal();
    // Fills in the version only when the sale has none, so one already recorded is kept.
    if (venda.VersaoApp.empty()) venda.VersaoApp = FVersaoApp;
    orm::TqvDAO<TVenda>::New(FConexao)->InsertOrUpdate(venda, 0);
}

}  // namespace quelvo
