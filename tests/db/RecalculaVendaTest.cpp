// The sale recalculation against the real PostgreSQL with the suite's tables: the proration's
// worked examples, the freight check, the tax statements by regime, the all-or-nothing
// transaction and the small readers it relies on. Amounts are compared as the server prints them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "platform/db/Query.h"
#include "regras/Controller.Cliente.h"
#include "regras/Controller.Emitente.h"
#include "regras/Controller.EmitenteDFe.h"
#include "regras/Controller.ProdutoVenda.h"
#include "regras/Controller.Venda.h"

namespace quelvo {
namespace {

// Punctuated exactly as in the issuer row of kLojaBase and in the row that the "no issuer" case
// puts back. The three literals have to change together, because CnpjCpfEmitente is expected to
// return this text with its dots, slash and dash.
constexpr const char* kCnpjEmitente = "11.222.333/0001-81";

// An issuer of regime 1, a city, the configuration, three products (one with a reduced ICMS base,
// one fuel) and the fiscal printer's rates that give their CFOPs.
constexpr const char* kLojaBase = R"SQL(
truncate venda, produtovenda, cliente, emitente, regimetributario, configuracao, produto, aliquotaecf,
         cidade, modeloserie, cfop restart identity;
insert into cidade (codcidade, nomecidade, uf, codigomunicipio) values (1, 'Campinas', 'SP', 3509502);
insert into regimetributario (codregimetributario, descricao, crt) values (1, 'Regime da loja', 1);
insert into emitente (codemitente, razaosocial, cnpjcpf, codcidade, codregimetributario)
    values (1, 'Mercado Enxuto Ltda', '11.222.333/0001-81', 1, 1);
insert into configuracao (reduziricmsbasepiscofins, pis, cofins) values (false, 0.65, 3.0);
insert into cfop (codcfop, codigo, nomecfop) values (1, 5102, 'Venda');
insert into modeloserie (codmodeloserie, modelo, serie) values (1, '65', '1');
insert into aliquotaecf (cti, aliquota, descricao, codcfopsaida) values ('T', 18, 'T18', 5102), ('F', 0, 'F', 5656);
insert into produto (codproduto, descricao, unidademedida, ncm, cti, cst, csosn, aliquotaicms, reducaoicms,
                     adremicms, cstpis, cstcofins)
    values (1, 'Arroz 5kg', 'UN', '10063021', 'T', '000', '102', 18, 0, 0, '01', '01'),
           (2, 'Feijão 1kg', 'UN', '07133319', 'T', '020', '102', 18, 10, 0, '01', '01'),
           (3, 'Óleo diesel', 'LT', '27101921', 'F', '002', '500', 0, 0, 1.1, '04', '04');
)SQL";

// One TTestDatabase object serves the whole suite, while the connection and the base rows are
// renewed before each test. A test may therefore delete the issuer, change the regime or use any
// codvenda without affecting the next one, but it can't count on rows that another test inserted.
class RecalculaVenda : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "recalcula");
    }
    // Releases the database here, after the last test's fixture and its Conn are gone, instead of
    // leaving it to static destruction after main.
    static void TearDownTestSuite() { Db.reset(); }

    void SetUp() override {
        Conn = std::make_unique<db::TConnection>(Db->Params());
        Conn->Connect();
        // The script runs as one batch. PostgreSQL refuses to truncate a table that a foreign key
        // of an unlisted table refers to, so a new table pointing at one of these has to join the
        // truncate list too. "restart identity" also sets the sequences back, so generated keys
        // don't depend on the tests that ran before.
        Conn->ExecuteDirect(kLojaBase);
    }

    void Executa(const std::string& sql) { Conn->ExecuteDirect(sql); }

    // Reads only the first column of the first row. The markers for a missing row and for NULL
    // keep both apart from an empty string, so a failed comparison shows which of them happened.
    std::string Texto(const std::string& sql) {
        db::TQuery q(*Conn);
        q.SetSQL(sql);
        q.Open();
        if (q.RecordCount() == 0) return "<no row>";
        return q.Fields()[0].IsNull() ? "<null>" : q.Fields()[0].AsString();
    }

    // A sale of model 65 with the given amounts, and its items by (product, valortotal).
    void InsereVenda(int codvenda, const std::string& colunas, const std::string& valores) {
        // Both strings are pasted into the SQL as they are: they must list the same columns in the
        // same order, and text values bring their own quotes. The two fixed 1s are the keys of the
        // modeloserie and cfop rows in kLojaBase.
        Executa("insert into venda (codvenda, codmodeloserie, codcfop, " + colunas + ") values (" +
                std::to_string(codvenda) + ", 1, 1, " + valores + ")");
    }
    // The extra column and value strings must begin with a comma, since they follow valortotal
    // directly. Each item starts with quantity 1 and codcfop 1; that 1 is what the regime test
    // still finds when no ICMS statement has replaced it with 5102 or 5656.
    void InsereItem(int codvenda, int codproduto, const std::string& valortotal,
                    const std::string& extras = {}, const std::string& valoresExtras = {}) {
        Executa("insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valortotal" + extras +
                ") values (" + std::to_string(codvenda) + ", " + std::to_string(codproduto) + ", 1, 1, " +
                valortotal + valoresExtras + ")");
    }

    // Every column of the sale's rows and of its items, as the server prints them.
    std::string Retrato(int codvenda) {
        // Casting the whole row to text takes in columns that the tests don't name, so a change in
        // one of them is noticed as well. A sale without items makes the second aggregate NULL,
        // and with it the whole concatenation, which Texto then returns as "<null>".
        const std::string k = std::to_string(codvenda);
        return Texto(
            "select (select string_agg(v::text, '') from venda v where codvenda = " + k +
            ") || ' / ' || (select string_agg(pv::text, ' ; ' order by sequencia) from produtovenda pv "
            "where codvenda = " +
            k + ")");
    }

    // Per item, in sequencia order: the column list joined with '|'.
    std::string Itens(int codvenda, const std::string& colunas) {
        // concat_ws leaves out a NULL together with its separator, so an item that prints fewer
        // fields than were asked for has a NULL among them. Because of the aggregate there is
        // always one result row: a sale without items gives "<null>", while Venda gives "<no row>"
        // for a sale that doesn't exist.
        return Texto(
            "select string_agg(concat_ws('|', " + colunas +
            "), ' ; ' order by sequencia) from produtovenda where codvenda = " + std::to_string(codvenda));
    }
    std::string Venda(int codvenda, const std::string& colunas) {
        return Texto("select concat_ws('|', " + colunas +
                     ") from venda where codvenda = " + std::to_string(codvenda));
    }

    static std::unique_ptr<test::TTestDatabase> Db;
    std::unique_ptr<db::TConnection> Conn;
};

// The static member is only declared inside the class; without this definition the test program
// would not link.
std::unique_ptr<test::TTestDatabase> RecalculaVenda::Db;

struct TExemplo {
    const char* Nome;
    // The first amount is the base the shares are divided by, as stored before the recalculation.
    // In "zero base clears only" it is 0 while the item is worth 10.00: nothing is shared out, yet
    // valortotalproduto is afterwards rewritten as 10.00 from the items.
    const char* Venda;               // valortotalproduto, descontoacrescimoproduto, valorfrete, valorseguro
    std::vector<const char*> Itens;  // valortotal of each item (product 1)
    // Inserted after the others with statusatualizado true, so its shares come last in Esperado.
    // It gets no share and isn't counted in the total: with items of 10.00 and 20.00 and a
    // replaced one of 5.00, valortotalproduto stays 30.00.
    const char* Trocado;             // an item replaced earlier, carrying stale shares, or nullptr
    const char* Esperado;            // desconto|acrescimo|valorfrete|valorseguro of each item
    const char* EsperadoVenda;       // valortotalproduto|descontoacrescimoproduto|valortotalnf
};

TEST_F(RecalculaVenda, ProratesTheSaleLevelAmountsOverTheActiveItems) {
    // Each share is amount * valortotal / base, rounded to cents, and the first of the largest
    // items absorbs the difference. A discount of 1.00 over three items of 10.00 gives 0.33 each,
    // 0.99 in all, so the first gets 0.34. A discount of 2.00 gives 0.67 each, 2.01 in all, so the
    // first falls to 0.66.
    const TExemplo exemplos[] = {
        {.Nome = "discount 60/40",
         .Venda = "100.00, -10.00, 0, 0",
         .Itens = {"60.00", "40.00"},
         .Trocado = nullptr,
         .Esperado = "6.00|0.00|0.00|0.00 ; 4.00|0.00|0.00|0.00",
         .EsperadoVenda = "100.00|-10.00|92.00"},
        {.Nome = "remainder to the first largest",
         .Venda = "30.00, -1.00, 0, 0",
         .Itens = {"10.00", "10.00", "10.00"},
         .Trocado = nullptr,
         .Esperado = "0.34|0.00|0.00|0.00 ; 0.33|0.00|0.00|0.00 ; 0.33|0.00|0.00|0.00",
         .EsperadoVenda = "30.00|-1.00|31.00"},
        {.Nome = "exact shares 10/20",
         .Venda = "30.00, -1.00, 0, 0",
         .Itens = {"10.00", "20.00"},
         .Trocado = nullptr,
         .Esperado = "0.33|0.00|0.00|0.00 ; 0.67|0.00|0.00|0.00",
         .EsperadoVenda = "30.00|-1.00|31.00"},
        {.Nome = "negative remainder",
         .Venda = "30.00, -2.00, 0, 0",
         .Itens = {"10.00", "10.00", "10.00"},
         .Trocado = nullptr,
         .Esperado = "0.66|0.00|0.00|0.00 ; 0.67|0.00|0.00|0.00 ; 0.67|0.00|0.00|0.00",
         .EsperadoVenda = "30.00|-2.00|30.00"},
        {.Nome = "surcharge",
         .Venda = "30.00, 3.00, 0, 0",
         .Itens = {"10.00", "20.00"},
         .Trocado = nullptr,
         .Esperado = "0.00|1.00|0.00|0.00 ; 0.00|2.00|0.00|0.00",
         .EsperadoVenda = "30.00|3.00|35.00"},
        {.Nome = "freight and insurance",
         .Venda = "30.00, 0, 3.00, 1.50",
         .Itens = {"10.00", "20.00"},
         .Trocado = nullptr,
         .Esperado = "0.00|0.00|1.00|0.50 ; 0.00|0.00|2.00|1.00",
         .EsperadoVenda = "30.00|0.00|36.50"},
        // The shares reach the amount at the second item; the third keeps 0 although its own share
        // would round to 0.01.
        {.Nome = "early stop",
         .Venda = "1.50, -0.02, 0, 0",
         .Itens = {"0.50", "0.50", "0.50"},
         .Trocado = nullptr,
         .Esperado = "0.01|0.00|0.00|0.00 ; 0.01|0.00|0.00|0.00 ; 0.00|0.00|0.00|0.00",
         .EsperadoVenda = "1.50|-0.02|3.48"},
        {.Nome = "zero base clears only",
         .Venda = "0, -1.00, 2.00, 0",
         .Itens = {"10.00"},
         .Trocado = nullptr,
         .Esperado = "0.00|0.00|0.00|0.00",
         .EsperadoVenda = "10.00|-1.00|13.00"},
        {.Nome = "stale shares cleared, replaced item too",
         .Venda = "30.00, 0, 0, 0",
         .Itens = {"10.00", "20.00"},
         .Trocado = "5.00",
         .Esperado = "0.00|0.00|0.00|0.00 ; 0.00|0.00|0.00|0.00 ; 0.00|0.00|0.00|0.00",
         .EsperadoVenda = "30.00|0.00|32.00"},
    };
    int codvenda = 100;
    for (const TExemplo& e : exemplos) {
        SCOPED_TRACE(e.Nome);
        ++codvenda;
        // The fixed valorst of 1.50 and valoripi of 0.50 add 2.00 to every expected valortotalnf:
        // 100.00 - 10.00 + 2.00 = 92.00 in the first example. They are not prorated, so they
        // appear only in the sale's total.
        InsereVenda(codvenda,
                    "valortotalproduto, descontoacrescimoproduto, valorfrete, valorseguro, valorst, valoripi",
                    std::string(e.Venda) + ", 1.50, 0.50");
        const std::string antigas = ", desconto, acrescimo, valorfrete, valorseguro";
        // The 9s stand for shares left by an earlier calculation. A share column that the
        // recalculation neither clears nor overwrites would show up as 9.00.
        for (const char* valortotal : e.Itens) InsereItem(codvenda, 1, valortotal, antigas, ", 9, 9, 9, 9");
        if (e.Trocado)
            InsereItem(codvenda, 1, e.Trocado, antigas + ", statusatualizado", ", 9, 9, 9, 9, true");

        // With false the customer isn't checked. These sales have no customer at all, and the
        // freight example still keeps its 3.00 as freight.
        TControllerVenda(*Conn).RecalculaVenda(codvenda, false);

        EXPECT_EQ(Itens(codvenda, "desconto, acrescimo, valorfrete, valorseguro"), e.Esperado);
        EXPECT_EQ(Venda(codvenda, "valortotalproduto, descontoacrescimoproduto, valortotalnf"),
                  e.EsperadoVenda);
    }
}

TEST_F(RecalculaVenda, FreightTheCustomerCannotReceiveBecomesSurcharge) {
    struct TCaso {
        const char* Nome;
        const char* Cnpjcpf;
        const char* Cep;
        bool FreteMovido;
    };
    // The first two cases show that the customer's document is compared with the issuer's without
    // regard to punctuation. The third has a valid document of its own, so the short CEP is the
    // only thing that moves the freight.
    const TCaso casos[] = {
        {.Nome = "the issuer's document as written",
         .Cnpjcpf = kCnpjEmitente,
         .Cep = "13010-000",
         .FreteMovido = true},
        {.Nome = "the issuer's document bare",
         .Cnpjcpf = "11222333000181",
         .Cep = "13010-000",
         .FreteMovido = true},
        {.Nome = "a CEP of seven digits",
         .Cnpjcpf = "45.723.174/0001-10",
         .Cep = "1301000",
         .FreteMovido = true},
        {.Nome = "a complete recipient",
         .Cnpjcpf = "45.723.174/0001-10",
         .Cep = "13010-000",
         .FreteMovido = false},
    };
    int codvenda = 200;
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        ++codvenda;
        Executa(
            "insert into cliente (codcliente, razaosocialnome, cnpjcpf, cep, logradouro, numero, bairro, "
            "codcidade) values (" +
            std::to_string(codvenda) + ", 'Cliente', '" + c.Cnpjcpf + "', '" + c.Cep +
            "', 'Rua A', '10', 'Centro', 1)");
        InsereVenda(codvenda, "codcliente, valortotalproduto, descontoacrescimoproduto, valorfrete",
                    std::to_string(codvenda) + ", 30.00, -3.00, 15.00");
        InsereItem(codvenda, 1, "10.00");
        InsereItem(codvenda, 1, "20.00");

        // The freight has to be moved before the proration, since the items are expected to share
        // the new 12.00 and not the old -3.00 and 15.00. valortotalnf can't tell the two outcomes
        // apart: 30.00 + 12.00 and 30.00 - 3.00 + 15.00 are both 42.00.
        TControllerVenda(*Conn).RecalculaVenda(codvenda, true);

        if (c.FreteMovido) {
            // -3.00 + 15.00: a surcharge of 12.00 spread over the items, no freight left anywhere.
            EXPECT_EQ(Venda(codvenda, "descontoacrescimoproduto, valorfrete, valortotalnf"),
                      "12.00|0.00|42.00");
            EXPECT_EQ(Itens(codvenda, "desconto, acrescimo, valorfrete"), "0.00|4.00|0.00 ; 0.00|8.00|0.00");
        } else {
            EXPECT_EQ(Venda(codvenda, "descontoacrescimoproduto, valorfrete, valortotalnf"),
                      "-3.00|15.00|42.00");
            EXPECT_EQ(Itens(codvenda, "desconto, acrescimo, valorfrete"), "1.00|0.00|5.00 ; 2.00|0.00|10.00");
        }
    }
}

TEST_F(RecalculaVenda, CustomerValidityForAFiscalDocument) {
    struct TCaso {
        const char* Nome;
        const char* Valores;  // razaosocialnome, cnpjcpf, cep, logradouro, numero, bairro, codcidade
        bool ComEndereco;
        bool SemEndereco;
    };
    // Each failing row has one defect, so its result can be put down to that field. Spaces, an
    // empty string and NULL all count as missing. For the CPF, the first ten digits 5299822472
    // give a weighted sum of 347, which leaves 6 modulo 11, so the last digit must be 11 - 6 = 5
    // and the number ending in 24 fails.
    const TCaso casos[] = {
        {.Nome = "complete, CPF",
         .Valores = "'Ana', '529.982.247-25', '13010-000', 'Rua A', '1', 'Centro', 1",
         .ComEndereco = true,
         .SemEndereco = true},
        {.Nome = "no street",
         .Valores = "'Ana', '52998224725', '13010000', '  ', '1', 'Centro', 1",
         .ComEndereco = false,
         .SemEndereco = true},
        {.Nome = "no number",
         .Valores = "'Ana', '52998224725', '13010000', 'Rua A', '', 'Centro', 1",
         .ComEndereco = false,
         .SemEndereco = true},
        {.Nome = "no district",
         .Valores = "'Ana', '52998224725', '13010000', 'Rua A', '1', null, 1",
         .ComEndereco = false,
         .SemEndereco = true},
        {.Nome = "CEP of nine digits",
         .Valores = "'Ana', '52998224725', '130100001', 'Rua A', '1', 'Centro', 1",
         .ComEndereco = false,
         .SemEndereco = true},
        {.Nome = "blank name",
         .Valores = "'   ', '52998224725', '13010000', 'Rua A', '1', 'Centro', 1",
         .ComEndereco = false,
         .SemEndereco = false},
        {.Nome = "invalid CPF",
         .Valores = "'Ana', '52998224724', '13010000', 'Rua A', '1', 'Centro', 1",
         .ComEndereco = false,
         .SemEndereco = false},
        {.Nome = "the issuer itself",
         .Valores = "'Loja', '11222333000181', '13010000', 'Rua A', '1', 'Centro', 1",
         .ComEndereco = false,
         .SemEndereco = false},
    };
    int codcliente = 300;
    const TControllerCliente clientes(*Conn);
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        ++codcliente;
        Executa(
            "insert into cliente (codcliente, razaosocialnome, cnpjcpf, cep, logradouro, numero, bairro, "
            "codcidade) values (" +
            std::to_string(codcliente) + ", " + c.Valores + ")");
        EXPECT_EQ(clientes.ClienteValidoNFe(codcliente, true), c.ComEndereco);
        // Without the address check only the name and the document decide. The CEP belongs to the
        // address, so the nine-digit one is accepted here.
        EXPECT_EQ(clientes.ClienteValidoNFe(codcliente, false), c.SemEndereco);
    }
    EXPECT_FALSE(clientes.ClienteValidoNFe(9999, false)) << "no such customer";
}

TEST_F(RecalculaVenda, TheIssuersRegimeChoosesTheTaxStatements) {
    // The cst column receives the product's csosn and the ICMS amounts are zeroed. PIS on the
    // second item is 50.00 * 0.65% = 0.325, rounded to 0.33; the fuel, with code 04 for both
    // taxes, keeps its base of 60.00 but pays nothing.
    constexpr const char* kSimples =
        "102|0.0000|0.00|0.00|5102|0.00|0.0000|100.00|0.65|3.00 ; "
        "102|0.0000|0.00|0.00|5102|0.00|0.0000|50.00|0.33|1.50 ; "
        "500|0.0000|0.00|0.00|5656|0.00|0.0000|60.00|0.00|0.00";
    // The second product's reduction of 10 percent makes its base 50.00 * 0.90 = 45.00 and its
    // ICMS 8.10. The fuel is taxed by quantity instead of value: 10 litres * 1.1 = 11.00 in
    // vicmsmono, with the 10 litres in qbcmono.
    constexpr const char* kNormal =
        "000|18.0000|100.00|18.00|5102|0.00|0.0000|100.00|0.65|3.00 ; "
        "020|18.0000|45.00|8.10|5102|0.00|0.0000|50.00|0.33|1.50 ; "
        "002|0.0000|0.00|0.00|5656|11.00|10.0000|60.00|0.00|0.00";
    // The item's own ICMS leaves the PIS/COFINS base: 100.00 - 18.00 = 82.00, and 50.00 - 8.10 =
    // 41.90. The fuel's 11.00 is in vicmsmono and not in valoricms, so its base remains 60.00.
    constexpr const char* kNormalReduzido =
        "000|18.0000|100.00|18.00|5102|0.00|0.0000|82.00|0.53|2.46 ; "
        "020|18.0000|45.00|8.10|5102|0.00|0.0000|41.90|0.27|1.26 ; "
        "002|0.0000|0.00|0.00|5656|11.00|10.0000|60.00|0.00|0.00";
    // Only PIS and COFINS: the ICMS columns keep what the items had.
    constexpr const char* kSoPisCofins =
        "XX|7.0000|1.11|2.22|1|0.00|0.0000|100.00|0.65|3.00 ; "
        "XX|7.0000|1.11|2.22|1|0.00|0.0000|50.00|0.33|1.50 ; "
        "XX|7.0000|1.11|2.22|1|0.00|0.0000|60.00|0.00|0.00";
    struct TCaso {
        int Crt;
        bool Reduz;
        const char* Esperado;
        const char* EsperadoVenda;  // basecalculoicms|valoricms|vicmsmono|qbcmono|valorpis|valorcofins
    };
    // Regimes 1 and 4 share one set of ICMS statements, 2 and 3 the other, and 0 and 5 get
    // neither. The reduction setting changes nothing under regime 1, because the ICMS to subtract
    // is zero. For 0 and 5 the sale still sums what its items kept: 3 * 1.11 = 3.33 and 3 * 2.22 =
    // 6.66.
    const TCaso casos[] = {
        {.Crt = 1, .Reduz = false, .Esperado = kSimples, .EsperadoVenda = "0.00|0.00|0.00|0.0000|0.98|4.50"},
        {.Crt = 4, .Reduz = false, .Esperado = kSimples, .EsperadoVenda = "0.00|0.00|0.00|0.0000|0.98|4.50"},
        {.Crt = 1, .Reduz = true, .Esperado = kSimples, .EsperadoVenda = "0.00|0.00|0.00|0.0000|0.98|4.50"},
        {.Crt = 2,
         .Reduz = false,
         .Esperado = kNormal,
         .EsperadoVenda = "145.00|26.10|11.00|10.0000|0.98|4.50"},
        {.Crt = 3,
         .Reduz = false,
         .Esperado = kNormal,
         .EsperadoVenda = "145.00|26.10|11.00|10.0000|0.98|4.50"},
        {.Crt = 3,
         .Reduz = true,
         .Esperado = kNormalReduzido,
         .EsperadoVenda = "145.00|26.10|11.00|10.0000|0.80|3.72"},
        {.Crt = 0,
         .Reduz = false,
         .Esperado = kSoPisCofins,
         .EsperadoVenda = "3.33|6.66|0.00|0.0000|0.98|4.50"},
        {.Crt = 5,
         .Reduz = false,
         .Esperado = kSoPisCofins,
         .EsperadoVenda = "3.33|6.66|0.00|0.0000|0.98|4.50"},
    };
    int codvenda = 400;
    for (const TCaso& c : casos) {
        SCOPED_TRACE("crt " + std::to_string(c.Crt) + (c.Reduz ? ", reduced PIS/COFINS base" : ""));
        ++codvenda;
        Executa("update regimetributario set crt = " + std::to_string(c.Crt));
        Executa(std::string("update configuracao set reduziricmsbasepiscofins = ") +
                (c.Reduz ? "true" : "false"));
        InsereVenda(codvenda, "valortotalproduto", "210.00");
        const std::string antigas = ", cst, aliquotaicms, baseicms, valoricms";
        // The old ICMS values differ from what either set of statements would write, so they show
        // whether one ran. They also pin the order: PIS computed before ICMS would reduce the base
        // by the old 2.22 and give 97.78 instead of 82.00.
        InsereItem(codvenda, 1, "100.00", antigas, ", 'XX', 7, 1.11, 2.22");
        InsereItem(codvenda, 2, "50.00", antigas, ", 'XX', 7, 1.11, 2.22");
        InsereItem(codvenda, 3, "60.00", antigas, ", 'XX', 7, 1.11, 2.22");
        Executa("update produtovenda set quantidade = 10 where codproduto = 3 and codvenda = " +
                std::to_string(codvenda));

        TControllerVenda(*Conn).RecalculaVenda(codvenda, false);

        EXPECT_EQ(
            Itens(codvenda,
                  "cst, aliquotaicms, baseicms, valoricms, codcfop, vicmsmono, qbcmono, basepis, valorpis, "
                  "valorcofins"),
            c.Esperado);
        EXPECT_EQ(Venda(codvenda, "basecalculoicms, valoricms, vicmsmono, qbcmono, valorpis, valorcofins"),
                  c.EsperadoVenda);
    }
}

TEST_F(RecalculaVenda, ASaleWithoutActiveItemsIsNotWritten) {
    InsereVenda(500, "valortotalproduto, descontoacrescimoproduto, valorfrete", "30.00, -3.00, 5.00");
    // The only item is a replaced one. Its desconto of 3.00 must survive here, whereas a sale that
    // has active items gets the shares of its replaced items cleared.
    InsereItem(500, 1, "30.00", ", desconto, statusatualizado", ", 3.00, true");
    // A row's xmin changes with every write to it.
    const std::string versoes =
        "select (select xmin::text from venda where codvenda = 500) || '/' || "
        "(select string_agg(xmin::text, ',') from produtovenda where codvenda = 500)";
    const std::string antes = Texto(versoes);
    const std::string retrato = Retrato(500);

    // Read right before the call so that the queries made by Texto and Retrato aren't counted.
    // Four trips mean that the recalculation stops after finding no active item, before it reads
    // the issuer or the configuration.
    const uint64_t antes0 = Conn->RoundTrips();
    TControllerVenda(*Conn).RecalculaVenda(500, false);
    EXPECT_EQ(Conn->RoundTrips() - antes0, 4u) << "begin, the sale, its items, commit";
    TControllerVenda(*Conn).RecalculaVenda(501, true);  // no such sale

    EXPECT_EQ(Texto(versoes), antes);
    EXPECT_EQ(Retrato(500), retrato);
    EXPECT_EQ(Texto("select count(*) from venda"), "1");
}

// Everything or nothing: whatever fails after the proration has begun, the items keep their old
// shares and the sale its old totals, and the connection is ready for its next user.
TEST_F(RecalculaVenda, AFailureHalfWayLeavesSaleAndItemsAsTheyWere) {
    struct TCaso {
        const char* Nome;
        const char* Prepara;
        const char* Desfaz;
    };
    // The refusing trigger acts on the sale's own update, when the items' shares may already be
    // written in the same transaction. "no configuration" has nothing to restore it, so it has to
    // stay last: a case after it would fail for lack of that row instead of for its own reason.
    const TCaso casos[] = {
        {.Nome = "the sale's update refused",
         .Prepara = "create function recusa_venda() returns trigger language plpgsql as "
                    "$$ begin raise exception 'venda bloqueada'; end $$;"
                    "create trigger recusa_venda before update on venda for each row "
                    "execute function recusa_venda()",
         .Desfaz = "drop trigger recusa_venda on venda; drop function recusa_venda()"},
        {.Nome = "no issuer",
         .Prepara = "delete from emitente",
         .Desfaz = "insert into emitente (codemitente, razaosocial, cnpjcpf, codcidade, codregimetributario)"
                   " values (1, 'Mercado Enxuto Ltda', '11.222.333/0001-81', 1, 1)"},
        {.Nome = "no configuration", .Prepara = "delete from configuracao", .Desfaz = ""},
    };
    int codvenda = 600;
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        ++codvenda;
        InsereVenda(codvenda, "valortotalproduto, descontoacrescimoproduto, valorfrete, valortotalnf",
                    "30.00, -3.00, 6.00, 33.00");
        // These old shares can't be mistaken for new ones: the first item would get 3.00 * 10 / 30
        // = 1.00 of discount and 2.00 of freight. The items also add up to 35.00 against the
        // stored 30.00, so a rewritten sale total would show in Retrato.
        InsereItem(codvenda, 1, "10.00", ", desconto, valorfrete", ", 0.50, 0.25");
        InsereItem(codvenda, 2, "25.00", ", desconto, valorfrete", ", 0.50, 0.25");
        const std::string antes = Retrato(codvenda);
        Executa(c.Prepara);

        EXPECT_ANY_THROW(TControllerVenda(*Conn).RecalculaVenda(codvenda, false));

        EXPECT_FALSE(Conn->InTransaction());
        EXPECT_EQ(Retrato(codvenda), antes) << "read on the same connection";
        // A second session sees only committed data, so this confirms what the database really
        // holds, independently of the state of the connection that failed.
        db::TConnection outra(Db->Params());
        outra.Connect();
        db::TQuery q(outra);
        q.SetSQL("select count(*) from produtovenda where codvenda = " + std::to_string(codvenda) +
                 " and (desconto <> 0.50 or valorfrete <> 0.25)");
        q.Open();
        EXPECT_EQ(q.Fields()[0].AsString(), "0") << "read on another connection";
        if (*c.Desfaz) Executa(c.Desfaz);
    }
}

TEST_F(RecalculaVenda, IssuerReadersRaiseWithoutAnIssuer) {
    EXPECT_EQ(TControllerEmitente(*Conn).CnpjCpfEmitente(), kCnpjEmitente);
    EXPECT_EQ(TControllerEmitenteDFe(*Conn).CrtEmitente(), 1);
    EXPECT_TRUE(!TControllerProdutoVenda(*Conn).ReduzirIcmsBasePisCofins());
    // The issuer row still exists here but has no regime, which must raise just as a missing
    // issuer does. The steps go from complete to empty data, and nothing is put back because SetUp
    // reloads the base rows for the next test.
    Executa("update emitente set codregimetributario = null");
    EXPECT_THROW(TControllerEmitenteDFe(*Conn).CrtEmitente(), Exception);
    Executa("delete from emitente; delete from configuracao");
    EXPECT_THROW(TControllerEmitente(*Conn).CnpjCpfEmitente(), Exception);
    EXPECT_THROW(TControllerProdutoVenda(*Conn).ReduzirIcmsBasePisCofins(), Exception);
}

// A sale saved and loaded again through the controller is the same sale, texts included, and keeps
// the version of the program that wrote it.
TEST_F(RecalculaVenda, SaveAndLoadKeepTextsAndTheWritersVersion) {
    const TControllerVenda vendas(*Conn, "27");
    TVenda nova;
    nova.Codmodeloserie = 1;
    nova.Codcfop = 1;
    // The apostrophes, the backslash before a digit and the one at the very end of the second text
    // are characters that a badly quoted SQL literal would alter or break on.
    nova.Nome = "Loja D'Avila \\ filial";
    nova.Informacaocomplementaradicional = "Entregar na rua 'B', portão \\2\\";
    nova.Valortotalproduto = 10.10;
    nova.Valorfrete = 2.20;
    nova.DescontoAcrescimoProduto = -0.30;
    // Saving writes the new key back into the record, and the lines below load by it. valortotalnf
    // is not set by the test, yet the row holds 10.10 + 2.20 - 0.30 = 12.00 afterwards.
    vendas.GravaVenda(nova);
    ASSERT_GT(nova.Codvenda, 0);

    auto lida = vendas.CarregaVenda(nova.Codvenda);
    EXPECT_EQ(lida->Nome, nova.Nome);
    EXPECT_EQ(lida->Informacaocomplementaradicional, nova.Informacaocomplementaradicional);
    EXPECT_EQ(lida->VersaoApp, "27");
    EXPECT_EQ(Venda(nova.Codvenda, "nome, informacaocomplementaradicional, valortotalnf, versaoapp"),
              "Loja D'Avila \\ filial|Entregar na rua 'B', portão \\2\\|12.00|27");

    lida->VersaoApp = "3.1";
    // The controller's version is used only when the record brings none: nova had none and
    // received "27", while this record keeps its "3.1" although the controller says "28".
    TControllerVenda(*Conn, "28").GravaVenda(*lida);
    EXPECT_EQ(Venda(nova.Codvenda, "versaoapp"), "3.1");
    EXPECT_EQ(TControllerVenda(*Conn).CarregaVenda(424242)->Codvenda, 0) << "no such sale: an empty record";
}

}  // namespace
}  // namespace quelvo
