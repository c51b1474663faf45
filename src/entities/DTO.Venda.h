#pragma once
// A sale of the suite (table venda), with its fiscal operation, document model and customer joined.

#include <cstdint>
#include <string>

#include "orm/qvEntidade.h"

namespace quelvo {

class TVenda : public orm::TqvEntidade {
public:
    int32_t Codvenda = 0;
    int32_t Codcliente = 0;
    int32_t Codmodeloserie = 0;
    int32_t Codformapagamento = 0;
    int32_t Codvendedor = 0;
    int32_t Codcfop = 0;
    std::string Finalidade;
    int32_t Numeronf = 0;
    std::string Ecf;
    TDate Dataemisao;
    std::string Horaemissao;
    TDate Datasaida;
    std::string Horasaida;
    std::string Situacao;
    double Basecalculoicms = 0;
    double Valoricms = 0;
    double Basecalculost = 0;
    double Valorst = 0;
    double Valoriss = 0;
    double Valorfrete = 0;
    double Valorseguro = 0;
    double Valoripi = 0;
    double Valortotalnf = 0;
    double DescontoAcrescimoProduto = 0;
    double Valortotalproduto = 0;
    std::string Pagopor;
    std::string Presencacomprador;
    std::string Informacaocomplementaradicional;
    std::string Informacaocomplementarfisco;
    double AcrescimoItens = 0;
    double DescontoItens = 0;
    int32_t CodCaixa = 0;
    double ValorPis = 0;
    double ValorCofins = 0;
    double TotalIbpt = 0;
    int32_t Cnfe = 0;
    std::string NomeCfop;
    std::string Modelo;
    std::string serie;
    std::string CnpjCpf;
    std::string Nome;
    bool Entrega = false;
    bool Sincronizado = false;
    std::string Dfe_Status;
    std::string JustificativaCancelamento;
    int32_t CodVendaOrigemContigencia = 0;
    bool VendaEmContigencia = false;
    TDateTime DataHoraEntradaContigencia;
    std::string InAutorizacaoSolicitacao;
    std::string Autorizacaofp;
    std::string Retornoconfirmacaofp;
    std::string Cupomvinculadofp;
    std::string Nuautorizacao;
    std::string Mensagemretornofp;
    int32_t Codfarmaciapopular = 0;
    int32_t CodMovimentoAcumulado = 0;
    int32_t CodOperador = 0;
    int32_t CodPedido = 0;
    bool TrocoSolidario = false;
    int32_t CodPedidoVenda = 0;
    int32_t SequenciaDiaria = 0;
    int32_t CodCupomDesconto = 0;
    double ValorCupomDesconto = 0;
    std::string VersaoApp;
    orm::Nullable<int32_t> NumeroNfModelo0;
    std::string Cli_RazaoSocialNome;
    std::string Cli_CnpjCpf;
    std::string Cli_Email;
    std::string Cli_Telefone;
    double vICMSMono = 0;
    double vICMSMonoReten = 0;
    double vICMSMonoRet = 0;
    double qbcmono = 0;
    double qbcmonoret = 0;
    double ValorOutrasDespesas = 0;
    std::string Entrega_Obs;
    std::string Entrega_Volumes;

    // Valortotalnf from the products, taxes and charges; a negative DescontoAcrescimoProduto is a
    // sale-level discount, a positive one a surcharge.
    void AjustaValorTotal();
    // The item discounts plus the sale-level discount, if any.
    double DescontoTotal() const;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo
