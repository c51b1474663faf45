// The suite's entity records against the real PostgreSQL with the suite's tables: every record's
// select runs and fills it, a sale goes out and back unchanged, and an item takes a product's tax
// data with the IBPT estimate read from the database.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestDatabase.h"
#include "common/uDMUteis.h"
#include "entities/DTO.Cliente.h"
#include "entities/DTO.Configuracao.h"
#include "entities/DTO.Emitente.h"
#include "entities/DTO.EmitenteDFe.h"
#include "entities/DTO.ProdutoVenda.h"
#include "entities/DTO.VTribProdutoPdv.h"
#include "entities/DTO.Venda.h"
#include "orm/qvDAO.h"
#include "platform/db/Query.h"

namespace quelvo {
namespace {

using orm::TqvDAO;
using orm::twIgual;

// The tests share one database and change it, so their order matters. The first test reads item 1
// with the amounts loaded below; later tests overwrite that item and therefore set the values they
// rely on themselves.
class EntidadesDb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "entidades");
        db::TConnection setup(Db->Params());
        setup.Connect();
        // The rows are entered with fixed keys so that the tests can name them. Issuer 2 has no
        // tax regime and product 2 no IBPT rate, for the cases where a join or lookup finds
        // nothing. As sale 1 does not draw its key from the sequence, the final setval moves the
        // sequence past it; the next sale gets 2 instead of a duplicate 1.
        setup.ExecuteDirect(
            "insert into cidade (codcidade, nomecidade, uf, codigomunicipio, regiao)"
            " values (1, 'Campinas', 'SP', 3509502, 'Sudeste');"
            "insert into regimetributario (codregimetributario, descricao, crt) values (1, 'Simples "
            "Nacional', 1);"
            "insert into emitente (codemitente, razaosocial, nomefantasia, cnpjcpf, cep, codcidade,"
            " codregimetributario, app_pix, app_receber)"
            " values (1, 'Mercado Enxuto Ltda', 'Enxuto', '12.345.678/0001-90', '13010-000', 1, 1, true, "
            "true),"
            "        (2, 'Sem Regime', 'Sem', '1', '13010-001', 1, null, false, false);"
            "insert into contador (nome, cnpj, cpf, baixarxml) values ('Contábil', '98765432000100', '', "
            "'S');"
            "insert into configuracao (reduziricmsbasepiscofins, contingenciaforcada, taxaentrega)"
            " values (true, true, 7.5);"
            "insert into cfop (codcfop, codigo, nomecfop) values (1, 5102, 'Venda de mercadoria');"
            "insert into modeloserie (codmodeloserie, modelo, serie) values (1, '65', '1');"
            "insert into rota (codrota, nomerota) values (1, 'Centro');"
            "insert into cliente (codcliente, razaosocialnome, cnpjcpf, email, telefone, codcidade, codrota,"
            " acrescimoindividual) values (1, 'Padaria D''Ávila', '123.456.789-09', 'p@x.com', '1930000000',"
            " 1, 1, 2.5);"
            "insert into produto (codproduto, descricao, unidademedida, unidademedidatrib, ncm, ncmcorreto, "
            "cest,"
            " cti, cstcsosn, aliquotaicms, codcfopsaida, precorevista)"
            " values (1, 'Arroz 5kg', 'UN', 'KG', '10063021', '10063021', '1700100', '0', '102', 18, 1, "
            "27.9),"
            "        (2, 'Sabão', 'UN', 'UN', '34011190', '34011190', '', '0', '500', 0, 1, 0);"
            "insert into ibpt (ncm, aliqnacional) values ('10063021', 10.5);"
            "insert into venda (codvenda, codcliente, codmodeloserie, codcfop, numeronf, dataemisao, "
            "horaemissao,"
            " valortotalproduto, descontoacrescimoproduto, valortotalnf, descontoitens, dfe_status, nome)"
            " values (1, 1, 1, 1, 321, '2026-12-10', '10:15:00', 100.10, -5.05, 95.05, 1.25, 'Transmitida',"
            " 'Consumidor');"
            "insert into produtovenda (sequencia, codproduto, codvenda, codcfop, quantidade, valorunitario,"
            " valortotal, descontoitem, statusatualizado, quantidadebaixar, scanntech_unitario_anterior, "
            "imei)"
            " values (1, 1, 1, 1, 2.5, 27.9000, 69.75, 1.25, null, null, null, null),"
            "        (2, 2, 1, 1, 1, 30.35, 30.35, 0, true, 1.5, 30.35, '3569');"
            "select setval('venda_codvenda_seq', 1)");
    }
    static void TearDownTestSuite() { Db.reset(); }

    void SetUp() override {
        Conn = std::make_unique<db::TConnection>(Db->Params());
        Conn->Connect();
    }

    // Returns the first column of the first row, read straight from the table rather than through
    // the entity classes. Null becomes a visible mark, so a test can tell it from an empty string.
    // The statement must return a row.
    std::string Text(const std::string& sql) {
        db::TQuery q(*Conn);
        q.SetSQL(sql);
        q.Open();
        return q.Fields()[0].IsNull() ? "<null>" : q.Fields()[0].AsString();
    }

    static std::unique_ptr<test::TTestDatabase> Db;
    std::unique_ptr<db::TConnection> Conn;
};

std::unique_ptr<test::TTestDatabase> EntidadesDb::Db;

TEST_F(EntidadesDb, SaleAndItemsLoadWithTheirJoins) {
    auto vendas = TqvDAO<TVenda>::New(*Conn);
    auto& lidas = vendas->AddWhere("codvenda", 1, twIgual).Find().Itens();
    ASSERT_EQ(lidas.size(), 1u);
    const TVenda& v = *lidas.front();
    EXPECT_EQ(v.Numeronf, 321);
    // Amounts are compared exactly, without a tolerance: the value read from the database must be
    // the same double as the literal.
    EXPECT_EQ(v.Valortotalproduto, 100.10);
    EXPECT_EQ(v.DescontoAcrescimoProduto, -5.05);
    EXPECT_EQ(v.Valortotalnf, 95.05);
    EXPECT_EQ(v.Horaemissao, "10:15:00");
    EXPECT_EQ(v.Dfe_Status, "Transmitida");
    // From here on the fields come from the joined tables: the operation's name, the document
    // model and series, and the customer's data.
    EXPECT_EQ(v.NomeCfop, "Venda de mercadoria");
    EXPECT_EQ(v.Modelo, "65");
    EXPECT_EQ(v.serie, "1");
    EXPECT_EQ(v.Cli_RazaoSocialNome, "Padaria D'Ávila");
    EXPECT_EQ(v.Cli_CnpjCpf, "123.456.789-09");
    EXPECT_EQ(v.Cli_Email, "p@x.com");
    EXPECT_EQ(v.Cli_Telefone, "1930000000");
    EXPECT_FALSE(v.NumeroNfModelo0.HasValue());
    // The sale's own discount is stored as -5.05 and the item discounts as 1.25. The total counts
    // both as positive amounts: 5.05 + 1.25 = 6.30.
    EXPECT_DOUBLE_EQ(v.DescontoTotal(), 6.30);

    auto itens = TqvDAO<TProdutoVenda>::New(*Conn);
    auto& lidos = itens->AddWhere("codvenda", 1, twIgual).Order("sequencia").Find().Itens();
    ASSERT_EQ(lidos.size(), 2u);
    const TProdutoVenda& vivo = *lidos[0];
    EXPECT_EQ(vivo.Descricao, "Arroz 5kg");
    EXPECT_EQ(vivo.CFOP, 5102);
    EXPECT_EQ(vivo.UnidadeMedidaTrib, "KG");
    EXPECT_EQ(vivo.PrecoRevista, 27.9);
    EXPECT_EQ(vivo.Quantidade, 2.5);
    EXPECT_EQ(vivo.Valortotal, 69.75);
    // A null column reaches the record in two ways. Plain fields take a default, here false and 0,
    // while optional ones report that they have no value. The ones checked here are null in the
    // first item and filled in the second.
    EXPECT_FALSE(vivo.StatusAtualizado) << "NULL reads as false";
    EXPECT_FALSE(vivo.Scanntech_Unitario_Anterior.HasValue());
    EXPECT_FALSE(vivo.Imei.HasValue());
    EXPECT_EQ(vivo.QuantidadeBaixar, 0);
    // The unit price is the one before the item discount: (69.75 + 1.25) / 2.5 = 28.4, compared
    // with 27.90 in the price column.
    EXPECT_DOUBLE_EQ(vivo.UnitarioNFE(), 28.4);
    const TProdutoVenda& trocado = *lidos[1];
    EXPECT_TRUE(trocado.StatusAtualizado);
    EXPECT_EQ(trocado.Scanntech_Unitario_Anterior.GetValueOrDefault(), 30.35);
    EXPECT_EQ(trocado.Imei.GetValueOrDefault(), "3569");
    EXPECT_EQ(trocado.QuantidadeBaixar, 1.5);
}

TEST_F(EntidadesDb, CustomerIssuerConfigurationAndTaxViewLoad) {
    auto clientes = TqvDAO<TCliente>::New(*Conn);
    auto cliente = clientes->AddWhere("codcliente", 1, twIgual).Find().First();
    EXPECT_EQ(cliente->Codcliente, 1);
    EXPECT_EQ(cliente->Razaosocialnome, "Padaria D'Ávila");
    // City, state, municipality code and region come from cidade and the route name from rota, so
    // these checks cover the customer's joins.
    EXPECT_EQ(cliente->Nomecidade, "Campinas");
    EXPECT_EQ(cliente->Uf, "SP");
    EXPECT_EQ(cliente->CodigoMunicipio, 3509502);
    EXPECT_EQ(cliente->Regiao, "Sudeste");
    EXPECT_EQ(cliente->NomeRota, "Centro");
    EXPECT_EQ(cliente->Acrescimoindividual, 2.5);

    auto emitentes = TqvDAO<TEmitente>::New(*Conn);
    auto& todos = emitentes->Order("codemitente").Find().Itens();
    // Both issuers must appear here, including the one without a tax regime. The query further
    // down returns just one.
    ASSERT_EQ(todos.size(), 2u);
    EXPECT_EQ(todos[0]->Cnpjcpf, "12.345.678/0001-90");
    EXPECT_EQ(todos[0]->NomeCidade, "Campinas");
    EXPECT_EQ(todos[0]->UF, "SP");
    EXPECT_EQ(todos[0]->CodigoMunicipio, 3509502);
    EXPECT_EQ(todos[0]->CEP, "13010-000");
    EXPECT_TRUE(todos[0]->App_pix);
    EXPECT_TRUE(todos[0]->App_Receber);
    EXPECT_FALSE(todos[0]->UsaIdNuvem()) << "the cloud flags are not PostgreSQL columns";

    // Only the issuer with a tax regime has a row in vcrtemitente; the inner join drops the other.
    auto dfe = TqvDAO<TEmitenteDFe>::New(*Conn);
    auto& comCrt = dfe->Find().Itens();
    ASSERT_EQ(comCrt.size(), 1u);
    EXPECT_EQ(comCrt[0]->Crt, 1);
    EXPECT_EQ(comCrt[0]->Razaosocial, "Mercado Enxuto Ltda");
    EXPECT_EQ(comCrt[0]->Nomecidade, "Campinas");
    EXPECT_EQ(comCrt[0]->Uf, "SP");
    // These two are computed from loaded fields: the state's full name from SP, and the document
    // number reduced to its digits.
    EXPECT_EQ(comCrt[0]->UF_Extenso(), "São Paulo");
    EXPECT_EQ(comCrt[0]->CnpjCpf_OnlyNumber(), "12345678000190");
    EXPECT_EQ(comCrt[0]->Contador_Cnpj, "98765432000100");
    EXPECT_EQ(comCrt[0]->Contador_BaixarXml, "S");

    auto configuracoes = TqvDAO<TConfiguracao>::New(*Conn);
    auto config = configuracoes->Find(1).First();
    EXPECT_TRUE(config->ReduzirIcmsBasePisCofins);
    EXPECT_TRUE(config->ContingenciaForcada);
    EXPECT_EQ(config->Taxaentrega, 7.5);
    // The loaded row gives no value for this column, so the 2 is a default and not something this
    // test stored.
    EXPECT_EQ(config->Rel_DanfCasasDecimais, 2);

    auto trib = TqvDAO<TVTribProdutoPdv>::New(*Conn);
    auto arroz = trib->AddWhere("codproduto", 1, twIgual).Find().First();
    EXPECT_EQ(arroz->Cstcsosn, "102");
    EXPECT_EQ(arroz->Aliquotaicms, 18);
    EXPECT_EQ(arroz->Codcfopsaida, 1);
    EXPECT_EQ(arroz->Ncm, "10063021");
    EXPECT_EQ(arroz->Cest, "1700100");
    EXPECT_EQ(arroz->UnidadeMedida, "UN");
    // The product has no such setting. The view takes it from the configuration row, where it was
    // loaded as true.
    EXPECT_TRUE(arroz->ContingenciaForcada);
}

// Texts go into the generated statements as literals: an apostrophe and a backslash must arrive
// as typed, and amounts must be stored to the cent.
TEST_F(EntidadesDb, SaleRoundTripKeepsTextsAndAmounts) {
    const std::string nome = "Loja D'Avila \\ filial";
    // The text holds what could break a generated statement: quotes, backslashes, a comment marker
    // and a quote followed by a semicolon. If the quotes were not doubled, the literal would end
    // early and the rest be read as SQL.
    const std::string obs = "Entregar na rua 'B', portão \\2\\ -- não tocar';";
    TVenda v;
    v.Codcliente = 1;
    v.Codmodeloserie = 1;
    v.Codcfop = 1;
    v.Numeronf = 900;
    v.Dataemisao = EncodeDate(2026, 12, 11);
    v.Horaemissao = "18:45:10";
    // An empty text in this field is expected to be stored as null, which is checked below.
    v.Situacao = "";
    v.Valortotalproduto = 250.35;
    v.Valorfrete = 10.10;
    v.DescontoAcrescimoProduto = -0.45;
    // Works out the invoice total from the parts set so far: 250.35 + 10.10 - 0.45 = 260.00. The
    // item discounts of 1.15 are not included in that figure.
    v.AjustaValorTotal();
    v.DescontoItens = 1.15;
    v.Nome = nome;
    v.Informacaocomplementaradicional = obs;
    v.JustificativaCancelamento = nome;
    v.Entrega_Obs = obs;
    v.Entrega = true;
    v.Dfe_Status = "Cancelada";

    auto vendas = TqvDAO<TVenda>::New(*Conn);
    // The record has no key yet, so this inserts it. The call also changes the record: it receives
    // its new key and the names from the joined tables. The same call further down gets a record
    // that has a key, and updates.
    vendas->InsertOrUpdate(v, 0);
    ASSERT_GT(v.Codvenda, 1) << "key from the sequence";
    EXPECT_EQ(v.NomeCfop, "Venda de mercadoria") << "joined columns reloaded";
    const std::string onde = " from venda where codvenda = " + std::to_string(v.Codvenda);
    EXPECT_EQ(Text("select nome" + onde), nome);
    EXPECT_EQ(Text("select informacaocomplementaradicional" + onde), obs);
    EXPECT_EQ(Text("select justificativacancelamento" + onde), nome);
    EXPECT_EQ(Text("select entrega_obs" + onde), obs);
    // The cast makes the server write the amount with the decimals of its column, so the check is
    // for 260.00 to the cent. Read as a number, it would come back as 260.
    EXPECT_EQ(Text("select valortotalnf::text" + onde), "260.00");
    EXPECT_EQ(Text("select valortotalproduto::text" + onde), "250.35");
    EXPECT_EQ(Text("select descontoacrescimoproduto::text" + onde), "-0.45");
    EXPECT_EQ(Text("select descontoitens::text" + onde), "1.15");
    EXPECT_EQ(Text("select dataemisao::text" + onde), "2026-12-11");
    EXPECT_EQ(Text("select situacao" + onde), "<null>") << "VazioNull";
    EXPECT_EQ(Text("select numeronfmodelo0" + onde), "<null>");
    EXPECT_EQ(Text("select entrega::text" + onde), "true");

    // Read back whole, changed and written again: the same row.
    auto lida = vendas->AddWhere("codvenda", v.Codvenda, twIgual).Find().First();
    EXPECT_EQ(lida->Nome, nome);
    EXPECT_EQ(lida->Informacaocomplementaradicional, obs);
    EXPECT_EQ(lida->Entrega_Obs, obs);
    EXPECT_EQ(lida->Valortotalnf, 260.00);
    EXPECT_EQ(lida->Dataemisao, v.Dataemisao);
    // Adding 0.07 of insurance and recalculating must give 260.07. The total is built again from
    // its parts, so the freight and discount read back have to be intact.
    lida->Valorseguro = 0.07;
    lida->AjustaValorTotal();
    lida->NumeroNfModelo0 = 55;
    vendas->InsertOrUpdate(*lida, 0);
    // One row with this number shows that the second write updated the sale rather than adding
    // another.
    EXPECT_EQ(Text("select count(*)::text from venda where numeronf = 900"), "1");
    EXPECT_EQ(Text("select valortotalnf::text" + onde), "260.07");
    EXPECT_EQ(Text("select numeronfmodelo0::text" + onde), "55");
    EXPECT_EQ(Text("select nome" + onde), nome);
}

// The tax data of the product goes into the item, the ICMS and the IBPT estimate ABNT-rounded
// (2.205 goes to the even 2.20), and the item's columns are written back one by one.
TEST_F(EntidadesDb, SetTributacaoTakesTheProductsTaxData) {
    // The item asks this object for the IBPT rate, so it uses the same connection as the DAO
    // objects.
    TDMUteis dmUteis(*Conn);
    auto trib = TqvDAO<TVTribProdutoPdv>::New(*Conn);
    auto arroz = trib->AddWhere("codproduto", 1, twIgual).Find().First();
    auto sabao = trib->AddWhere("codproduto", 2, twIgual).Find().First();

    // The expected amounts are kept as text, to be compared with what the server prints. The
    // product pointer does not own its record; arroz and sabao must live as long as the cases.
    struct Caso {
        const TVTribProdutoPdv* trib;
        double total;
        const char *base, *icms, *ibpt, *cst;
    };
    const Caso casos[] = {
        {.trib = arroz.get(),
         .total = 12.25,
         .base = "12.25",
         .icms = "2.20",
         .ibpt = "1.29",
         .cst = "102"},  // 18% of 12.25 = 2.205; 10.5% = 1.28625
        {.trib = arroz.get(),
         .total = 33.33,
         .base = "33.33",
         .icms = "6.00",
         .ibpt = "3.50",
         .cst = "102"},  // 5.9994; 3.49965
        {.trib = sabao.get(),
         .total = 30.35,
         .base = "0.00",
         .icms = "0.00",
         .ibpt = "0.00",
         .cst = "500"},  // no ICMS rate, no IBPT row
    };
    auto itens = TqvDAO<TProdutoVenda>::New(*Conn);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.total);
        // The item is loaded again for each case, so a later round starts from the row written by
        // the one before.
        auto item = itens->AddWhere("sequencia", 1, twIgual).Find().First();
        // The total has to be set before SetTributacao, which works out the tax base and the taxes
        // from it.
        item->Valortotal = c.total;
        // Deliberately wrong values: for the product without an ICMS rate, base and tax must be
        // set to 0. If SetTributacao left them alone, the 99 would reach the table and the check
        // would fail.
        item->Baseicms = 99;
        item->Valoricms = 99;
        item->SetTributacao(*c.trib, dmUteis);
        EXPECT_EQ(item->Cst, c.cst);
        EXPECT_EQ(item->Codcfop, c.trib->Codcfopsaida);
        EXPECT_EQ(item->NcmVenda, c.trib->Ncm);
        EXPECT_EQ(item->CestVenda, c.trib->Cest);
        // This form of Update writes the listed columns. A field that SetTributacao changes must
        // be named here, or its new value would not reach the table.
        itens->Update({"valortotal", "cst", "aliquotaicms", "baseicms", "valoricms", "codcfop", "ncmvenda",
                       "cti", "cestvenda", "valorimpostoibpt"},
                      *item);
        const std::string onde = " from produtovenda where sequencia = 1";
        EXPECT_EQ(Text("select baseicms::text" + onde), c.base);
        EXPECT_EQ(Text("select valoricms::text" + onde), c.icms);
        EXPECT_EQ(Text("select valorimpostoibpt::text" + onde), c.ibpt);
        EXPECT_EQ(Text("select cst" + onde), c.cst);
        EXPECT_EQ(Text("select ncmvenda" + onde), c.trib->Ncm);
        EXPECT_EQ(Text("select cestvenda" + onde), c.trib->Cest);
    }
}

// An item written back whole keeps NULL where the suite reads NULL as "not set": above all
// statusatualizado, which every query of a sale's items asks to be NULL.
TEST_F(EntidadesDb, ItemWrittenWholeKeepsItsNullMarkers) {
    // The record holds false and 0 where the row has null, so a plain write of the whole record
    // would turn those nulls into values. The item would then no longer be found by queries that
    // ask for a null statusatualizado.
    auto itens = TqvDAO<TProdutoVenda>::New(*Conn);
    auto item = itens->AddWhere("sequencia", 1, twIgual).Find().First();
    // Both amounts are assigned here because the previous test left another total in this row.
    item->Descontoitem = 1.35;
    item->Valortotal = 68.40;
    itens->Update(*item);
    const std::string onde = " from produtovenda where sequencia = 1";
    EXPECT_EQ(Text("select statusatualizado::text" + onde), "<null>");
    EXPECT_EQ(Text("select voltouestoque::text" + onde), "<null>");
    // The record reads this null as 0, and it must go back as null, not as 0.
    EXPECT_EQ(Text("select quantidadebaixar::text" + onde), "<null>");
    EXPECT_EQ(Text("select descontoitem::text" + onde), "1.35");
    EXPECT_EQ(Text("select valortotal::text" + onde), "68.40");
    // Quantities keep four decimals, unlike the amounts with two, so writing the whole record must
    // not round them to cents.
    EXPECT_EQ(Text("select quantidade::text" + onde), "2.5000");
    // The sale has two items, and the second was loaded with the flag set to true. The count of 1
    // is therefore the item just written, still found by its null.
    EXPECT_EQ(Text("select count(*)::text from produtovenda where codvenda = 1 and statusatualizado is null"),
              "1");
}

}  // namespace
}  // namespace quelvo
