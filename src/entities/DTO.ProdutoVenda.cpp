#include "entities/DTO.ProdutoVenda.h"

#include "common/uArredondaABNT.h"
#include "common/uDMUteis.h"

namespace quelvo {

using namespace orm;

const TEntityInfo& TProdutoVenda::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TProdutoVenda>(  //
        "TProdutoVenda",
        {Tabela("produtovenda", "", "pv"),
         RelacionamentoPg("  inner join produto p on p.codproduto = pv.codproduto   left join cfop    cf on "
                          "cf.codcfop   = "
                          "pv.codcfop     ")},
        {
            Prop("Sequencia", &TProdutoVenda::Sequencia, Campo("sequencia", "", "pv", ""), PKPg()),
            Prop("Codproduto", &TProdutoVenda::Codproduto, Campo("codproduto", "", "pv", ""), FKPg()),
            Prop("Codvenda", &TProdutoVenda::Codvenda, Campo("codvenda", "", "pv", ""), FKPg()),
            Prop("Codcfop", &TProdutoVenda::Codcfop, Campo("codcfop", "", "pv", ""), FKPg()),
            Prop("Quantidade", &TProdutoVenda::Quantidade, Campo("quantidade", "", "pv", "")),
            Prop("Valorunitario", &TProdutoVenda::Valorunitario, Campo("valorunitario", "", "pv", "")),
            Prop("Valortotal", &TProdutoVenda::Valortotal, Campo("valortotal", "", "pv", "")),
            Prop("Cst", &TProdutoVenda::Cst, Campo("cst", "", "pv", ""), FormatField(3, 0)),
            Prop("Cti", &TProdutoVenda::Cti, Campo("cti", "", "pv", ""), FormatField(3, 0)),
            Prop("Reducao", &TProdutoVenda::Reducao, Campo("reducao", "", "pv", "")),
            Prop("Aliquotaicms", &TProdutoVenda::Aliquotaicms, Campo("aliquotaicms", "", "pv", "")),
            Prop("Baseicms", &TProdutoVenda::Baseicms, Campo("baseicms", "", "pv", "")),
            Prop("Valoricms", &TProdutoVenda::Valoricms, Campo("valoricms", "", "pv", "")),
            Prop("Mva", &TProdutoVenda::Mva, Campo("mva", "", "pv", "")),
            Prop("Basest", &TProdutoVenda::Basest, Campo("basest", "", "pv", "")),
            Prop("Aliquotaicmsst", &TProdutoVenda::Aliquotaicmsst, Campo("aliquotaicmsst", "", "pv", "")),
            Prop("Valorst", &TProdutoVenda::Valorst, Campo("valorst", "", "pv", "")),
            Prop("Aliquotaipi", &TProdutoVenda::Aliquotaipi, Campo("aliquotaipi", "", "pv", "")),
            Prop("Valoripi", &TProdutoVenda::Valoripi, Campo("valoripi", "", "pv", "")),
            Prop("Desconto", &TProdutoVenda::Desconto, Campo("desconto", "", "pv", "")),
            Prop("Descontoitem", &TProdutoVenda::Descontoitem, Campo("descontoitem", "", "pv", "")),
            Prop("Acrescimo", &TProdutoVenda::Acrescimo, Campo("acrescimo", "", "pv", "")),
            Prop("Acrescimoitem", &TProdutoVenda::Acrescimoitem, Campo("acrescimoitem", "", "pv", "")),
            Prop("StatusAtualizado", &TProdutoVenda::StatusAtualizado,
                 Campo("statusatualizado", "", "pv", ""), BooleanFalseNull()),
            Prop("Valorfrete", &TProdutoVenda::Valorfrete, Campo("valorfrete", "valorfrete", "pv", "")),
            Prop("Valorseguro", &TProdutoVenda::Valorseguro, Campo("valorseguro", "valorseguro", "pv", "")),
            Prop("ValorPis", &TProdutoVenda::ValorPis, Campo("valorpis", "", "pv", "")),
            Prop("ValorCofins", &TProdutoVenda::ValorCofins, Campo("valorcofins", "", "pv", "")),
            Prop("ValorImpostoIbpt", &TProdutoVenda::ValorImpostoIbpt,
                 Campo("valorimpostoibpt", "", "pv", "")),
            Prop("CodigoBarra", &TProdutoVenda::CodigoBarra, Campo("codigobarra", "", "pv", ""),
                 FormatField(14, 0)),
            Prop("NcmVenda", &TProdutoVenda::NcmVenda, Campo("ncmvenda", "", "pv", ""), FormatField(8, 0)),
            Prop("Descricao", &TProdutoVenda::Descricao, Campo("descricao", "", "p", ""), CampoJoinPg()),
            Prop("CFOP", &TProdutoVenda::CFOP, Campo("codigo", "", "cf", ""), CampoJoinPg(),
                 AliasCampo("cfop")),
            Prop("UnidadeMedidaVenda", &TProdutoVenda::UnidadeMedidaVenda,
                 Campo("unidademedidavenda", "", "pv", ""), FormatField(3, 0)),
            Prop("UnidadeMedidaTrib", &TProdutoVenda::UnidadeMedidaTrib,
                 Campo("unidademedidatrib", "", "p", ""), CampoJoinPg()),
            Prop("CestVenda", &TProdutoVenda::CestVenda, Campo("cestvenda", "", "pv", ""), FormatField(7, 0)),
            Prop("InfAdProd", &TProdutoVenda::InfAdProd, Campo("infadprod", "", "pv", ""),
                 FormatField(500, 0)),
            Prop("CodigoAnp", &TProdutoVenda::CodigoAnp, Campo("codigoanp", "", "p", ""), CampoJoinPg()),
            Prop("DescAnp", &TProdutoVenda::DescAnp, Campo("descanp", "", "p", ""), CampoJoinPg()),
            Prop("PercentualGlpDerivadoPetroleo", &TProdutoVenda::PercentualGlpDerivadoPetroleo,
                 Campo("percentualglpderivadopetroleo", "", "p", ""), CampoJoinPg()),
            Prop("PercentualGasNatual", &TProdutoVenda::PercentualGasNatual,
                 Campo("percentualgasnatual", "", "p", ""), CampoJoinPg()),
            Prop("PercentualGastNaturalImportado", &TProdutoVenda::PercentualGastNaturalImportado,
                 Campo("percentualgastnaturalimportado", "", "p", ""), CampoJoinPg()),
            Prop("ValorPartilhaGlp", &TProdutoVenda::ValorPartilhaGlp, Campo("valorpartilhaglp", "", "p", ""),
                 CampoJoinPg()),
            Prop("CstPisVenda", &TProdutoVenda::CstPisVenda, Campo("cstpisvenda", "", "pv", ""),
                 FormatField(2, 0)),
            Prop("CstCofinsVenda", &TProdutoVenda::CstCofinsVenda, Campo("cstcofinsvenda", "", "pv", ""),
                 FormatField(2, 0)),
            Prop("BasePis", &TProdutoVenda::BasePis, Campo("basepis", "", "pv", "")),
            Prop("BaseCofins", &TProdutoVenda::BaseCofins, Campo("basecofins", "", "pv", "")),
            Prop("AliquotaPis", &TProdutoVenda::AliquotaPis, Campo("aliquotapis", "", "pv", "")),
            Prop("AliquotaCofins", &TProdutoVenda::AliquotaCofins, Campo("aliquotacofins", "", "pv", "")),
            Prop("RegistroMs", &TProdutoVenda::RegistroMs, Campo("registroms", "", "p", ""), CampoJoinPg()),
            Prop("MotivoIsencao", &TProdutoVenda::MotivoIsencao, Campo("motivoisencao", "", "p", ""),
                 CampoJoinPg()),
            Prop("PrecoRevista", &TProdutoVenda::PrecoRevista, Campo("precorevista", "", "p", ""),
                 CampoJoinPg()),
            Prop("BaixouEstoque", &TProdutoVenda::BaixouEstoque, Campo("baixouestoque", "", "pv", "")),
            Prop("CodProdutoVenda", &TProdutoVenda::CodProdutoVenda, Campo("codprodutovenda", "", "pv", "")),
            Prop("CodBaixar", &TProdutoVenda::CodBaixar, Campo("codbaixar", "", "pv", ""), FKPg()),
            Prop("QuantidadeBaixar", &TProdutoVenda::QuantidadeBaixar,
                 Campo("quantidadebaixar", "", "pv", ""), DoubleZeroNull()),
            Prop("Scanntech_Desconto", &TProdutoVenda::Scanntech_Desconto,
                 Campo("scanntech_desconto", "scanntech_desconto", "pv", ""), IgnoreMy()),
            Prop("Scanntech_Codpromo", &TProdutoVenda::Scanntech_Codpromo,
                 Campo("scanntech_codpromo", "scanntech_codpromo", "pv", ""), IgnoreMy(), FKPg()),
            Prop("DataVenda", &TProdutoVenda::DataVenda, Campo("datavenda", "datavenda", "pv", ""),
                 IgnoreMy()),
            Prop("nItemNfe", &TProdutoVenda::nItemNfe, Campo("nitemnfe", "", "pv", ""), IgnoreMy()),
            Prop("QtdConferido", &TProdutoVenda::QtdConferido, Campo("qtdconferido", "", "pv", ""),
                 IgnoreMy()),
            Prop("CodProducao", &TProdutoVenda::CodProducao, Campo("codproducao", "", "pv", ""), FKPg(),
                 IgnoreMy()),
            Prop("VoltouEstoque", &TProdutoVenda::VoltouEstoque, Campo("voltouestoque", "", "pv", ""),
                 BooleanFalseNull()),
            Prop("Scanntech_Unitario_Anterior", &TProdutoVenda::Scanntech_Unitario_Anterior,
                 Campo("scanntech_unitario_anterior", "", "pv", "")),
            Prop("Scanntech_Valor_Total_Anterior", &TProdutoVenda::Scanntech_Valor_Total_Anterior,
                 Campo("scanntech_valor_total_anterior", "", "pv", "")),
            Prop("Scanntech_Desconto_Item_Anterior", &TProdutoVenda::Scanntech_Desconto_Item_Anterior,
                 Campo("scanntech_desconto_item_anterior", "", "pv", "")),
            Prop("QuantidadeProduto", &TProdutoVenda::QuantidadeProduto,
                 Campo("quantidadeproduto", "", "", ""), DoubleZeroNull()),
            Prop("CodBaixarNoEstoque", &TProdutoVenda::CodBaixarNoEstoque,
                 Campo("codbaixarnoestoque", "", "", ""), FKPg()),
            Prop("TipoProduto", &TProdutoVenda::TipoProduto, Campo("tipoproduto", "", "", ""), VazioNull()),
            Prop("VersaoApp", &TProdutoVenda::VersaoApp, Campo("versaoapp", "", "", "")),
            Prop("Imei", &TProdutoVenda::Imei, Campo("imei", "imei", "pv", "")),
            Prop("Sequenciaapp", &TProdutoVenda::Sequenciaapp,
                 Campo("sequenciaapp", "sequenciaapp", "pv", "")),
            Prop("Nomeimagemapi", &TProdutoVenda::Nomeimagemapi, Campo("nomeimagemapi", "imagem", "p", ""),
                 CampoJoinPg(), IgnoreMy()),
            Prop("QTrib", &TProdutoVenda::QTrib, Campo("qtrib", "", "pv", ""), IgnoreMy()),
            Prop("adremicms", &TProdutoVenda::adremicms, Campo("adremicms", "", "pv", ""), IgnoreMy()),
            Prop("vicmsmono", &TProdutoVenda::vicmsmono, Campo("vicmsmono", "", "pv", ""), IgnoreMy()),
            Prop("adremicmsreten", &TProdutoVenda::adremicmsreten, Campo("adremicmsreten", "", "pv", ""),
                 IgnoreMy()),
            Prop("vicmsmonoreten", &TProdutoVenda::vicmsmonoreten, Campo("vicmsmonoreten", "", "pv", ""),
                 IgnoreMy()),
            Prop("adremicmsdif", &TProdutoVenda::adremicmsdif, Campo("adremicmsdif", "", "pv", ""),
                 IgnoreMy()),
            Prop("vicmsmonodif", &TProdutoVenda::vicmsmonodif, Campo("vicmsmonodif", "", "pv", ""),
                 IgnoreMy()),
            Prop("adremicmsret", &TProdutoVenda::adremicmsret, Campo("adremicmsret", "", "pv", ""),
                 IgnoreMy()),
            Prop("vicmsmonoret", &TProdutoVenda::vicmsmonoret, Campo("vicmsmonoret", "", "pv", ""),
                 IgnoreMy()),
            Prop("qbcmono", &TProdutoVenda::qbcmono, Campo("qbcmono", "", "pv", ""), IgnoreMy()),
            Prop("qbcmonoret", &TProdutoVenda::qbcmonoret, Campo("qbcmonoret", "", "pv", ""), IgnoreMy()),
            Prop("OutrasDespesas", &TProdutoVenda::OutrasDespesas, Campo("outrasdespesas", "", "pv", ""),
                 IgnoreMy()),
        });
    return info;
}

double TProdutoVenda::AcrescimoTotal() const {
    return Acrescimo + Acrescimoitem;
}

double TProdutoVenda::DescontoTotal() const {
    return Desconto + Descontoitem;
}

double TProdutoVenda::TotalNFE() const {
    return Valortotal + Descontoitem - Acrescimoitem;
}

double TProdutoVenda::UnitarioNFE() const {
    if (Descontoitem > 0 || Acrescimoitem > 0)
        return (Descontoitem + Valortotal - Acrescimoitem) / Quantidade;
    return Valorunitario;
}

void TProdutoVenda::LimpaDadosEstoque() {
    BaixouEstoque = false;
    VoltouEstoque = false;
    CodProducao = 0;
    QuantidadeBaixar = 0;
    CodBaixar = 0;
    QuantidadeProduto = 0;
    CodBaixarNoEstoque = 0;
    TipoProduto.clear();
}

void TProdutoVenda::SetTributacao(const TVTribProdutoPdv& aTrib, TDMUteis& dmUteis) {
    Cst = aTrib.Cstcsosn;
    Aliquotaicms = aTrib.Aliquotaicms;
    if (Aliquotaicms > 0) {
        Baseicms = Valortotal;
        Valoricms = ArredondaABNT(Aliquotaicms * Valortotal / 100, 2, 0.00001);
    } else {
        Baseicms = 0;
        Valoricms = 0;
    }
    Codcfop = aTrib.Codcfopsaida;
    NcmVenda = aTrib.Ncm;
    Cti = aTrib.Cti;
    CestVenda = aTrib.Cest;
    ValorImpostoIbpt = dmUteis.ValorImpostoIBPT(aTrib.Ncm, Valortotal);
}

}  // namespace quelvo
