/*
 * Describes the test entities to the ORM: each Info ties property names to member pointers and to
 * the attributes that map them. The description is built on the first call and kept in a local
 * static, so the EntityInfo overrides hand out one shared object per type. Names come in pairs,
 * one per dialect, and keys and joins are marked for each dialect separately. The table alias in a
 * Campo has to match the one in Tabela or in the join text.
 */
#include "EntidadesTeste.h"

namespace quelvo::test {

using namespace orm;

// A sale for the Pg dialect only: the second names are empty and there are no My attributes.
// Razaosocialnome is a column of cliente, so it depends on the join and its alias cli; the LEFT
// JOIN keeps a sale whose codcliente matches no client. Situacao, Desconto and Cancelada each
// carry a different null rule for a plain text, double and bool, while Valorpago and Apelido hold
// null in the member itself. Ignorada has a column and IgnorePg together.
const TEntityInfo& TVendaTeste::Info() {
    // The compiler checks the member pointer but not the text beside it, so renaming a member
    // means changing the property name by hand too.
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

// The dialects differ on purpose-visible points: the table is item or item_my, and Descricao is
// column descricao or nome. The key is Codigo alone for Pg but Codigo with Empresa_id for My, and
// only My marks Codigo as auto-increment.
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

// With no Campo and an empty table alias, nothing here names a column. CodigoInterno carries an
// AliasCampo without a Campo, and the other members cover lists of texts and integers, one nested
// entity and a list of them, whose own mapping is TItemTeste::Info.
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

// Column names are the same in both dialects, so the value kinds are what varies. Some kinds come
// plain and nullable: Grande and Lote, Saldo and Troco, Ativo and Conferido. Codigo has no
// auto-increment mark in either dialect.
const TEntityInfo& TValoresTeste::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TValoresTeste>(  //
        "TValoresTeste", {Tabela("valores", "valores", "t")},
        {
            Prop("Codigo", &TValoresTeste::Codigo, Campo("codigo", "codigo", "t", ""), PKPg(), PKMy()),
            Prop("Grande", &TValoresTeste::Grande, Campo("grande", "grande", "t", "")),
            Prop("Saldo", &TValoresTeste::Saldo, Campo("saldo", "saldo", "t", "")),
            Prop("Taxa", &TValoresTeste::Taxa, Campo("taxa", "taxa", "t", "")),
            Prop("Documento", &TValoresTeste::Documento, Campo("documento", "documento", "t", "")),
            Prop("Anexo", &TValoresTeste::Anexo, Campo("anexo", "anexo", "t", "")),
            Prop("Dados", &TValoresTeste::Dados, Campo("dados", "dados", "t", "")),
            Prop("Vencimento", &TValoresTeste::Vencimento, Campo("vencimento", "vencimento", "t", "")),
            Prop("Horario", &TValoresTeste::Horario, Campo("horario", "horario", "t", "")),
            Prop("Momento", &TValoresTeste::Momento, Campo("momento", "momento", "t", "")),
            Prop("Conferido", &TValoresTeste::Conferido, Campo("conferido", "conferido", "t", "")),
            Prop("Lote", &TValoresTeste::Lote, Campo("lote", "lote", "t", "")),
            Prop("Troco", &TValoresTeste::Troco, Campo("troco", "troco", "t", "")),
            Prop("Codgrupo", &TValoresTeste::Codgrupo, Campo("codgrupo", "codgrupo", "t", ""), FKPg(),
                 FKMy()),
            Prop("Ativo", &TValoresTeste::Ativo, Campo("ativo", "ativo", "t", "")),
        });
    return info;
}

}  // namespace quelvo::test

namespace quelvo::test {

using namespace orm;

// Each dialect joins its own group table, grupo or grupo_my, but both under alias g, so the single
// Campo of Nomegrupo fits either join. Codgrupo exists on both sides of the join and needs its
// alias p. A product without a matching group still comes back, with a null group name. The key is
// Codigo for Pg and Codigo with Empresa_id for My, auto-increment in both.
const TEntityInfo& TProdutoDAOTeste::Info() {
    static const TEntityInfo info = TEntityInfo::Of<TProdutoDAOTeste>(  //
        "TProdutoDAOTeste",
        {Tabela("produto", "produto_my", "p"),
         RelacionamentoPg(" LEFT JOIN grupo g ON g.codgrupo = p.codgrupo "),
         RelacionamentoMy(" LEFT JOIN grupo_my g ON g.codgrupo = p.codgrupo ")},
        {
            Prop("Codigo", &TProdutoDAOTeste::Codigo, Campo("codigo", "codigo", "p", ""), PKPg(), AutoIncPG(),
                 PKMy(), AutoIncMy()),
            Prop("Empresa_id", &TProdutoDAOTeste::Empresa_id, Campo("empresa_id", "empresa_id", "p", ""),
                 PKMy()),
            Prop("Descricao", &TProdutoDAOTeste::Descricao, Campo("descricao", "descricao", "p", "")),
            Prop("Preco", &TProdutoDAOTeste::Preco, Campo("preco", "preco", "p", "")),
            Prop("Codgrupo", &TProdutoDAOTeste::Codgrupo, Campo("codgrupo", "codgrupo", "p", ""), FKPg(),
                 FKMy()),
            Prop("Nomegrupo", &TProdutoDAOTeste::Nomegrupo, Campo("nomegrupo", "nomegrupo", "g", ""),
                 AliasCampo("g_nomegrupo"), CampoJoinPg(), CampoJoinMy()),
            Prop("Cnpjemitente", &TProdutoDAOTeste::Cnpjemitente,
                 Campo("cnpjemitente", "cnpjemitente", "p", "")),
            Prop("Updated_at", &TProdutoDAOTeste::Updated_at, Campo("updated_at", "updated_at", "p", "")),
        });
    return info;
}

}  // namespace quelvo::test
