#include "EntidadesTeste.h"

namespace quelvo::test {

using namespace orm;

const TEntityInfo& TVendaTeste::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TVendaTeste>(  //
        "TVendaTeste",
        {Tabela("venda", "", "v"),
         RelacionamentoPg(" LEFT JOIN cliente cli ON cli.codcliente = v.codcliente ")},
        {
            Prop("Codvenda", &TVendaTeste::Codvenda, Campo("codvenda", "", "v", ""), PKPg(), AutoIncPG()),
            Prop("Codcliente", &TVendaTeste::Codcliente, Campo("codcliente", "", "v", ""), FKPg()),
            Prop("Razaosocialnome", &TVendaTeste::Razaosocialnome, Campo("razaosocialnome", "", "cli", ""),
                 AliasCampo("cli_razaosocialnome"), CampoJoinPg()),
            Prop("Numeronf", &TVendaTeste::Numeronf, Campo("numeronf", "", "v", "")),
            Prop("Situacao", &TVendaTeste::Situacao, Campo("situacao", "", "v", ""), FormatField(10, 0),
                 VazioNull()),
            Prop("Valortotalnf", &TVendaTeste::Valortotalnf, Campo("valortotalnf", "", "v", ""),
                 FormatField(13, 2)),
            Prop("Desconto", &TVendaTeste::Desconto, Campo("desconto", "", "v", ""), DoubleZeroNull()),
            Prop("Entrega", &TVendaTeste::Entrega, Campo("entrega", "", "v", "")),
            Prop("Cancelada", &TVendaTeste::Cancelada, Campo("cancelada", "", "v", ""), BooleanFalseNull()),
            Prop("Dataemissao", &TVendaTeste::Dataemissao, Campo("dataemissao", "", "v", "")),
            Prop("Datahora", &TVendaTeste::Datahora, Campo("datahora", "", "v", "")),
            Prop("Hora", &TVendaTeste::Hora, Campo("hora", "", "v", "")),
            Prop("Obs", &TVendaTeste::Obs, Campo("obs", "", "v", "")),
            Prop("Codvendedor", &TVendaTeste::Codvendedor, Campo("codvendedor", "", "v", ""), FKPg()),
            Prop("Valorpago", &TVendaTeste::Valorpago, Campo("valorpago", "", "v", "")),
            Prop("Apelido", &TVendaTeste::Apelido, Campo("apelido", "", "v", "")),
            Prop("Ignorada", &TVendaTeste::Ignorada, Campo("ignorada", "", "v", ""), IgnorePg()),
        });
    return info;
}

const TEntityInfo& TItemTeste::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TItemTeste>(  //
        "TItemTeste", {Tabela("item", "item_my", "i")},
        {
            Prop("Codigo", &TItemTeste::Codigo, Campo("codigo", "codigo", "i", ""), PKPg(), PKMy(),
                 AutoIncMy()),
            Prop("Empresa_id", &TItemTeste::Empresa_id, Campo("empresa_id", "empresa_id", "i", ""), PKMy()),
            Prop("Descricao", &TItemTeste::Descricao, Campo("descricao", "nome", "i", ""),
                 FormatField(20, 0)),
            Prop("Preco", &TItemTeste::Preco, Campo("preco", "preco", "i", "")),
            Prop("Ativo", &TItemTeste::Ativo, Campo("ativo", "ativo", "i", "")),
            Prop("Codgrupo", &TItemTeste::Codgrupo, Campo("codgrupo", "codgrupo", "i", ""), FKPg()),
        });
    return info;
}

const TEntityInfo& TSemCampo::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TSemCampo>(  //
        "TSemCampo", {Tabela("semcampo", "semcampo", "")},
        {
            Prop("CodigoInterno", &TSemCampo::CodigoInterno, AliasCampo("ignorado_sem_campo")),
            Prop("NomeCompleto", &TSemCampo::NomeCompleto),
            Prop("Etiquetas", &TSemCampo::Etiquetas),
            Prop("Numeros", &TSemCampo::Numeros),
            Prop("Item", &TSemCampo::Item),
            Prop("Itens", &TSemCampo::Itens),
        });
    return info;
}

}  // namespace quelvo::test
