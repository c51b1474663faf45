// The persistence framework without a server: naming and class rules, statements, condition
// values, value texts and the JSON form, for both dialects where the dialect matters.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <tuple>

#include "EntidadesTeste.h"
#include "ManualClock.h"
#include "TestFiles.h"
#include "common/uFuncoesUteis.h"
#include "orm/qvRTTI.h"
#include "orm/qvSQL.h"
#include "orm/qvValorPropriedade.h"
#include "platform/Base64.h"
#include "platform/Exception.h"
#include "platform/sys/Clock.h"
#include "update/DTO.Programa.h"

namespace quelvo::orm {
namespace {

using test::TItemTeste;
using test::TSemCampo;
using test::TValoresTeste;
using test::TVendaTeste;

// Names for the boolean that selects the dialect in TqvRTTI, TqvSQL and the condition texts: true
// is PostgreSQL, false is MySQL.
constexpr bool PG = true, MY = false;

// Finds a property by its C++ name, matching case exactly. The result refers into info, so info
// must outlive it; the Info() functions return long-lived descriptions. A misspelt name throws
// instead of giving a test the wrong property.
const TPropertyInfo& PropOf(const TEntityInfo& info, const std::string& name) {
    for (const TPropertyInfo& p : info.Properties)
        if (p.Name == name) return p;
    throw std::logic_error("no property " + name);
}

TEST(Atributos, CatalogueValues) {
    // With no MySQL alias given, the PostgreSQL one serves both dialects. The second case shows
    // that an explicit alias wins.
    const Campo onlyPgAlias("a", "", "v", "");
    EXPECT_EQ(onlyPgAlias.AliasMy, "v");
    const Campo both("a", "b", "v", "w");
    EXPECT_EQ(both.AliasPg, "v");
    EXPECT_EQ(both.AliasMy, "w");
    // A list of allowed sizes is reduced to its extremes: 3 and 10 are kept as the limits, and the
    // 5 does not show in them.
    const FormatField range({3, 5, 10});
    EXPECT_EQ(range.MinSize, 3);
    EXPECT_EQ(range.MaxSize, 10);
    const FormatField sized(13, 2);
    EXPECT_EQ(sized.MaxSize, 13);
    EXPECT_EQ(sized.Precision, 2);
    // Precision fixes the number of zeros after the point, 2 here.
    EXPECT_EQ(sized.GetNumericMask(), "00000000000.00");
}

TEST(Metadados, NamingAndListsPerDialect) {
    TqvRTTI<TVendaTeste> pg(PG);
    std::string s;
    pg.TableName(s, true);
    EXPECT_EQ(s, "venda v");
    s.clear();
    pg.TableName(s, false);
    EXPECT_EQ(s, "venda");
    // The string still holds "venda" from the call above, and the exact comparison shows that
    // JoinTables replaces it instead of appending.
    pg.JoinTables(s);
    EXPECT_EQ(s, " left join cliente cli on cli.codcliente = v.codcliente ");

    s.clear();
    // Names match whatever their case, and the result uses the column's own spelling. Two of the
    // four names produce no column and are dropped without an error. A column of the joined table
    // gets its alias prefix and an "as" name.
    pg.FieldsSelect({"CODCLIENTE", "cli_razaosocialnome", "naoexiste", "ignorada"}, s);
    EXPECT_EQ(s, "v.codcliente, cli.razaosocialnome as cli_razaosocialnome ");

    s.clear();
    // With true the key codvenda is left out of the list; with false, below, it comes first. Both
    // lists must keep the same order as the values written beside them in an INSERT.
    pg.FieldsInsert(true, s);
    EXPECT_EQ(
        s,
        "codcliente, numeronf, situacao, valortotalnf, desconto, entrega, cancelada, dataemissao, datahora, "
        "hora, obs, codvendedor, valorpago, apelido ");
    s.clear();
    pg.FieldsInsert(false, s);
    EXPECT_TRUE(s.starts_with("codvenda, codcliente, numeronf")) << s;

    s.clear();
    // The sale yields no upsert list in PostgreSQL, so the caller gets an empty string and has to
    // cope with that.
    pg.FieldsUpsert(false, s);
    EXPECT_EQ(s, "");
    s.clear();
    pg.FieldsChave(s);
    EXPECT_EQ(s, "v.codvenda ");

    // Lookups use the PostgreSQL names in both dialects.
    TqvRTTI<TItemTeste> my(MY);
    // DESCRICAO is the PostgreSQL name, and the lookup returns the MySQL column "nome". Searching
    // for "nome" itself finds nothing, even though this object works in MySQL.
    ASSERT_NE(my.Propriedade("DESCRICAO"), nullptr);
    EXPECT_EQ(my.GetNomeCampo("DESCRICAO"), "nome");
    EXPECT_EQ(my.Propriedade("nome"), nullptr);
    s.clear();
    // With false, codigo is part of the list too. Each column takes the value that the failed
    // insert tried to store, through VALUES().
    my.FieldsUpsert(false, s);
    EXPECT_EQ(s,
              "codigo = VALUES(codigo), empresa_id = VALUES(empresa_id), nome = VALUES(nome), "
              "preco = VALUES(preco), ativo = VALUES(ativo), codgrupo = VALUES(codgrupo) ");
    EXPECT_TRUE(my.TemEmpresaID());
    // pg still describes the sale, whose column list above has no empresa_id, so this differs from
    // the line before by class as well as by dialect.
    EXPECT_FALSE(pg.TemEmpresaID());

    s.clear();
    // Spelling out the vector type picks the overload that takes names, since another FieldsSelect
    // takes TCampoAgrupado items.
    TqvRTTI<TSemCampo>(PG).FieldsSelect(std::vector<std::string>{"codigointerno", "ignorado_sem_campo"}, s);
    EXPECT_EQ(s, "codigointerno ") << "an alias without Campo is ignored";
}

TEST(Metadados, KeyConditionsAndGroups) {
    TItemTeste item;
    item.Codigo = 15;
    item.Empresa_id = 2;
    std::string s;
    // The key depends on the dialect: in MySQL it is codigo with empresa_id, in PostgreSQL codigo
    // alone. The boolean decides whether the table alias is written before each column.
    TqvRTTI<TItemTeste>(MY).WhereChave(item, true, s);
    EXPECT_EQ(s, "i.codigo = 15 and i.empresa_id = 2 ");
    s.clear();
    TqvRTTI<TItemTeste>(PG).WhereChave(item, false, s);
    EXPECT_EQ(s, "codigo = 15 ");

    TqvRTTI<TVendaTeste> pg(PG);
    s.clear();
    // Each item brings its own comparison, and the joining word applies to the whole group. The
    // parentheses keep an "or" group together when more conditions follow it.
    pg.AddWhere({NovoCampoValor("codvenda", 1, twIgual), NovoCampoValor("numeronf", 2, twMaior)}, tAddOr, s);
    EXPECT_EQ(s, "(v.codvenda = 1 or v.numeronf > 2)");
    s.clear();
    // Neither name gives a column, yet the parentheses are still written. A caller cannot detect
    // "no conditions" by testing for an empty string.
    pg.AddWhere({NovoCampoValor("naoexiste", 1, twIgual), NovoCampoValor("ignorada", 1, twIgual)}, tAddAnd,
                s);
    EXPECT_EQ(s, "()");
    s.clear();
    // The first item gets the table alias by default; the last argument of the second turns it
    // off, which gives "codvenda" without "v.".
    pg.FieldsOrder({TCampoOrder("Numeronf", tcoDecrescente), NovoCampoOrder("codvenda", tcoCrescente, false)},
                   s);
    EXPECT_EQ(s, "v.numeronf desc, codvenda asc ");
    s.clear();
    // TCATNenhum writes the column as it is and TCATSum wraps it in sum(). Both are named after
    // the bare column, so results can be read back by the same name.
    pg.FieldsSelect({TCampoAgrupado("codcliente", TCATNenhum), TCampoAgrupado("valortotalnf", TCATSum)}, s);
    EXPECT_EQ(s, "v.codcliente as codcliente, sum(v.valortotalnf) as valortotalnf ");
}

TEST(Metadados, EntityHelpers) {
    TqvRTTI<TItemTeste> my(MY);
    TItemTeste item;
    EXPECT_EQ(my.GetAutoIncMy(item), 0);
    // Stores a generated key back into the entity, as is needed after an insert that left codigo
    // out.
    my.SetAutoIncMY(42, item);
    EXPECT_EQ(item.Codigo, 42);
    my.SetEmpresaID(7, item);
    EXPECT_EQ(item.Empresa_id, 7);
    item.Preco = 2.5;
    // Values fetched by name come in display form, with a decimal comma: 2.5 gives "2,5". This
    // text must not go into a statement. An unknown name gives an empty text, not an error.
    EXPECT_EQ(my.GetValueFromName(item, "preco"), "2,5");
    EXPECT_EQ(my.GetValueFromName(item, "nada"), "");
    EXPECT_EQ(TqvRTTI<TVendaTeste>(PG).GetAutoIncMy(TVendaTeste()), 0);

    TVendaTeste a, b;
    a.Codvenda = 3;
    a.Obs = "x";
    a.Valorpago = 1.5;
    // The first argument is the source and the second the target. The checks cover an integer, a
    // text and a nullable, since each kind of property has to be copied.
    CopyObject(a, b);
    EXPECT_EQ(b.Codvenda, 3);
    EXPECT_EQ(b.Obs, "x");
    EXPECT_EQ(b.Valorpago.GetValueOrDefault(), 1.5);
}

TEST(SQL, WorkedExampleOfTPrograma) {
    TqvSQL<TPrograma> sql(PG);
    std::string s;
    sql.Select(s);
    // The texts are compared blank for blank: the field list ends with a blank and FROM brings its
    // own, hence the two in a row.
    EXPECT_EQ(s, "SELECT codprogramas, nomeprograma, obs, versao, projeto, url, nomeexe  FROM programas p");
    // Has to be emptied because SelectPaginado appends. Count and Delete below replace the string,
    // so they need no reset.
    s = "";
    // Pages start at 1 and hold 300 rows. For PostgreSQL the arithmetic is left to the server: (2
    // - 1) * 300 skips the 300 rows of page 1.
    sql.SelectPaginado(2, s);
    EXPECT_EQ(
        s,
        " SELECT codprogramas, nomeprograma, obs, versao, projeto, url, nomeexe  FROM programas p ORDER BY "
        "codprogramas    LIMIT 300 OFFSET( 2 - 1) * 300   ");
    sql.Count(s);
    EXPECT_EQ(s, " SELECT count(*) as qtd from programas p");
    sql.Delete("codprogramas", 7, 0, s);
    EXPECT_EQ(s, "DELETE FROM programas WHERE codprogramas = 7");
    // Appending operations keep what was there.
    s = "x";
    sql.UltimoUpdate(s);
    EXPECT_EQ(s, "x SELECT max(updated_at) as updated_at FROM programas p");
    s = "x";
    // The "x" is gone from the result, unlike with UltimoUpdate just above, although both ask for
    // the same maximum.
    sql.MaxUpdate(s);
    EXPECT_EQ(s, " SELECT max(updated_at) as max from programas p");
    TPrograma programa;
    // The key value set here is what MontaTable turns into its WHERE.
    programa.Codprogramas = 7;
    sql.MontaTable(programa, s);
    EXPECT_EQ(s,
              "SELECT codprogramas, nomeprograma, obs, versao, projeto, url, nomeexe  from programas WHERE "
              "codprogramas = 7 ");

    // The other operations replace what they are given; SelectPaginado and UltimoUpdate append.
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> operations = {
        {"Select", [&](std::string& t) { sql.Select(t); }},
        {"Select(aCampos)", [&](std::string& t) { sql.Select({"versao"}, t); }},
        {"SelectItem", [&](std::string& t) { sql.SelectItem(programa, t); }},
        {"SelectAgrupado",
         [&](std::string& t) { sql.SelectAgrupado({TCampoAgrupado("versao", TCATMax)}, t); }},
        {"Count", [&](std::string& t) { sql.Count(t); }},
        {"MaxUpdate", [&](std::string& t) { sql.MaxUpdate(t); }},
        {"MontaTable", [&](std::string& t) { sql.MontaTable(programa, t); }},
        {"MontaVerificaExiste", [&](std::string& t) { sql.MontaVerificaExiste(programa, t); }},
        {"Delete", [&](std::string& t) { sql.Delete("codprogramas", 7, 0, t); }},
    };
    // Runs each operation on an empty string and on one holding "x". Equal results prove that the
    // old content is discarded, without repeating the expected statements.
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        std::string fresh, given = "x";
        operation(fresh);
        operation(given);
        EXPECT_EQ(given, fresh);
    }
    s = "x";
    sql.SelectPaginado(2, s);
    EXPECT_TRUE(s.starts_with("x SELECT codprogramas")) << s;
}

TEST(SQL, StatementsPerDialect) {
    std::string s;
    TqvSQL<TItemTeste> pg(PG), my(MY);
    // In MySQL the offset is worked out before the text is written: page 1 gives 0 and page 3
    // gives (3 - 1) * 300 = 600. The ORDER BY uses both key columns, so rows keep a stable order
    // from page to page.
    my.SelectPaginado(1, s);
    EXPECT_TRUE(s.ends_with("ORDER BY i.codigo, i.empresa_id    LIMIT 300 OFFSET 0   ")) << s;
    s.clear();
    my.SelectPaginado(3, s);
    EXPECT_TRUE(s.ends_with("LIMIT 300 OFFSET 600   ")) << s;
    // The third argument is the empresa_id to restrict to. PostgreSQL ignores it for this class,
    // while MySQL adds it as a second condition.
    pg.Delete("codigo", 9, 5, s);
    EXPECT_EQ(s, "DELETE FROM item WHERE codigo = 9");
    my.Delete("codigo", 9, 5, s);
    EXPECT_EQ(s, "DELETE FROM item_my WHERE codigo = 9 and empresa_id = 5");
    // The condition names the field by its PostgreSQL name, and the statement uses the MySQL
    // column "nome".
    my.Delete({NovoCampoValor("descricao", std::string("a"), twIgual)}, 5, s);
    EXPECT_EQ(s, "DELETE FROM item_my WHERE nome = 'a'  and empresa_id = 5");

    TItemTeste item;
    item.Codigo = 1;
    // Holds a two-byte UTF-8 letter and quotes, so the statements below show that the bytes pass
    // unchanged and that each quote is doubled.
    item.Descricao = "Caf\xC3\xA9 'forte'";
    item.Preco = 4.5;
    s.clear();
    // Unset values differ by dialect: codgrupo 0 becomes null here and 0 in MySQL, and false is
    // written as 'false' here and as 0 in MySQL.
    pg.InsertItem(false, item, s);
    EXPECT_EQ(s,
              "INSERT INTO item (codigo, empresa_id, descricao, preco, ativo, codgrupo )  VALUES (1, 0, "
              "'Caf\xC3\xA9 ''forte''', 4.5, 'false', null )");
    s.clear();
    // Leaves codigo out so that the server can generate it, and adds the update clause for rows
    // that already exist. That clause leaves codigo out as well.
    my.InsertItem(true, item, s);
    EXPECT_EQ(
        s,
        "INSERT INTO item_my (empresa_id, nome, preco, ativo, codgrupo )  VALUES (0, "
        "'Caf\xC3\xA9 ''forte''', 4.5, 0, 0 )  ON DUPLICATE KEY UPDATE  empresa_id = VALUES(empresa_id), "
        "nome = VALUES(nome), preco = VALUES(preco), ativo = VALUES(ativo), codgrupo = VALUES(codgrupo) ");
    // A list keeps the list form even with one item: its value groups end in a blank.
    TItemTeste second;
    second.Codigo = 2;
    const std::string cafe = "'Caf\xC3\xA9 ''forte'''";
    // Each row holds the entities, the PostgreSQL value groups and the MySQL ones. The MySQL
    // groups have no codigo because InsertList is called with true there, so the second item shows
    // up as (0, '', 0, 0, 0 ). The list holds plain pointers, so item and second must outlive the
    // call.
    for (const auto& [lista, pgValues, myValues] :
         {std::tuple{std::vector<const TqvEntidade*>{&item}, "(1, 0, " + cafe + ", 4.5, 'false', null ) ",
                     "(0, " + cafe + ", 4.5, 0, 0 ) "},
          std::tuple{std::vector<const TqvEntidade*>{&item, &second},
                     "(1, 0, " + cafe + ", 4.5, 'false', null ), (2, 0, '', 0, 'false', null ) ",
                     "(0, " + cafe + ", 4.5, 0, 0 ), (0, '', 0, 0, 0 ) "}}) {
        SCOPED_TRACE(lista.size());
        s.clear();
        pg.InsertList(false, lista, s);
        EXPECT_EQ(s, "INSERT INTO item (codigo, empresa_id, descricao, preco, ativo, codgrupo )  VALUES " +
                         pgValues);
        s.clear();
        my.InsertList(true, lista, s);
        EXPECT_EQ(s, "INSERT INTO item_my (empresa_id, nome, preco, ativo, codgrupo )  VALUES " + myValues +
                         "  ON DUPLICATE KEY UPDATE  empresa_id = VALUES(empresa_id), nome = VALUES(nome), "
                         "preco = VALUES(preco), ativo = VALUES(ativo), codgrupo = VALUES(codgrupo) ");
    }
    s.clear();
    // The key goes to the WHERE and not to the SET. empresa_id is among the changed columns
    // because it is not part of the key in PostgreSQL. The clear before the call is needed, as
    // Update appends.
    pg.Update(item, s);
    EXPECT_EQ(
        s,
        "UPDATE item SET empresa_id = 0, descricao = 'Caf\xC3\xA9 ''forte''', preco = 4.5, ativo = 'false', "
        "codgrupo = null  WHERE codigo = 1 ");
    s.clear();
    // Updates by conditions instead of by entity: the first list gives the new values and the
    // second the rows. Columns carry no alias in either part, and 2.0 is written as 2.
    pg.Update({NovoCampoValor("preco", 2.0, twIgual)}, {NovoCampoValor("codigo", 1, twIgual)}, s);
    EXPECT_EQ(s, "UPDATE item SET preco = 2  WHERE codigo = 1 ");

    TqvSQL<TVendaTeste> venda(PG);
    venda.Select(s);
    EXPECT_TRUE(s.ends_with("FROM venda v  left join cliente cli on cli.codcliente = v.codcliente  ")) << s;
    TVendaTeste v;
    v.Codvenda = 15;
    venda.SelectItem(v, s);
    EXPECT_TRUE(s.ends_with("v.codcliente   where v.codvenda = 15  ")) << s;
    // Only columns without an aggregate go into GROUP BY: codcliente does, and numeronf, already
    // inside max(), does not.
    venda.SelectAgrupado({TCampoAgrupado("codcliente", TCATNenhum), TCampoAgrupado("numeronf", TCATMax)}, s);
    EXPECT_EQ(s,
              "SELECT v.codcliente as codcliente, max(v.numeronf) as numeronf  FROM venda v  left join "
              "cliente cli on "
              "cli.codcliente = v.codcliente   GROUP BY v.codcliente ");
    // Reads nothing but the key column, which is enough to learn whether the row exists.
    venda.MontaVerificaExiste(v, s);
    EXPECT_EQ(s, "SELECT v.codvenda  from venda v WHERE v.codvenda = 15 ");

    TqvSQL<TSemCampo> semChave(PG);
    // Without a key there is nothing to filter by, so this statement selects the whole table.
    semChave.SelectItem(TSemCampo(), s);
    EXPECT_EQ(s, "SELECT codigointerno, nomecompleto, etiquetas, numeros, item, itens  FROM semcampo")
        << "no key: no where";
    s.clear();
    semChave.InsertItem(false, TSemCampo(), s);
    EXPECT_EQ(
        s,
        "INSERT INTO semcampo (codigointerno, nomecompleto, etiquetas, numeros, item, itens )  VALUES (0, "
        "'', '', '', '', '' )")
        << "entities and lists have no text: written as empty text";
}

// Items of a sale keyed by sale and product, with a column that only each dialect has.
class TItemVendaTeste : public TqvEntidade {
public:
    int32_t Codvenda = 0;
    int32_t Codproduto = 0;
    double Quantidade = 0;
    int32_t Lote = 0;
    int32_t Serie = 0;

    // The description is built on the first call and kept for the rest of the run, so references
    // into it, like those PropOf returns, stay valid.
    static const TEntityInfo& Info() {
        static const TEntityInfo info = TEntityInfo::Of<TItemVendaTeste>(  //
            "TItemVendaTeste", {Tabela("produtovenda", "produtovenda", "pv")},
            {
                Prop("Codvenda", &TItemVendaTeste::Codvenda, Campo("codvenda", "codvenda", "pv", ""), PKPg(),
                     PKMy()),
                Prop("Codproduto", &TItemVendaTeste::Codproduto, Campo("codproduto", "codproduto", "pv", ""),
                     PKPg(), PKMy()),
                Prop("Quantidade", &TItemVendaTeste::Quantidade, Campo("quantidade", "quantidade", "pv", "")),
                Prop("Lote", &TItemVendaTeste::Lote, Campo("lote", "lote", "pv", ""), IgnoreMy()),
                Prop("Serie", &TItemVendaTeste::Serie, Campo("serie", "serie", "pv", ""), IgnorePg()),
            });
        return info;
    }
    // Gives the same description through the base class, for code that holds only a TqvEntidade.
    const TEntityInfo& EntityInfo() const override { return Info(); }
};

// A key item that names no column of the dialect must stop Update and Delete by conditions: dropped,
// Delete([codvenda = 5, codprodutoo = 7]) would delete every item of sale 5.
TEST(SQL, KeyItemsOfUpdateAndDeleteMustEachNameAColumn) {
    struct TCaso {
        const char* Label;
        bool Pg;
        std::vector<TCampoValor> Chaves;
        std::string Where;  // empty when the statement must not be built
        std::string Erro;   // after "Erro no <operation>() de TItemVendaTeste: "
    };
    // Each row fills either Where or Erro, and the loop branches on Erro being empty. Lote and
    // Serie are tried in both dialects: where the column exists the statement is built, and where
    // it is ignored the error names the dialect.
    const std::vector<TCaso> casos = {
        {.Label = "keys that resolve, PostgreSQL",
         .Pg = PG,
         .Chaves = {NovoCampoValor("codvenda", 5, twIgual), NovoCampoValor("CODPRODUTO", 7, twIgual)},
         .Where = "codvenda = 5 and codproduto = 7 ",
         .Erro = ""},
        {.Label = "keys that resolve, MySQL",
         .Pg = MY,
         .Chaves = {NovoCampoValor("codvenda", 5, twIgual), NovoCampoValor("codproduto", 7, twIgual)},
         .Where = "codvenda = 5 and codproduto = 7 ",
         .Erro = ""},
        {.Label = "a misspelt key, PostgreSQL",
         .Pg = PG,
         .Chaves = {NovoCampoValor("codvenda", 5, twIgual), NovoCampoValor("codprodutoo", 7, twIgual)},
         .Where = "",
         .Erro = "a chave [codprodutoo] não corresponde a nenhum campo"},
        {.Label = "a misspelt key, MySQL",
         .Pg = MY,
         .Chaves = {NovoCampoValor("codvenda", 5, twIgual), NovoCampoValor("codprodutoo", 7, twIgual)},
         .Where = "",
         .Erro = "a chave [codprodutoo] não corresponde a nenhum campo"},
        {.Label = "a column of PostgreSQL only, PostgreSQL",
         .Pg = PG,
         .Chaves = {NovoCampoValor("lote", 1, twIgual)},
         .Where = "lote = 1 ",
         .Erro = ""},
        {.Label = "a column of PostgreSQL only, MySQL",
         .Pg = MY,
         .Chaves = {NovoCampoValor("codvenda", 5, twIgual), NovoCampoValor("lote", 1, twIgual)},
         .Where = "",
         .Erro = "a chave [lote] é ignorada no MySQL"},
        {.Label = "a column of MySQL only, MySQL",
         .Pg = MY,
         .Chaves = {NovoCampoValor("serie", 2, twIgual)},
         .Where = "serie = 2 ",
         .Erro = ""},
        {.Label = "a column of MySQL only, PostgreSQL",
         .Pg = PG,
         .Chaves = {NovoCampoValor("codvenda", 5, twIgual), NovoCampoValor("serie", 2, twIgual)},
         .Where = "",
         .Erro = "a chave [serie] é ignorada no PostgreSQL"},
    };
    // quantidade exists in both dialects, so an error in the loop can only come from the keys.
    const std::vector<TCampoValor> campos = {NovoCampoValor("quantidade", 2.0, twIgual)};
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Label);
        TqvSQL<TItemVendaTeste> sql(c.Pg);
        // Starting with "x" shows three things: Delete replaces the text, Update appends to it,
        // and a refused call leaves it untouched.
        std::string remove = "x", update = "x";
        if (c.Erro.empty()) {
            sql.Delete(c.Chaves, 0, remove);
            EXPECT_EQ(remove, "DELETE FROM produtovenda WHERE " + c.Where);
            sql.Update(campos, c.Chaves, update);
            EXPECT_EQ(update, "xUPDATE produtovenda SET quantidade = 2  WHERE " + c.Where);
            continue;
        }
        // Both lambdas are wrapped in std::function because each lambda has a type of its own, and
        // the two tuples must share one type to stand in the same braced list.
        for (const auto& [operacao, build, text] :
             {std::tuple{"Delete", std::function<void()>([&] { sql.Delete(c.Chaves, 3, remove); }), &remove},
              std::tuple{"Update", std::function<void()>([&] { sql.Update(campos, c.Chaves, update); }),
                         &update}}) {
            SCOPED_TRACE(operacao);
            try {
                build();
                // Records the failure without leaving the test, so the check on the text below and
                // the other cases still run.
                ADD_FAILURE() << "built " << *text;
            } catch (const Exception& e) {
                EXPECT_EQ(e.what(), std::string("Erro no ") + operacao + "() de TItemVendaTeste: " + c.Erro);
            }
            EXPECT_EQ(*text, "x") << "nothing is written when the key does not resolve";
        }
    }

    // Conditions of selects stay lenient: an item that names no column is left out.
    std::string where;
    // lote does not exist in MySQL, so it disappears and only the condition on codvenda is left.
    // That is acceptable for a select, which then just returns more rows.
    TqvRTTI<TItemVendaTeste>(MY).AddWhere(
        {NovoCampoValor("codvenda", 5, twIgual), NovoCampoValor("lote", 1, twIgual)}, tAddAnd, where);
    EXPECT_EQ(where, "(pv.codvenda = 5)");
}

TEST(CampoValor, ConditionTexts) {
    const TEntityInfo& info = TVendaTeste::Info();
    const TPropertyInfo& situacao = PropOf(info, "Situacao");
    const TPropertyInfo& obs = PropOf(info, "Obs");
    const TPropertyInfo& codcliente = PropOf(info, "Codcliente");
    const TPropertyInfo& numeronf = PropOf(info, "Numeronf");
    const TPropertyInfo& desconto = PropOf(info, "Desconto");
    const TPropertyInfo& dataemissao = PropOf(info, "Dataemissao");
    const TPropertyInfo& cancelada = PropOf(info, "Cancelada");
    // The item is mapped in MySQL too: its description column is "nome" there.
    const TPropertyInfo& nome = PropOf(TItemTeste::Info(), "Descricao");
    const TPropertyInfo& codgrupo = PropOf(TItemTeste::Info(), "Codgrupo");
    const TPropertyInfo& ativo = PropOf(TItemTeste::Info(), "Ativo");
    // The column and its formatting come from Prop, not from the name inside the value: the first
    // row is called "CodVenda" but is written as v.numeronf. Prop is a reference, so each row
    // points into a class description.
    struct {
        const char* Label;
        TCampoValor Value;
        const TPropertyInfo& Prop;
        bool Pg, Alias;
        const char* Expected;
    } const cases[] = {
        {.Label = "integer with alias",
         .Value = NovoCampoValor("CodVenda", 15, twIgual),
         .Prop = numeronf,
         .Pg = PG,
         .Alias = true,
         .Expected = "v.numeronf = 15"},
        {.Label = "integer without alias",
         .Value = NovoCampoValor("CodVenda", 15, twIgual),
         .Prop = numeronf,
         .Pg = PG,
         .Alias = false,
         .Expected = "numeronf = 15"},
        {.Label = "FK zero in PostgreSQL",
         .Value = NovoCampoValor("codcliente", 0, twIgual),
         .Prop = codcliente,
         .Pg = PG,
         .Alias = true,
         .Expected = "v.codcliente = null"},
        {.Label = "FK zero in MySQL",
         .Value = NovoCampoValor("codgrupo", 0, twIgual),
         .Prop = codgrupo,
         .Pg = MY,
         .Alias = false,
         .Expected = "codgrupo = 0"},
        {.Label = "like all",
         .Value = NovoCampoValor("obs", "abc", twLikeAll),
         .Prop = obs,
         .Pg = PG,
         .Alias = true,
         .Expected = "v.obs ilike '%abc%'"},
        {.Label = "like all with quote",
         .Value = NovoCampoValor("obs", "o'k", twLikeAll),
         .Prop = obs,
         .Pg = PG,
         .Alias = true,
         .Expected = "v.obs ilike '%o''k%'"},
        {.Label = "like all MySQL",
         .Value = NovoCampoValor("descricao", "o'k", twLikeAll),
         .Prop = nome,
         .Pg = MY,
         .Alias = true,
         .Expected = "i.nome like '%o''k%'"},
        {.Label = "like end",
         .Value = NovoCampoValor("obs", "ab", twLikeEnd),
         .Prop = obs,
         .Pg = PG,
         .Alias = false,
         .Expected = "obs ilike 'ab%'"},
        {.Label = "like without accents",
         .Value = NovoCampoValor("obs", "jose", twLikeSemAcento),
         .Prop = obs,
         .Pg = PG,
         .Alias = true,
         .Expected = " remove_acento(v.obs) ilike remove_acento('jose') "},
        {.Label = "like all without accents",
         .Value = NovoCampoValor("obs", "jo", twLikeAllSemAcento),
         .Prop = obs,
         .Pg = PG,
         .Alias = true,
         .Expected = " remove_acento(v.obs) ilike remove_acento('%jo%')"},
        {.Label = "only numbers",
         .Value = NovoCampoValor("obs", "123", twLikeAllOnlyNumber),
         .Prop = obs,
         .Pg = PG,
         .Alias = true,
         .Expected = "regexp_replace(v.obs, '[^0-9]*', '','g') ilike '%123%'"},
        {.Label = "only numbers at the start, MySQL",
         .Value = NovoCampoValor("descricao", "123", twLikeEndOnlyNumber),
         .Prop = nome,
         .Pg = MY,
         .Alias = false,
         .Expected = "regexp_replace(nome, '[^0-9]+', '') like '123%'"},
        {.Label = "less or equal",
         .Value = NovoCampoValor("numeronf", 7, twMenorIgual),
         .Prop = numeronf,
         .Pg = PG,
         .Alias = true,
         .Expected = "v.numeronf <= 7"},
        {.Label = "less or equal, MySQL",
         .Value = NovoCampoValor("codgrupo", 7, twMenorIgual),
         .Prop = codgrupo,
         .Pg = MY,
         .Alias = false,
         .Expected = "codgrupo <= 7"},
        {.Label = "like without accents, MySQL",
         .Value = NovoCampoValor("descricao", "jose", twLikeSemAcento),
         .Prop = nome,
         .Pg = MY,
         .Alias = false,
         .Expected = "nome like 'jose'"},
        {.Label = "like all without accents, MySQL",
         .Value = NovoCampoValor("descricao", "jo", twLikeAllSemAcento),
         .Prop = nome,
         .Pg = MY,
         .Alias = false,
         .Expected = "nome like '%jo%'"},
        {.Label = "only numbers, MySQL",
         .Value = NovoCampoValor("descricao", "123", twLikeAllOnlyNumber),
         .Prop = nome,
         .Pg = MY,
         .Alias = false,
         .Expected = "regexp_replace(nome, '[^0-9]+', '') like '%123%'"},
        {.Label = "only numbers at the start",
         .Value = NovoCampoValor("obs", "123", twLikeEndOnlyNumber),
         .Prop = obs,
         .Pg = PG,
         .Alias = false,
         .Expected = "regexp_replace(obs, '[^0-9]*', '','g') ilike '123%'"},
        {.Label = "like end, MySQL",
         .Value = NovoCampoValor("descricao", "o'k", twLikeEnd),
         .Prop = nome,
         .Pg = MY,
         .Alias = false,
         .Expected = "nome like 'o''k%'"},
        {.Label = "in integers",
         .Value = NovoCampoValor("numeronf", std::vector<int32_t>{1, 2, 3}, twIn),
         .Prop = numeronf,
         .Pg = PG,
         .Alias = false,
         .Expected = "numeronf in (1, 2, 3)"},
        {.Label = "in texts",
         .Value = NovoCampoValor("obs", std::vector<std::string>{"a", "b"}, twIn),
         .Prop = obs,
         .Pg = PG,
         .Alias = false,
         .Expected = "obs in ('a', 'b')"},
        {.Label = "not in, empty",
         .Value = NovoCampoValor("obs", std::vector<std::string>{}, twNotIn),
         .Prop = obs,
         .Pg = PG,
         .Alias = false,
         .Expected = "obs not in ()"},
        {.Label = "is null",
         .Value = NovoCampoValorNulo("obs"),
         .Prop = obs,
         .Pg = PG,
         .Alias = true,
         .Expected = "v.obs is null"},
        {.Label = "is not null",
         .Value = NovoCampoValorNaoNulo("descricao"),
         .Prop = nome,
         .Pg = MY,
         .Alias = false,
         .Expected = "nome is not null"},
        {.Label = "zero date",
         .Value = NovoCampoValor("dataemissao", TDate(), twIgual),
         .Prop = dataemissao,
         .Pg = PG,
         .Alias = false,
         .Expected = "dataemissao = null"},
        {.Label = "date",
         .Value = NovoCampoValor("dataemissao", EncodeDate(2024, 3, 1), twMaiorIgual),
         .Prop = dataemissao,
         .Pg = PG,
         .Alias = false,
         .Expected = "dataemissao >= '2024-03-01'"},
        {.Label = "date-time",
         .Value = NovoCampoValor("dataemissao", EncodeDateTime(2024, 3, 1, 8, 5, 9, 999), twMenor),
         .Prop = dataemissao,
         .Pg = PG,
         .Alias = false,
         .Expected = "dataemissao < '2024-03-01 08:05:09'"},
        {.Label = "boolean false null",
         .Value = NovoCampoValor("cancelada", false, twIgual),
         .Prop = cancelada,
         .Pg = PG,
         .Alias = false,
         .Expected = "cancelada = null"},
        {.Label = "boolean MySQL",
         .Value = NovoCampoValor("ativo", true, twDiferente),
         .Prop = ativo,
         .Pg = MY,
         .Alias = false,
         .Expected = "ativo <> 1"},
        {.Label = "double zero null",
         .Value = NovoCampoValor("desconto", 0.0, twIgual),
         .Prop = desconto,
         .Pg = PG,
         .Alias = false,
         .Expected = "desconto = null"},
        {.Label = "double general",
         .Value = NovoCampoValor("desconto", 1.23456789, twIgual),
         .Prop = desconto,
         .Pg = PG,
         .Alias = false,
         .Expected = "desconto = 1.23456789"},
        {.Label = "text cut to its size",
         .Value = NovoCampoValor("situacao", "Transmitida agora", twIgual),
         .Prop = situacao,
         .Pg = PG,
         .Alias = false,
         .Expected = "situacao = 'Transmitid'"},
        {.Label = "empty text VazioNull",
         .Value = NovoCampoValor("situacao", "", twIgual),
         .Prop = situacao,
         .Pg = PG,
         .Alias = false,
         .Expected = "situacao = null"},
        {.Label = "text with a quote",
         .Value = NovoCampoValor("obs", "D'Avila", twIgual),
         .Prop = obs,
         .Pg = PG,
         .Alias = false,
         .Expected = "obs = 'D''Avila'"},
        {.Label = "MySQL backslash",
         .Value = NovoCampoValor("descricao", "a\\b", twIgual),
         .Prop = nome,
         .Pg = MY,
         .Alias = false,
         .Expected = "nome = 'a\\\\b'"},
        {.Label = "PostgreSQL backslash",
         .Value = NovoCampoValor("obs", "a\\b", twIgual),
         .Prop = obs,
         .Pg = PG,
         .Alias = false,
         .Expected = "obs = 'a\\b'"},
    };
    // Escaping and pattern marks are separate steps: "o'k" becomes '%o''k%', with the quote
    // doubled and the percent signs outside the text. A backslash is doubled for MySQL only.
    // Fractions of a second are cut, not rounded, so 08:05:09.999 stays 08:05:09. A text longer
    // than its field is cut too: "Transmitida agora" becomes the ten characters "Transmitid".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(c.Value.GetWhere(c.Pg, c.Prop, c.Alias), c.Expected);
    }
    // The name is turned to lower case when the value is built, which is why callers can pass any
    // case.
    EXPECT_EQ(NovoCampoValor("CodVenda", 15, twIgual).Nome, "codvenda");
    // The same name and value rules serve the SET part of an update, where the operator is a plain
    // equals sign.
    EXPECT_EQ(NovoCampoValor("obs", "x", twIgual).GetSetValues(PG, obs, false), "obs = 'x'");
}

TEST(ValorPropriedade, SqlAndDisplayTexts) {
    const TEntityInfo& info = TVendaTeste::Info();
    TVendaTeste v;
    v.Situacao = "it's";
    v.Valortotalnf = 2.5;
    // Has more decimals than are kept: written from an entity it becomes 1.2346, while the same
    // number in a condition, in the test above, keeps all of its digits.
    v.Desconto = 1.23456789;
    // The 900 milliseconds must be dropped. Rounding them would move the moment to 1 February.
    v.Datahora = EncodeDateTime(2024, 1, 31, 23, 59, 59, 900);
    // An entity's plain zero date is written as the real date 1899-12-30. The same zero date in a
    // condition on this property becomes null, as the test above shows.
    v.Dataemissao = TDate();
    v.Obs = "";
    // Here the property is given by its C++ name and looked up in the loop, and Mode chooses
    // between text for a statement and text for a person. Display text is neither quoted nor
    // escaped and uses a decimal comma and day-first dates, so it must stay out of statements.
    struct {
        const char* Label;
        const char* Prop;
        bool Pg;
        TModoValor Mode;
        const char* Expected;
    } const cases[] = {
        {.Label = "text with apostrophe, SQL",
         .Prop = "Situacao",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "'it''s'"},
        {.Label = "text with apostrophe, display",
         .Prop = "Situacao",
         .Pg = PG,
         .Mode = TModoValor::Display,
         .Expected = "it's"},
        {.Label = "empty text without VazioNull",
         .Prop = "Obs",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "''"},
        {.Label = "precision 2, SQL",
         .Prop = "Valortotalnf",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "2.50"},
        {.Label = "precision 2, display",
         .Prop = "Valortotalnf",
         .Pg = PG,
         .Mode = TModoValor::Display,
         .Expected = "2,50"},
        {.Label = "rounded to 4 decimals first",
         .Prop = "Desconto",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "1.2346"},
        {.Label = "date-time drops fractions",
         .Prop = "Datahora",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "'2024-01-31 23:59:59'"},
        {.Label = "date-time display",
         .Prop = "Datahora",
         .Pg = PG,
         .Mode = TModoValor::Display,
         .Expected = "31/01/2024 23:59:59"},
        {.Label = "plain zero date is 1899-12-30",
         .Prop = "Dataemissao",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "'1899-12-30'"},
        {.Label = "FK zero, PostgreSQL",
         .Prop = "Codcliente",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "null"},
        {.Label = "FK zero, MySQL without FKMy",
         .Prop = "Codcliente",
         .Pg = MY,
         .Mode = TModoValor::SQL,
         .Expected = "0"},
        {.Label = "boolean false, MySQL",
         .Prop = "Entrega",
         .Pg = MY,
         .Mode = TModoValor::SQL,
         .Expected = "0"},
        {.Label = "boolean false, PostgreSQL",
         .Prop = "Entrega",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "'false'"},
        {.Label = "boolean false with BooleanFalseNull",
         .Prop = "Cancelada",
         .Pg = MY,
         .Mode = TModoValor::SQL,
         .Expected = "null"},
        {.Label = "boolean display",
         .Prop = "Entrega",
         .Pg = PG,
         .Mode = TModoValor::Display,
         .Expected = "N\xC3\xA3o"},
        {.Label = "absent nullable",
         .Prop = "Codvendedor",
         .Pg = PG,
         .Mode = TModoValor::SQL,
         .Expected = "null"},
        {.Label = "absent nullable, display",
         .Prop = "Apelido",
         .Pg = PG,
         .Mode = TModoValor::Display,
         .Expected = "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ValorTexto(PropOf(info, c.Prop), v, c.Pg ? TDialect::PostgreSQL : TDialect::MySQL, c.Mode),
                  c.Expected);
    }

    // These properties write their empty or zero value as null in PostgreSQL. Codvendedor and
    // Valorpago now hold a present zero, not an absent value, and still come out as null.
    v.Situacao = "";
    v.Desconto = 0;
    v.Codvendedor = 0;
    v.Valorpago = 0.0;
    v.Datahora = TDateTime();
    for (const char* name : {"Situacao", "Desconto", "Codvendedor", "Valorpago", "Datahora"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ValorTexto(PropOf(info, name), v, TDialect::PostgreSQL, TModoValor::SQL), "null");
    }
}

TEST(ValorPropriedade, LooseValuesAndDateText) {
    const TEntityInfo& info = TVendaTeste::Info();
    TVendaTeste v;
    // Starts with a value other than 0, so the check can tell "left alone" from "set to 0".
    v.Numeronf = 5;
    DefineValorSolto(PropOf(info, "Numeronf"), v, TValue(std::string()));
    EXPECT_EQ(v.Numeronf, 5) << "empty text leaves an integer alone";
    v.Valortotalnf = 3;
    DefineValorSolto(PropOf(info, "Valortotalnf"), v, TValue(std::string()));
    EXPECT_EQ(v.Valortotalnf, 0) << "empty text sets a floating value to 0";
    try {
        DefineValorSolto(PropOf(info, "Entrega"), v, TValue("talvez"));
        FAIL();
    } catch (const Exception& e) {
        // Only the start is compared: the line naming the property is fixed here, and the reason
        // after the line break is left open.
        EXPECT_TRUE(std::string(e.what()).starts_with("Erro no SetValue() da propriedade [Entrega]\r\n"))
            << e.what();
    }

    struct {
        const char* Text;
        TDateTime Expected;
    } const dates[] = {
        {.Text = "31/12/2023 08:15:00", .Expected = EncodeDateTime(2023, 12, 31, 8, 15, 0)},
        {.Text = "2023-12-31", .Expected = EncodeDate(2023, 12, 31)},
        {.Text = "2023-12-31 08:15:30", .Expected = EncodeDateTime(2023, 12, 31, 8, 15, 30)},
        {.Text = "31/12/2023", .Expected = EncodeDate(2023, 12, 31)},
        {.Text = "08:15:00", .Expected = TDateTime()},
        {.Text = "2023-02-30", .Expected = TDateTime()},
        {.Text = "", .Expected = TDateTime()},
    };
    // Day-first and year-first texts are both understood, with or without a time. A time alone, an
    // impossible day such as 30 February and an empty text give the zero date-time instead of
    // raising, so a caller has to test for zero to notice them.
    for (const auto& d : dates) {
        SCOPED_TRACE(d.Text);
        EXPECT_EQ(ParseDataTexto(d.Text), d.Expected);
    }
}

TEST(Entidade, JsonForm) {
    TPrograma p;
    p.Codprogramas = 1;
    p.Nomeprograma = "Monitor \"A\"";
    p.Versao = 27;
    // Mapped classes use their lower-case column names as JSON names, and the members follow the
    // order of the description. Quotes inside a text are escaped.
    EXPECT_EQ(p.ToJSON(),
              "{\"codprogramas\":1,\"nomeprograma\":\"Monitor "
              "\\\"A\\\"\",\"obs\":\"\",\"versao\":27,\"projeto\":\"\","
              "\"url\":\"\",\"nomeexe\":\"\"}");

    TPrograma q;
    // Reading is lenient: names match in any case, the text "28" converts to a number, an unknown
    // member is skipped and a null is accepted. What follows shows the limits: the top level must
    // be an object, and "x" is not a number.
    q.Parse("{\"CODPROGRAMAS\":9,\"versao\":\"28\",\"desconhecido\":1,\"url\":null}");
    EXPECT_EQ(q.Codprogramas, 9);
    EXPECT_EQ(q.Versao, 28);
    EXPECT_THROW(q.Parse("[1]"), Exception);
    EXPECT_THROW(q.Parse("{\"versao\":\"x\"}"), Exception);

    TVendaTeste v;
    v.Valortotalnf = 80;
    // The sum is stored as 0.30000000000000004, but the JSON must show 0.3.
    v.Desconto = 0.1 + 0.2;
    v.Dataemissao = EncodeDate(2024, 3, 1);
    v.Hora = EncodeTime(12, 0, 0);
    v.Valorpago = 1.5;
    const std::string json = v.ToJSON();
    // Looks for single members instead of the whole text. An unset date-time is written as the
    // quoted text "null", whereas an absent nullable is a bare null, and a time carries the zero
    // date 1899-12-30 in front.
    for (const char* part : {"\"valortotalnf\":80,", "\"desconto\":0.3,", "\"dataemissao\":\"2024-03-01\"",
                             "\"datahora\":\"null\"", "\"hora\":\"1899-12-30 12:00:00\"",
                             "\"codvendedor\":null", "\"valorpago\":1.5", "\"cli_razaosocialnome\":\"\""}) {
        SCOPED_TRACE(part);
        EXPECT_NE(json.find(part), std::string::npos) << json;
    }
    TVendaTeste back;
    back.Parse(json);
    // Comparing the texts covers each written member at once, including that the quoted "null" is
    // read back as an unset date-time.
    EXPECT_EQ(back.ToJSON(), json);
    EXPECT_FALSE(back.Codvendedor.HasValue());

    // Fields of this class have no Campo, so the JSON uses the C++ names with their capitals.
    TSemCampo s;
    s.CodigoInterno = 3;
    s.Etiquetas = {"a", "b"};
    s.Numeros = {1, 2};
    s.Itens = {std::make_shared<TItemTeste>(), std::make_shared<TItemTeste>()};
    EXPECT_EQ(
        s.ToJSON(),
        "{\"CodigoInterno\":3,\"NomeCompleto\":\"\",\"Etiquetas\":[\"a\", \"b\"],\"Numeros\":[1, "
        "2],\"Item\":null,"
        "\"Itens\":[{\"codigo\":0,\"empresa_id\":0,\"descricao\":\"\",\"preco\":0,\"ativo\":false,"
        "\"codgrupo\":0}, "
        "{\"codigo\":0,\"empresa_id\":0,\"descricao\":\"\",\"preco\":0,\"ativo\":false,\"codgrupo\":0}]}");
    TSemCampo t;
    t.Parse(s.ToJSON());
    // Parse creates the list's items itself, one entity for each JSON object.
    EXPECT_EQ(t.Itens.size(), 2u);
    EXPECT_EQ(t.ToJSON(), s.ToJSON());
}

// A member that cannot be set raises with the property's name, whatever its kind.
TEST(Entidade, ParseNamesThePropertyThatCannotBeSet) {
    // Each row breaks one kind of property: a number, an element inside a list, a list given as a
    // single value, an entity and an entity inside a list. In the last row the error is nested:
    // the outer property's line comes first, then the inner one's, then the reason.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {.json = "{\"CodigoInterno\":\"x\"}",
         .message =
             "Erro no SetValue() da propriedade [CodigoInterno]\r\nCould not convert \"x\" to an integer"},
        {.json = "{\"Numeros\":[1, \"x\"]}",
         .message = "Erro no SetValue() da propriedade [Numeros]\r\nCould not convert \"x\" to an integer"},
        {.json = "{\"Numeros\":5}",
         .message = "Erro no SetValue() da propriedade [Numeros]\r\nCould not convert 5 to a list"},
        {.json = "{\"Etiquetas\":\"abc\"}",
         .message = "Erro no SetValue() da propriedade [Etiquetas]\r\nCould not convert \"abc\" to a list"},
        {.json = "{\"Item\":\"x\"}",
         .message = "Erro no SetValue() da propriedade [Item]\r\nCould not convert \"x\" to an object"},
        {.json = "{\"Itens\":[{}, 3]}",
         .message = "Erro no SetValue() da propriedade [Itens]\r\nCould not convert 3 to an object"},
        {.json = "{\"Item\":{\"codigo\":\"x\"}}",
         .message = "Erro no SetValue() da propriedade [Item]\r\n"
                    "Erro no SetValue() da propriedade [Codigo]\r\n"
                    "Could not convert \"x\" to an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A new entity for each row keeps values set before one failure from reaching the next
        // row.
        TSemCampo s;
        try {
            s.Parse(c.json);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // null empties entities and lists, as ToJSON writes an absent entity.
    TSemCampo s;
    // Filled first, so that the nulls in the next call have something to remove. An empty object
    // is enough to create an entity.
    s.Parse("{\"Numeros\":[1],\"Item\":{},\"Itens\":[{}]}");
    s.Parse("{\"Numeros\":null,\"Item\":null,\"Itens\":null}");
    EXPECT_TRUE(s.Numeros.empty());
    EXPECT_EQ(s.Item, nullptr);
    EXPECT_TRUE(s.Itens.empty());
}

// NaN and infinities are no number for the servers nor for JSON: they are written as no value.
TEST(ValorPropriedade, NonFiniteDoublesAreWrittenAsNull) {
    // Covers both ways of storing a double, since Taxa is a plain member and Valorpago a nullable
    // one.
    const TPropertyInfo& taxa = PropOf(TValoresTeste::Info(), "Taxa");
    const TPropertyInfo& valorpago = PropOf(TVendaTeste::Info(), "Valorpago");
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(value);
        TValoresTeste v;
        v.Taxa = value;
        TVendaTeste venda;
        venda.Valorpago = value;
        for (const TDialect dialect : {TDialect::PostgreSQL, TDialect::MySQL}) {
            EXPECT_EQ(ValorTexto(taxa, v, dialect, TModoValor::SQL), "null");
            EXPECT_EQ(ValorTexto(valorpago, venda, dialect, TModoValor::SQL), "null");
        }
        // Conditions build their text by another route than entities do, so they are checked as
        // well.
        EXPECT_EQ(NovoCampoValor("taxa", value, twIgual).GetWhere(MY, taxa, false), "taxa = null");
        const std::string json = v.ToJSON();
        // The comma in the searched text ends the member, so a longer value that merely begins
        // with null would not match.
        EXPECT_NE(json.find("\"taxa\":null,"), std::string::npos) << json;
        EXPECT_NE(venda.ToJSON().find("\"valorpago\":null,"), std::string::npos);
        TValoresTeste back;
        // Set to 5 beforehand, so the 0 afterwards proves that the null was read and applied and
        // not just skipped.
        back.Taxa = 5;
        back.Parse(json);
        EXPECT_EQ(back.Taxa, 0);
    }
}

// Bytes go into statements as hex, which no quote, backslash or zero byte can break.
TEST(ValorPropriedade, BytesAreWrittenAsHexLiterals) {
    const TPropertyInfo& dados = PropOf(TValoresTeste::Info(), "Dados");
    TValoresTeste v;
    // The length is given because the text starts with a zero byte: without it std::string would
    // stop there and be empty. The four bytes are 00, 27, 5c and ff in hex, the digits expected
    // below.
    v.Dados.Data = std::string("\0'\\\xff", 4);
    EXPECT_EQ(ValorTexto(dados, v, TDialect::PostgreSQL, TModoValor::SQL), "'\\x00275cff'");
    EXPECT_EQ(ValorTexto(dados, v, TDialect::MySQL, TModoValor::SQL), "X'00275cff'");
    // No bytes still give an empty literal in each dialect, not null.
    v.Dados.Data.clear();
    EXPECT_EQ(ValorTexto(dados, v, TDialect::PostgreSQL, TModoValor::SQL), "'\\x'");
    EXPECT_EQ(ValorTexto(dados, v, TDialect::MySQL, TModoValor::SQL), "X''");
}

// The JSON form of 64-bit, currency, blob, bytes and nullable values, and its reading.
TEST(Entidade, JsonOfTheOtherValueKinds) {
    const std::string bytes("\0'\\\xff\x80", 5);
    TValoresTeste v;
    v.Codigo = 1;
    // 2^53 + 1 is the first whole number that a double cannot hold. Passing through one would turn
    // 9007199254740993 into 9007199254740992.
    v.Grande = (int64_t{1} << 53) + 1;
    // -12345678 units of 0.0001 are -1234.5678, and the JSON must show them exactly, without going
    // through a rounded form.
    v.Saldo = Currency::FromScaled(-12345678);
    v.Taxa = 0.1;
    // Takes Base64 and keeps the decoded bytes: FBase64Bytes reads "blob" further down, while the
    // JSON shows it encoded again.
    v.Anexo.ToStringBytes(EncodeBase64("blob"));
    v.Dados.Data = bytes;
    v.Vencimento = EncodeDate(2024, 2, 29);
    v.Horario = EncodeTime(23, 59, 58);
    v.Conferido = false;
    // Five units are 0.0005, which must be written in full and not in exponent form.
    v.Troco = Currency::FromScaled(5);
    const std::string json = v.ToJSON();
    EXPECT_EQ(json,
              "{\"codigo\":1,\"grande\":9007199254740993,\"saldo\":-1234.5678,\"taxa\":0.1,"
              "\"documento\":\"\",\"anexo\":\"YmxvYg==\",\"dados\":\"" +
                  EncodeBase64(bytes) +
                  "\",\"vencimento\":\"2024-02-29\",\"horario\":\"1899-12-30 23:59:58\","
                  "\"momento\":null,\"conferido\":false,\"lote\":null,\"troco\":0.0005,\"codgrupo\":0,"
                  "\"ativo\":false}");
    TValoresTeste back;
    back.Parse(json);
    // Equal texts show that nothing is lost in a round trip. The checks after it compare the
    // values themselves, in case writing hides a difference.
    EXPECT_EQ(back.ToJSON(), json);
    EXPECT_EQ(back.Grande, v.Grande);
    EXPECT_EQ(back.Dados, v.Dados);
    EXPECT_EQ(back.Anexo.FBase64Bytes, "blob");
    EXPECT_EQ(back.Horario.GetValueOrDefault(), v.Horario.GetValueOrDefault());

    // Bytes and blobs take Base64 text only; anything else raises with the property's name and
    // leaves the value as it was.
    const struct {
        const char* Json;
        const char* Message;
    } bad[] = {
        {.Json = "{\"dados\":\"not base64!\"}",
         .Message =
             "Erro no SetValue() da propriedade [Dados]\r\nThe text is not Base64: cannot set the bytes"},
        {.Json = "{\"anexo\":\"not base64!\"}",
         .Message =
             "Erro no SetValue() da propriedade [Anexo]\r\nThe text is not Base64: cannot set the bytes of a "
             "blob"},
    };
    // Keeps using the entity filled by the successful Parse above, so there are known bytes to
    // find unchanged after each failure.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Json);
        try {
            back.Parse(c.Json);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // Both messages begin with the property's C++ name, though the JSON member is in lower
            // case.
            EXPECT_STREQ(e.what(), c.Message);
        }
        EXPECT_EQ(back.Dados, v.Dados);
        EXPECT_EQ(back.Anexo.FBase64Bytes, "blob");
    }
}

TEST(Entidade, CompressedTextAndFiles) {
    TPrograma p;
    p.Codprogramas = 4;
    p.Obs = "a\xC3\xA7\xC3\xA3o";
    TPrograma q;
    q.ParseGzip(p.ToGzip());
    EXPECT_EQ(q.Obs, p.Obs);
    TPrograma r;
    r.ParseGzip(p.ToJSON());  // not compressed: read as JSON
    EXPECT_EQ(r.Codprogramas, 4);
    // Blank input counts as nothing to read: it neither raises nor resets the entity, so the 4
    // from the call before stays.
    r.ParseGzip("   ");
    EXPECT_EQ(r.Codprogramas, 4);

    const std::string folder = ::testing::TempDir();
    // A clock set by hand makes the file name predictable. The name goes down to the minute, and
    // the 59 seconds are dropped, not rounded up to 14:06.
    TManualClock clock(EncodeDateTime(2025, 2, 3, 14, 5, 59));
    const std::string name = p.SaveToFile("cliente", clock, folder);
    EXPECT_EQ(name, "cliente_03_02_2025-14_05.json");
    const std::string bytes = test::ReadFile(folder + "/" + name);
    // In Windows-1252 each of the two accented letters is one byte, E7 and E3, where the UTF-8
    // text in memory uses two.
    EXPECT_NE(bytes.find("\"obs\":\"a\xE7\xE3o\""), std::string::npos) << "Windows-1252 bytes";
    EXPECT_TRUE(bytes.ends_with("}\r\n"));
    TPrograma loaded;
    loaded.LoadFromFile(folder + "/" + name);
    // Compared with the UTF-8 text in memory, so loading has to convert the file's bytes back.
    EXPECT_EQ(loaded.Obs, p.Obs);

    // A UTF-8 file with its byte-order mark is read as UTF-8.
    const std::string utf8 = folder + "/bom.json";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written and closed before it is loaded. The three leading bytes are the mark that switches
    // reading to UTF-8.
    std::ofstream(utf8, std::ios::binary) << "\xEF\xBB\xBF{\"obs\":\"a\xC3\xA7\xC3\xA3o\"}";
    TPrograma fromBom;
    fromBom.LoadFromFile(utf8);
    EXPECT_EQ(fromBom.Obs, p.Obs);
    // A file that does not exist raises, unlike blank content, which ParseGzip accepts.
    EXPECT_THROW(fromBom.LoadFromFile(folder + "/nao-existe.json"), Exception);
}

}  // namespace
}  // namespace quelvo::orm
