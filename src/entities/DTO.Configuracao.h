#pragma once
// The suite's configuration flags (PostgreSQL configuracao, MySQL config_empresas).

#include <cstdint>
#include <string>

#include "orm/qvEntidade.h"

namespace quelvo {

class TConfiguracao : public orm::TqvEntidade {
public:
    int32_t Empresa_id = 0;
    int32_t CodConfiguracao = 0;
    bool Cancelamentotablet = false;
    bool Calculacomissao = false;
    bool Utilizarlocalizacaorestaurante = false;
    bool Localizacaoobrigatoria = false;
    int32_t Limitelocalizacao = 0;
    bool Utilizarentregatablet = false;
    bool Perguntaenviaproducao = false;
    bool Permitegarcomalterarmesa = false;
    double Taxaentrega = 0;
    bool Tipomesa = false;
    bool Informaqtdpessoasmesa = false;
    bool Fechamentoautomaticobalcao = false;
    bool Utilizarmultiplosprecospedidovenda = false;
    bool Alteracaoprecobalcao = false;
    bool Exibirestoquedispositivo = false;
    bool Clienteporvendedor = false;
    bool Alterarprecoprodutodispositivo = false;
    bool Utilizarvalormaxdescontoporvendedorapppedido = false;
    bool Ultilizarestoquenegativodispositovos = false;
    bool AbreMesaRapida = false;
    bool RestCancelarMesaComSenha = false;
    bool MotivoCancelamentoObrigatorio = false;
    bool ContingenciaForcada = false;
    bool UtilizarBaixaEstoqueRestaurante = false;
    bool UtilizaBaixaAutomaticaComposicao = false;
    bool EstoqueNegativo = false;
    bool ProdBaixarDireto = false;
    bool PdvVisualizarImpressoes = false;
    bool PdvExibirDescontoAcrescimoItem = false;
    bool PdvImprimiEmUmaLinha = false;
    bool ReduzirIcmsBasePisCofins = false;
    int32_t Rel_DanfCasasDecimais = 0;
    bool VenderReceitaProduto = false;
    double ComissaoPedido = 0;
    bool ImprimirGuiaCancelamento = false;
    bool PermitirLancarItensMesaConta = false;
    bool MesaFuncionario = false;
    bool GravarObsPedidoComandaMobile = false;
    bool ImprimeGuiaTransfMesa = false;
    bool TefIp = false;
    bool PdvRecargaCelular = false;
    std::string CodigoFreteAutomatico;
    std::string InformacoesAdicionais;
    std::string InformacoesFisco;
    bool ProdutoAgrupadoTablet = false;
    bool ExibirCodAlternativoA = false;
    bool ExibirCodAlternativoB = false;
    bool ExibirCodAlternativoC = false;
    bool PerquisarPorReferencia = false;
    bool TrocarCaractereEspecialCodigobarra = false;
    bool InsereLivroCaixaPedidoBalcao = false;
    bool BaixarPedidoImportadoLc = false;
    int32_t Rel_largura = 0;
    int32_t Rel_margemtopo = 0;
    int32_t Rel_margemfundo = 0;
    int32_t Rel_margemesquerda = 0;
    int32_t Rel_margemdireita = 0;
    int32_t Rel_LarguraLogo = 0;
    int32_t Rel_AlgutaLogo = 0;
    bool SequenciaUnificada = false;
    bool ZerarSequenciaDiaria = false;
    bool Zerarsequenciadiariabalcao = false;

    static const orm::TEntityInfo& Info();
    const orm::TEntityInfo& EntityInfo() const override { return Info(); }
};

}  // namespace quelvo
