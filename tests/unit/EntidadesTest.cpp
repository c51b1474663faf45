// The suite's entity records without a server: what a fresh record holds, the operations on
// their own members and the statements their mappings give.

#include <gtest/gtest.h>

#include <string>

#include "entities/DTO.Cliente.h"
#include "entities/DTO.Configuracao.h"
#include "entities/DTO.Emitente.h"
#include "entities/DTO.EmitenteDFe.h"
#include "entities/DTO.ProdutoVenda.h"
#include "entities/DTO.VTribProdutoPdv.h"
#include "entities/DTO.Venda.h"
#include "orm/qvSQL.h"

namespace quelvo {
namespace {

// Numbers start at zero, flags at false and texts empty, so a record can be read before anything
// is loaded. Nullable members start without a value, which is not the same as holding zero, and
// that is why they are checked with HasValue.
TEST(Entidades, FreshRecordsHoldNothing) {
    TVenda venda;
    EXPECT_EQ(venda.Codvenda, 0);
    EXPECT_EQ(venda.Valortotalnf, 0);
    EXPECT_FALSE(venda.Entrega);
    EXPECT_TRUE(venda.Nome.empty());
    EXPECT_EQ(venda.Dataemisao.Value, 0);
    EXPECT_FALSE(venda.NumeroNfModelo0.HasValue());

    TProdutoVenda item;
    EXPECT_EQ(item.Sequencia, 0);
    EXPECT_EQ(item.Quantidade, 0);
    EXPECT_FALSE(item.StatusAtualizado);
    EXPECT_FALSE(item.Scanntech_Unitario_Anterior.HasValue());
    EXPECT_FALSE(item.Imei.HasValue());
    EXPECT_FALSE(item.Sequenciaapp.HasValue());

    EXPECT_FALSE(TEmitente().UsaIdNuvem());
    EXPECT_EQ(TEmitenteDFe().Crt, 0);
    EXPECT_FALSE(TConfiguracao().ReduzirIcmsBasePisCofins);
    EXPECT_EQ(TCliente().Codcliente, 0);
    EXPECT_EQ(TVTribProdutoPdv().Aliquotaicms, 0);
}

// The total is product + ST + IPI + freight + insurance + the signed sale-level amount: 100 + 2 +
// 3 + 4 + 5 + 6 = 120. Item discounts are reported but not taken off again: in the first case 100
// + 10 - 15 gives 95 and not 92, while the discounts add up to 15 + 3 = 18.
TEST(Entidades, SaleTotals) {
    struct Caso {
        double produto, st, ipi, frete, seguro, descontoAcrescimo, descontoItens;
        double totalnf, descontoTotal;
    };
    const Caso casos[] = {
        // A negative sale-level amount is a discount: it lowers the total and adds to the discounts.
        {.produto = 100,
         .st = 0,
         .ipi = 0,
         .frete = 10,
         .seguro = 0,
         .descontoAcrescimo = -15,
         .descontoItens = 3,
         .totalnf = 95,
         .descontoTotal = 18},
        // A positive one is a surcharge and no discount.
        {.produto = 100,
         .st = 0,
         .ipi = 0,
         .frete = 0,
         .seguro = 0,
         .descontoAcrescimo = 15,
         .descontoItens = 3,
         .totalnf = 115,
         .descontoTotal = 3},
        {.produto = 100,
         .st = 2,
         .ipi = 3,
         .frete = 4,
         .seguro = 5,
         .descontoAcrescimo = 6,
         .descontoItens = 0,
         .totalnf = 120,
         .descontoTotal = 0},
        {.produto = 50.5,
         .st = 0,
         .ipi = 0,
         .frete = 0,
         .seguro = 0,
         .descontoAcrescimo = 0,
         .descontoItens = 1.25,
         .totalnf = 50.5,
         .descontoTotal = 1.25},
    };
    for (const Caso& c : casos) {
        TVenda v;
        v.Valortotalproduto = c.produto;
        v.Valorst = c.st;
        v.Valoripi = c.ipi;
        v.Valorfrete = c.frete;
        v.Valorseguro = c.seguro;
        v.DescontoAcrescimoProduto = c.descontoAcrescimo;
        v.DescontoItens = c.descontoItens;
        // A wrong total set beforehand shows that AjustaValorTotal computes it anew from the parts
        // and doesn't add to what was there.
        v.Valortotalnf = 12345;
        v.AjustaValorTotal();
        // The comparison allows the tiny rounding differences of double arithmetic, which an exact
        // one would report as failures.
        EXPECT_DOUBLE_EQ(v.Valortotalnf, c.totalnf) << c.produto << " " << c.descontoAcrescimo;
        EXPECT_DOUBLE_EQ(v.DescontoTotal(), c.descontoTotal) << c.descontoItens << " " << c.descontoAcrescimo;
    }
}

// TotalNFE undoes the item-level amounts: total + item discount - item surcharge, so 10.2 + 0.6 -
// 0.3 = 10.5. UnitarioNFE divides that by the quantity, 10.5 / 3 = 3.5. The other discount and
// surcharge enter only the sums of AcrescimoTotal and DescontoTotal: with 0.3 and an item discount
// of 1 the discounts are 1.3, yet the document total is 9 + 1 = 10.
TEST(Entidades, ItemTotals) {
    struct Caso {
        double quantidade, unitario, total, desconto, descontoItem, acrescimo, acrescimoItem;
        double acrescimoTotal, descontoTotal, totalNfe, unitarioNfe;
    };
    // The first case has a total that doesn't match its price on purpose: dividing 999 by 3 would
    // give 333, so the expected 2.5 proves that the unit price was taken as it stands. In the
    // surcharge case 12 - 2 = 10 over 4 gives 2.5 where the stored price is 2, which proves the
    // division.
    const Caso casos[] = {
        // Without item discount or surcharge the unit price stands, whatever the total holds.
        {.quantidade = 3,
         .unitario = 2.5,
         .total = 999,
         .desconto = 0.4,
         .descontoItem = 0,
         .acrescimo = 0.6,
         .acrescimoItem = 0,
         .acrescimoTotal = 0.6,
         .descontoTotal = 0.4,
         .totalNfe = 999,
         .unitarioNfe = 2.5},
        // An item discount: the document shows the total before it.
        {.quantidade = 2,
         .unitario = 5,
         .total = 9,
         .desconto = 0.3,
         .descontoItem = 1,
         .acrescimo = 0,
         .acrescimoItem = 0,
         .acrescimoTotal = 0,
         .descontoTotal = 1.3,
         .totalNfe = 10,
         .unitarioNfe = 5},
        // An item surcharge.
        {.quantidade = 4,
         .unitario = 2,
         .total = 12,
         .desconto = 0,
         .descontoItem = 0,
         .acrescimo = 0.5,
         .acrescimoItem = 2,
         .acrescimoTotal = 2.5,
         .descontoTotal = 0,
         .totalNfe = 10,
         .unitarioNfe = 2.5},
        {.quantidade = 3,
         .unitario = 3.5,
         .total = 10.2,
         .desconto = 0,
         .descontoItem = 0.6,
         .acrescimo = 0,
         .acrescimoItem = 0.3,
         .acrescimoTotal = 0.3,
         .descontoTotal = 0.6,
         .totalNfe = 10.5,
         .unitarioNfe = 3.5},
    };
    for (const Caso& c : casos) {
        TProdutoVenda i;
        i.Quantidade = c.quantidade;
        i.Valorunitario = c.unitario;
        i.Valortotal = c.total;
        i.Desconto = c.desconto;
        i.Descontoitem = c.descontoItem;
        i.Acrescimo = c.acrescimo;
        i.Acrescimoitem = c.acrescimoItem;
        // The total is different in each case, so it is enough to tell which one failed.
        SCOPED_TRACE(c.total);
        EXPECT_DOUBLE_EQ(i.AcrescimoTotal(), c.acrescimoTotal);
        EXPECT_DOUBLE_EQ(i.DescontoTotal(), c.descontoTotal);
        EXPECT_DOUBLE_EQ(i.TotalNFE(), c.totalNfe);
        EXPECT_DOUBLE_EQ(i.UnitarioNFE(), c.unitarioNfe);
    }
}

// Each member to be cleared first gets a value other than its empty one, so a member that
// LimpaDadosEstoque forgot would show up.
TEST(Entidades, LimpaDadosEstoqueClearsOnlyTheStockBookkeeping) {
    TProdutoVenda i;
    i.BaixouEstoque = true;
    i.VoltouEstoque = true;
    i.CodProducao = 4;
    i.QuantidadeBaixar = 2.5;
    i.CodBaixar = 9;
    i.QuantidadeProduto = 1.5;
    i.CodBaixarNoEstoque = 11;
    i.TipoProduto = "C";
    // The quantity sold and the product code sit beside stock members with similar names, yet they
    // describe the sale and must survive the clearing.
    i.Quantidade = 3;
    i.Codproduto = 77;
    i.LimpaDadosEstoque();
    EXPECT_FALSE(i.BaixouEstoque);
    EXPECT_FALSE(i.VoltouEstoque);
    EXPECT_EQ(i.CodProducao, 0);
    EXPECT_EQ(i.QuantidadeBaixar, 0);
    EXPECT_EQ(i.CodBaixar, 0);
    EXPECT_EQ(i.QuantidadeProduto, 0);
    EXPECT_EQ(i.CodBaixarNoEstoque, 0);
    EXPECT_TRUE(i.TipoProduto.empty());
    EXPECT_EQ(i.Quantidade, 3);
    EXPECT_EQ(i.Codproduto, 77);
}

// UF_Extenso ignores letter case but otherwise wants the exact two-letter code: "SPX" isn't
// matched by its beginning and " SP" isn't trimmed. An unknown or empty code gives an empty text
// and no error.
TEST(Entidades, IssuerTexts) {
    const std::pair<std::string, std::string> estados[] = {
        {"SP", "São Paulo"},
        {"sp", "São Paulo"},
        {"Sp", "São Paulo"},
        {"AP", "Amapá"},
        {"DF", "Distrito Federal"},
        {"RN", "Rio Grande do Norte"},
        {"TO", "Tocantins"},
        {"AC", "Acre"},
        {"XX", ""},
        {"", ""},
        {"S", ""},
        {"SPX", ""},
        {" SP", ""},
    };
    for (const auto& [uf, nome] : estados) {
        TEmitenteDFe e;
        e.Uf = uf;
        // The quotes in the message make an empty code or a leading blank visible.
        EXPECT_EQ(e.UF_Extenso(), nome) << '"' << uf << '"';
    }

    // CnpjCpf_OnlyNumber keeps the digits in their order and drops the rest. It doesn't judge the
    // length, so "CNPJ: 1 2" becomes "12", and a caller can't take the result as a valid document
    // number.
    const std::pair<std::string, std::string> documentos[] = {
        {"12.345.678/0001-90", "12345678000190"},
        {"123.456.789-09", "12345678909"},
        {"", ""},
        {"CNPJ: 1 2", "12"},
    };
    for (const auto& [cnpjcpf, digitos] : documentos) {
        TEmitenteDFe e;
        e.Cnpjcpf = cnpjcpf;
        EXPECT_EQ(e.CnpjCpf_OnlyNumber(), digitos) << cnpjcpf;
    }

    // Runs through all four combinations: either flag alone is enough, and only with both off is
    // the answer false.
    for (bool online : {false, true})
        for (bool somenteBanco : {false, true}) {
            TEmitente e;
            e.Quelvoonline = online;
            e.Somentebanco = somenteBanco;
            EXPECT_EQ(e.UsaIdNuvem(), online || somenteBanco) << online << somenteBanco;
        }
}

// The MySQL form of the issuer: columns of their own names, the joined settings' columns under
// their alias, the PostgreSQL-only columns left out, names and join lowercased.
TEST(Entidades, IssuerSelectInMySQL) {
    // The constructor's flag picks the database: false gives the MySQL form, true the PostgreSQL
    // form.
    orm::TqvSQL<TEmitente> sql(false);
    std::string s;
    sql.Select(s);
    // The text is compared as a whole, so the order of the columns and the double blanks around
    // FROM and the join count too. A column added to or moved in the mapping has to be changed
    // here as well.
    EXPECT_EQ(
        s,
        "SELECT e.id, e.nome, e.nome_fantasia, e.cnpj, e.app_rep, e.app_pix, e.app_pedido, "
        "e.app_restaurante, "
        "e.app_cliente, e.app_consultaproduto, e.app_solicitacaoproduto, e.app_coleta, "
        "e.app_conferenciaentrada, e.app_pdv, e.app_ficha, e.app_ingresso, e.somentebanco, e.quelvoonline, "
        "e.status, e.telefone, e.email, c.nat_op_padrao_app, c.nat_op_padrao, e.app_receber, c.uf, "
        "c.municipio, c.codmun  FROM empresas e  left join config_notas c on c.empresa_id = e.id  ");

    orm::TqvSQL<TConfiguracao> config(false);
    // The same string is passed again, and the expected text starts at its own SELECT: Select
    // replaces what the string held and doesn't append to it.
    config.Select(s);
    // With no join the columns stand without a prefix, although the table still gets its alias c.
    // In the issuer's query the prefixes are needed to tell the two tables apart.
    EXPECT_EQ(
        s,
        "SELECT empresa_id, utilizarmultiplosprecospedidovenda, alteracaoprecobalcao, "
        "exibirestoquedispositivo, "
        "clienteporvendedor, alterarprecoprodutodispositivo, utilizarvalormaxdescontoporvendedorapppedido, "
        "ultilizarestoquenegativodispositovos  FROM config_empresas c");
}

// A view is mapped and selected like a table. It is a single source, so its columns carry no
// prefix even though the alias tp follows its name.
TEST(Entidades, ProductTaxViewSelectInPostgreSQL) {
    // True selects the PostgreSQL form, the opposite of the two mappings above.
    orm::TqvSQL<TVTribProdutoPdv> sql(true);
    std::string s;
    sql.Select(s);
    EXPECT_EQ(s,
              "SELECT codproduto, cstcsosn, aliquotaicms, codcfopsaida, ncm, cti, cest, ncmcorreto, "
              "contingenciaforcada, unidademedida  FROM vtribprodutopdv tp");
}

}  // namespace
}  // namespace quelvo
