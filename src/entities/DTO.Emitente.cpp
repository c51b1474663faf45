#include "entities/DTO.Emitente.h"

namespace quelvo {

using namespace orm;

const TEntityInfo& TEmitente::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TEmitente>(  //
        "TEmitente",
        {Tabela("emitente", "empresas", "e"),
         RelacionamentoPg(" inner join cidade cid on cid.codcidade = e.codcidade "),
         RelacionamentoMy(" left join config_notas c on c.empresa_id = e.id ")},
        {
            Prop("CodEmitente", &TEmitente::CodEmitente, Campo("codemitente", "id", "e", ""), PKPg(), PKMy()),
            Prop("Razaosocial", &TEmitente::Razaosocial, Campo("razaosocial", "nome", "e", ""),
                 FormatField(60, 0)),
            Prop("Nomefantasia", &TEmitente::Nomefantasia, Campo("nomefantasia", "nome_fantasia", "e", ""),
                 FormatField(41, 0)),
            Prop("Cnpjcpf", &TEmitente::Cnpjcpf, Campo("cnpjcpf", "cnpj", "e", ""), FormatField(18, 0)),
            Prop("App_rep", &TEmitente::App_rep, Campo("app_rep", "app_rep", "e", "")),
            Prop("App_pix", &TEmitente::App_pix, Campo("app_pix", "app_pix", "e", "")),
            Prop("App_pedido", &TEmitente::App_pedido, Campo("app_pedido", "app_pedido", "e", "")),
            Prop("App_restaurante", &TEmitente::App_restaurante,
                 Campo("app_restaurante", "app_restaurante", "e", "")),
            Prop("App_cliente", &TEmitente::App_cliente, Campo("app_cliente", "app_cliente", "e", "")),
            Prop("App_consultaproduto", &TEmitente::App_consultaproduto,
                 Campo("app_consultaproduto", "app_consultaproduto", "e", "")),
            Prop("App_solicitacaoproduto", &TEmitente::App_solicitacaoproduto,
                 Campo("app_solicitacaoproduto", "app_solicitacaoproduto", "e", "")),
            Prop("App_coleta", &TEmitente::App_coleta, Campo("app_coleta", "app_coleta", "e", "")),
            Prop("App_conferenciaentrada", &TEmitente::App_conferenciaentrada,
                 Campo("app_conferenciaentrada", "app_conferenciaentrada", "e", "")),
            Prop("App_pdv", &TEmitente::App_pdv, Campo("app_pdv", "app_pdv", "e", "")),
            Prop("App_ficha", &TEmitente::App_ficha, Campo("app_ficha", "app_ficha", "e", "")),
            Prop("App_ingresso", &TEmitente::App_ingresso, Campo("app_ingresso", "app_ingresso", "e", "")),
            Prop("Somentebanco", &TEmitente::Somentebanco, Campo("somentebanco", "somentebanco", "e", ""),
                 IgnorePg()),
            Prop("Quelvoonline", &TEmitente::Quelvoonline, Campo("quelvoonline", "quelvoonline", "e", ""),
                 IgnorePg()),
            Prop("Status", &TEmitente::Status, Campo("status", "status", "e", ""), IgnorePg()),
            Prop("Telefone", &TEmitente::Telefone, Campo("telefone", "telefone", "e", ""),
                 FormatField(14, 0)),
            Prop("Email", &TEmitente::Email, Campo("email", "email", "e", ""), FormatField(50, 0)),
            Prop("Nat_Op_Padrao_App", &TEmitente::Nat_Op_Padrao_App,
                 Campo("nat_op_padrao_app", "nat_op_padrao_app", "c", ""), IgnorePg(), CampoJoinMy()),
            Prop("Nat_op_padrao", &TEmitente::Nat_op_padrao, Campo("nat_op_padrao", "nat_op_padrao", "c", ""),
                 IgnorePg(), CampoJoinMy()),
            Prop("App_Receber", &TEmitente::App_Receber, Campo("app_receber", "app_receber", "e", "")),
            Prop("CodCidade", &TEmitente::CodCidade, Campo("codcidade", "codcidade", "e", ""), IgnoreMy()),
            Prop("UF", &TEmitente::UF, Campo("uf", "UF", "cid", "c"), CampoJoinPg(), CampoJoinMy()),
            Prop("NomeCidade", &TEmitente::NomeCidade, Campo("nomecidade", "municipio", "cid", "c"),
                 CampoJoinPg(), CampoJoinMy()),
            Prop("CodigoMunicipio", &TEmitente::CodigoMunicipio,
                 Campo("codigomunicipio", "codMun", "cid", "c"), CampoJoinPg(), CampoJoinMy()),
            Prop("CEP", &TEmitente::CEP, Campo("cep", "", "e", ""), IgnoreMy()),
        });
    return info;
}

bool TEmitente::UsaIdNuvem() const {
    return Quelvoonline || Somentebanco;
}

}  // namespace quelvo
