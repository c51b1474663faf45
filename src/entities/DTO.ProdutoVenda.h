#pragma once
// An item of a sale (table produtovenda), with its product and fiscal operation joined. The key
// Sequencia is unique over the whole table. Items with statusatualizado set no longer count.

#include <cstdint>
#include <string>

#include "entities/DTO.VTribProdutoPdv.h"
#include "orm/qvEntidade.h"

namespace quelvo {

class TDMUteis;

class TProdutoVenda : public orm::TqvEntidade {
public:
    int32_t Sequencia = 0;
    int32_t Codproduto = 0;
    int32_t Codvenda = 0;
    int32_t Codcfop = 0;
    double Quantidade = 0;
    double Valorunitario = 0;
    double Valortotal = 0;
    std::string Cst;
    std::string Cti;
    double Reducao = 0;
    double Aliquotaicms = 0;
    double Baseicms = 0;
    double Valoricms = 0;
    double Mva = 0;
    double Basest = 0;
    double Aliquotaicmsst = 0;
    double Valorst = 0;
    double Aliquotaipi = 0;
    double Valoripi = 0;
    double Desconto = 0;
    double Descontoitem = 0;
    double Acrescimo = 0;
    double Acrescimoitem = 0;
    bool StatusAtualizado = false;
    double Valorfrete = 0;
    double Valorseguro = 0;
    double ValorPis = 0;
    double ValorCofins = 0;
    double ValorImpostoIbpt = 0;
    std::string CodigoBarra;
    std::string NcmVenda;
    std::string Descricao;
    int32_t CFOP = 0;
    std::string UnidadeMedidaVenda;
    std::string UnidadeMedidaTrib;
    std::string CestVenda;
    std::string InfAdProd;
    std::string CodigoAnp;
    std::string DescAnp;
    double PercentualGlpDerivadoPetroleo = 0;
    double PercentualGasNatual = 0;
    double PercentualGastNaturalImportado = 0;
    double ValorPartilhaGlp = 0;
    std::string CstPisVenda;
    std::string CstCofinsVenda;
    double BasePis = 0;
    double BaseCofins = 0;
    double AliquotaPis = 0;
    double AliquotaCofins = 0;
    std::string RegistroMs;
    std::string MotivoIsencao;
    double PrecoRevista = 0;
    bool BaixouEstoque = false;
    int32_t CodProdutoVenda = 0;
    int32_t CodBaixar = 0;
    double QuantidadeBaixar = 0;
    double Scanntech_Desconto = 0;
    int32_t Scanntech_Codpromo = 0;
    TDate DataVenda;
    int32_t nItemNfe = 0;
    double QtdConferido = 0;
    int32_t CodProducao = 0;
    bool VoltouEstoque = false;
    orm::Nullable<double> Scanntech_Unitario_Anterior;
    orm::Nullable<double> Scanntech_Valor_Total_Anterior;
    orm::Nullable<double> Scanntech_Desconto_Item_Anterior;
    double QuantidadeProduto = 0;
    int32_t CodBaixarNoEstoque = 0;
    std::string TipoProduto;
    std::string VersaoApp;
    orm::Nullable<std::string> Imei;
    orm::Nullable<int32_t> Sequenciaapp;
    std::string Nomeimagemapi;
    double QTrib = 0;
    double adremicms = 0;
    double vicmsmono = 0;
    double adremicmsreten = 0;
    double vicmsmonoreten = 0;
    double adremicmsdif = 0;
    double vicmsmonodif = 0;
    double adremicmsret = 0;
    double vicmsmonoret = 0;
    double qbcmono = 0;
    double qbcmonoret = 0;
    double OutrasDespesas = 0;

    double AcrescimoTotal() const;
    double DescontoTotal() const;
    // The item's total as the fiscal document shows it: before the item's own discount and surcharge.
    double TotalNFE() const;
    double UnitarioNFE() const;
    // Forgets the stock bookkeeping, so the item can be moved again.
    void LimpaDadosEstoque();
    // Takes the product's tax data; the IBPT estimate is read from the database through dmUteis.
    void SetTributacao(const TVTribProdutoPdv& aTrib, TDMUteis& dmUteis);

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo
