// Sales and daily closings sent to the Scanntech simulator from the suite's rows on PostgreSQL:
// what is posted for each fiscal state and flag, which flags the answers move, the payments and
// items of the message, the exchange log, and the closing of a register's day.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LojaTeste.h"
#include "ManualClock.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "SuiteScanntech.h"
#include "TestDatabase.h"
#include "TimeZone.h"
#include "platform/Text.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "scanntech/uDMScanntech.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using sim::TAnswer;

// A route template: the braces are filled in when a closing is posted. {idCaja} becomes the
// register's number 3, not its key 7, so the closing tests look for "/cajas/3/cierresDiarios".
constexpr char kUrlFechamento[] =
    "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/cajas/{idCaja}/cierresDiarios";

// The shared store's products.
constexpr char kProdutos[] = R"SQL(
insert into produto (codproduto, descricao, unidademedida, ncm, cti, cst, csosn, aliquotaicms, cstpis, cstcofins)
    values (1, 'Arroz 5kg', 'UN', '10063021', 'T', '000', '102', 18, '01', '01'),
           (2, 'Feijão 1kg', 'UN', '07133319', 'T', '000', '102', 18, '01', '01');
)SQL";

// An item row for Venda(). Quantities and amounts are text because they are pasted unquoted into
// the SQL, so "30.00" reaches the database as an exact decimal without passing through a double.
// Trocado marks a replaced item, which must stay out of the sale's totals.
struct TItem {
    int Produto;
    const char* Quantidade;
    const char* Unitario;
    const char* Total;
    const char* CodigoBarra = "7891000100103";
    bool Trocado = false;
};
// A payment row for Venda(). Forma is the key codformapagamento, not the type sent: form 1 goes
// out as type 9 and form 2 as type 10. Troco is taken off Valor, so {1, "60.00", "10.00"} is sent
// as 50.
struct TPagamento {
    int Forma;
    const char* Valor;
    const char* Troco = "0";
    bool Cancelado = false;
};

// A named array, because a string literal cannot be a template argument.
constexpr char kBancoEnvioVenda[] = "envio_venda";

// Fixture for the sale tests: the helpers write rows through Conn, Dm sends them, and the tests
// then read back the flags, the log and the requests the simulator recorded. Tests pick their own
// sale codes, and the codes must not repeat within a test, since the rows stay until the next
// SetUp.
class EnvioVenda : public test::TSuiteComBancoESimulador<kBancoEnvioVenda> {
protected:
    // Rebuilds the store before each test. The order matters: the tables are emptied before they
    // are filled, and the configuration row must be in place before the update of dataenviartudo,
    // which would otherwise change no row and raise no error. That date lies before both the sales
    // and the clock, so sales join the programme unless a test moves it.
    void SetUp() override {
        Conn = std::make_unique<db::TConnection>(Banco->Params());
        Conn->Connect();
        Principal = std::make_unique<db::TConnection>(Banco->Params());
        Principal->Connect();
        Conn->ExecuteDirect(test::kLimpaLoja);
        Conn->ExecuteDirect(test::kLojaScanntech);
        Conn->ExecuteDirect(kProdutos);
        test::GravaContaScanntech(*Conn, Sim->BaseURL(),
                                  {{"urlvendas", test::kUrlVendas}, {"urlfechamento", kUrlFechamento}});
        Executa("update config_scanntech set dataenviartudo = '2024-01-01'");
        // The tests count posts and rely on an accepting simulator, so each one starts with no
        // rules, no recorded requests and 200 as the answer on both routes.
        Sim->ClearRules();
        Sim->ClearRequests();
        Sim->SetSaleAnswer({200, "{}"});
        Sim->SetClosingAnswer({200, "{}"});
        Dm = std::make_unique<TDMScanntech>(*Conn, *Principal, Clock, TScanntechTimeouts{1500ms, 1000ms});
    }

    void Executa(const std::string& sql) { Conn->ExecuteDirect(sql); }
    // Reads the first column of the first row. The two markers keep an absent row and a null apart
    // from an empty string, so a failed comparison shows which one it met.
    std::string Texto(const std::string& sql) {
        db::TQuery q(*Conn);
        q.SetSQL(sql);
        q.Open();
        if (q.IsEmpty()) return "<no row>";
        return q.Fields()[0].IsNull() ? "<null>" : q.Fields()[0].AsString();
    }

    // A sale of register 3 issued on 2024-03-01 at 10:15, with its NFC-e state (none: no nfce
    // row), items and payments; valortotalproduto and valortotalnf are the items' sum.
    void Venda(int codvenda, const char* status, const std::vector<TItem>& itens,
               const std::vector<TPagamento>& pagamentos, const std::string& extras = "") {
        // The document number is kept different from the key, 1000 + codvenda, so a message
        // carrying the key by mistake would fail. Sale 21 is number 1021, and its cancellation
        // "-1021".
        const std::string k = std::to_string(codvenda);
        Executa(
            "insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, "
            "horasaida,"
            " cnpjcpf) values (" +
            k + ", 1, 7, " + std::to_string(1000 + codvenda) +
            ", '2024-03-01', '2024-03-01', '10:15:00', '')");
        // An active item gets null rather than false in statusatualizado, because the totals below
        // pick the active items with "is null".
        for (const TItem& i : itens)
            Executa(
                "insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, "
                "valortotal,"
                " codigobarra, statusatualizado) values (" +
                k + ", " + std::to_string(i.Produto) + ", 1, " + i.Quantidade + ", " + i.Unitario + ", " +
                i.Total + ", '" + i.CodigoBarra + "', " + (i.Trocado ? "true" : "null") + ")");
        // Must run after the items are in. A sale whose items are all replaced has nothing to sum,
        // and coalesce turns that null into 0.
        Executa(
            "update venda set valortotalproduto = coalesce((select sum(valortotal) from produtovenda p where "
            "p.codvenda = venda.codvenda and statusatualizado is null), 0), valortotalnf = coalesce((select "
            "sum(valortotal) from produtovenda p where p.codvenda = venda.codvenda and statusatualizado is "
            "null), 0) where codvenda = " +
            k);
        // A null pointer means no nfce row at all, which is a different case from a row with an
        // unknown status.
        if (status) Executa("insert into nfce (codvenda, status) values (" + k + ", '" + status + "')");
        for (const TPagamento& p : pagamentos)
            Executa(
                "insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado) "
                "values "
                "(" +
                k + ", " + std::to_string(p.Forma) + ", " + p.Valor + ", " + p.Troco + ", " +
                (p.Cancelado ? "true" : "false") + ")");
        // Runs last, so that a test can override what was just computed. The cancelled-sale test
        // uses this to store a total of 100.00 over active items worth 60.00. The text is the body
        // of a SET clause.
        if (!extras.empty()) Executa("update venda set " + extras + " where codvenda = " + k);
    }
    // Gives the three marks in a fixed order: in the programme, sale sent, cancellation sent.
    // "t|t|f" is a sale accepted with no cancellation accepted. concat_ws skips nulls, so a null
    // mark would shorten the text and fail the comparison.
    std::string Flags(int codvenda) {
        return Texto(
            "select concat_ws('|', scanntech_promocaoativa, scanntech_enviado, scanntech_cancelamento) "
            "from venda where codvenda = " +
            std::to_string(codvenda));
    }
    // The bodies posted to the sales route, parsed.
    std::vector<json> VendasPostadas() {
        std::vector<json> out;
        // Keeps the order in which the simulator received the posts, which the cancellation tests
        // depend on. A body that is not valid JSON makes parse throw and so fails the test.
        for (const sim::TRecordedRequest& r : Sim->Requests())
            if (r.Method == "POST" && r.Path.find("/movimientos") != std::string::npos)
                out.push_back(json::parse(r.Body));
        return out;
    }

    // The fixed present, four days after the sales. It decides whether a dataenviartudo date has
    // been reached, and it supplies the time of day for a sale that has none.
    TManualClock Clock{EncodeDateTime(2024, 3, 5, 9, 30, 0)};
    std::unique_ptr<db::TConnection> Conn, Principal;
    // Declared after the clock and the connections it is given, so it is destroyed before them.
    std::unique_ptr<TDMScanntech> Dm;
};

// 2 x 30.00 + 1 x 40.00 = 100.00, the same as the cash payment below. A test using both therefore
// has payments that add up to the total.
const std::vector<TItem> kDoisItens = {{1, "2", "30.00", "60.00"}, {2, "1", "40.00", "40.00"}};
const std::vector<TPagamento> kPagoEmDinheiro = {{1, "100.00"}};

// Each status gets a new sale that is processed twice. The first run checks the message, the flags
// and the log row. The second shows that a sale not accepted stays due and is posted again, while
// an accepted one is not.
TEST_F(EnvioVenda, AnIssuedSaleIsPostedOnceAndMarkedOnlyWhenAccepted) {
    struct TCaso {
        int Status;
        const char* Flags;
    };
    // Accepted means 200 exactly: another success status is not Scanntech's acceptance.
    const TCaso casos[] = {{.Status = 200, .Flags = "t|t|f"}, {.Status = 201, .Flags = "t|f|f"},
                           {.Status = 202, .Flags = "t|f|f"}, {.Status = 204, .Flags = "t|f|f"},
                           {.Status = 400, .Flags = "t|f|f"}, {.Status = 500, .Flags = "t|f|f"}};
    int codvenda = 10;
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Status);
        ++codvenda;
        Sim->ClearRequests();
        // 204 means no content, so its answer has an empty body.
        Sim->SetSaleAnswer({c.Status, c.Status == 200 ? "{}" : c.Status == 204 ? "" : R"({"message":"no"})"});
        Venda(codvenda, "Transmitida", kDoisItens, kPagoEmDinheiro);

        Dm->ProcessaVenda(codvenda);

        const auto posts = VendasPostadas();
        // An ASSERT, because posts[0] below would be out of range with no post.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0]["cancelacion"], false);
        EXPECT_EQ(posts[0]["numero"], std::to_string(1000 + codvenda));
        EXPECT_EQ(posts[0]["total"], 100);
        EXPECT_EQ(Flags(codvenda), c.Flags);
        // The log is not emptied between cases, so only its last row belongs to this post.
        const auto log = test::LinhasLogst(*Conn);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().Tipo, "EnviarVenda");
        EXPECT_EQ(log.back().CodVenda, codvenda);
        EXPECT_EQ(log.back().Codigo, c.Status);
        EXPECT_NE(log.back().Resource.find("/cajas/3/movimientos"), std::string::npos);

        Sim->ClearRequests();
        Dm->ProcessaVenda(codvenda);
        EXPECT_EQ(VendasPostadas().size(), c.Status == 200 ? 0u : 1u)
            << "an accepted sale is not posted again";
    }
}

// One run sends two messages for a cancelled sale: first the sale itself, then the cancellation,
// with the number negated. The second depends on the first, so a refused sale ends the run after
// one post, and a refused cancellation leaves only the third flag unset.
TEST_F(EnvioVenda, ACancelledSaleIsRecalculatedThenPostedAsSaleAndCancellation) {
    struct TCaso {
        const char* Nome;
        std::vector<TAnswer> Respostas;
        size_t Posts;
        const char* Flags;
    };
    const TCaso casos[] = {
        {.Nome = "both accepted", .Respostas = {{200, "{}"}, {200, "{}"}}, .Posts = 2, .Flags = "t|t|t"},
        {.Nome = "sale refused", .Respostas = {{400, "{}"}}, .Posts = 1, .Flags = "t|f|f"},
        {.Nome = "cancellation refused",
         .Respostas = {{200, "{}"}, {422, "{}"}},
         .Posts = 2,
         .Flags = "t|t|f"},
    };
    int codvenda = 20;
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        ++codvenda;
        Sim->ClearRules();
        Sim->ClearRequests();
        // Rules are tried newest first: the answer to the first post goes in last.
        for (auto a = c.Respostas.rbegin(); a != c.Respostas.rend(); ++a)
            Sim->AddRule({"POST", ".*/movimientos", *a, 1});
        // A replaced item still counted in the stored total: the recalculation takes it out.
        Venda(codvenda, "Cancelada", {{1, "2", "30.00", "60.00"}, {2, "1", "40.00", "40.00", "", true}},
              {{1, "60.00"}}, "valortotalnf = 100.00, valortotalproduto = 100.00");

        // Venda() computed 60.00 from the active item and the extra assignments then stored
        // 100.00. The run has to bring 60.00 back, both in the message and in the table.
        Dm->ProcessaVenda(codvenda);

        const auto posts = VendasPostadas();
        ASSERT_EQ(posts.size(), c.Posts);
        EXPECT_EQ(posts[0]["cancelacion"], false);
        EXPECT_EQ(posts[0]["numero"], std::to_string(1000 + codvenda));
        EXPECT_EQ(posts[0]["total"], 60) << "the stored total follows the active items";
        if (c.Posts == 2) {
            EXPECT_EQ(posts[1]["cancelacion"], true);
            EXPECT_EQ(posts[1]["numero"], "-" + std::to_string(1000 + codvenda));
        }
        EXPECT_EQ(Flags(codvenda), c.Flags);
        // Compared as text, so the two decimal places are checked along with the value.
        EXPECT_EQ(Texto("select valortotalnf::text from venda where codvenda = " + std::to_string(codvenda)),
                  "60.00");
    }
    // Every run for a cancelled sale whose sale message was accepted posts the cancellation again.
    Sim->ClearRules();
    // Sale 21 ended the first case as "t|t|t". With the rules gone the simulator falls back to the
    // 200 set in SetUp. Only the cancellation goes out again, not the sale message.
    Sim->ClearRequests();
    Dm->ProcessaVenda(21);
    const auto posts = VendasPostadas();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0]["cancelacion"], true);
}

// The requests are not cleared between the steps, so the two counts at the end cover all four
// sales together. Each step depends on the configuration left by the one before.
TEST_F(EnvioVenda, WhatIsNotDueIsLeftAloneAndSalesWithoutItemsCountAsSent) {
    // No NFC-e row: the sale joins the programme, nothing is posted.
    Venda(31, nullptr, kDoisItens, kPagoEmDinheiro);
    Dm->ProcessaVenda(31);
    EXPECT_EQ(Flags(31), "t|f|f");

    // Not in the programme while everything is sent only from tomorrow: not even the mark.
    Executa("update config_scanntech set dataenviartudo = '2024-03-06'");
    Venda(32, "Transmitida", kDoisItens, kPagoEmDinheiro);
    Dm->ProcessaVenda(32);
    EXPECT_EQ(Flags(32), "f|f|f");
    // Already in the programme: sent regardless.
    Executa("update venda set scanntech_promocaoativa = true where codvenda = 32");
    Dm->ProcessaVenda(32);
    EXPECT_EQ(Flags(32), "t|t|f");
    // With no date the sales still join the programme: sale 33 below ends with its first flag set.
    Executa("update config_scanntech set dataenviartudo = null");

    // Every item replaced: nothing to post, and the sale counts as sent.
    Venda(33, "Transmitida", {{1, "1", "10.00", "10.00", "", true}}, kPagoEmDinheiro);
    // The payment of 100.00 does not matter here: without an active item no message is built, yet
    // the sale is marked as sent so that it does not stay due.
    Dm->ProcessaVenda(33);
    EXPECT_EQ(Flags(33), "t|t|f");

    // Scanntech not configured: nothing at all.
    Executa("update config_scanntech set urlbase = ''");
    Venda(34, "Transmitida", kDoisItens, kPagoEmDinheiro);
    Dm->ProcessaVenda(34);
    EXPECT_EQ(Flags(34), "f|f|f");

    // Both counts are one, so the sales that were not posted left no trace in the exchange log
    // either.
    EXPECT_EQ(VendasPostadas().size(), 1u) << "only sale 32";
    EXPECT_EQ(Texto("select count(*) from logst"), "1");
}

// The states fall into three groups: those that send the sale, those that send the sale and its
// cancellation, and the rest, which only set the programme mark. That mark is set in every case,
// even when nothing is posted.
TEST_F(EnvioVenda, EachNfceStateSendsItsMessagesOrOnlyJoinsTheProgramme) {
    const struct {
        const char* Status;
        std::vector<std::string> Posts;  // "n" for the sale, "-n" for its cancellation
        const char* Flags;
    } casos[] = {
        {.Status = "Transmitida", .Posts = {"n"}, .Flags = "t|t|f"},
        {.Status = "Contingência", .Posts = {"n"}, .Flags = "t|t|f"},
        {.Status = "Fechado", .Posts = {"n"}, .Flags = "t|t|f"},
        {.Status = "Cancelada", .Posts = {"n", "-n"}, .Flags = "t|t|t"},
        {.Status = "Inutilizada", .Posts = {"n", "-n"}, .Flags = "t|t|t"},
        {.Status = "Contingência Inut.", .Posts = {"n", "-n"}, .Flags = "t|t|t"},
        {.Status = "Cancelado", .Posts = {"n", "-n"}, .Flags = "t|t|t"},
        // Exact comparison: another state, or one of these written otherwise, sends nothing.
        {.Status = "Denegada", .Posts = {}, .Flags = "t|f|f"},
        {.Status = "contingência", .Posts = {}, .Flags = "t|f|f"},
        {.Status = "Contingencia Inut.", .Posts = {}, .Flags = "t|f|f"},
    };
    int codvenda = 300;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Status);
        ++codvenda;
        Sim->ClearRequests();
        Venda(codvenda, c.Status, kDoisItens, kPagoEmDinheiro);

        Dm->ProcessaVenda(codvenda);

        std::vector<std::string> posts;
        for (const json& p : VendasPostadas()) posts.push_back(p["numero"].get<std::string>());
        std::vector<std::string> esperados;
        // Turns the pattern into real numbers: for sale 304, {"n", "-n"} becomes "1304" and
        // "-1304". Comparing whole vectors checks the order as well as the count.
        for (const std::string& p : c.Posts)
            esperados.push_back((p == "-n" ? "-" : "") + std::to_string(1000 + codvenda));
        EXPECT_EQ(posts, esperados);
        EXPECT_EQ(Flags(codvenda), c.Flags);
    }
}

// Each case breaks one reference of a complete sale. Building the message must then raise an
// exception naming the cause, before anything is posted or logged. The programme mark is already
// set by then and stays, so the sale is still due once its data is put right.
TEST_F(EnvioVenda, ASaleThatCannotBeBuiltIsNeverCountedAsSent) {
    const struct {
        const char* Nome;
        // {v} stands for the sale's code and must appear in the text: replace() throws if find()
        // does not locate it.
        std::string Quebra;  // run after the sale is in place
        const char* Motivo;  // in the failure's message
    } casos[] = {
        {.Nome = "its register row is missing",
         .Quebra = "update venda set codcaixa = 77 where codvenda = {v}",
         .Motivo = "o caixa da venda (codcaixa 77) não existe na tabela caixa"},
        {.Nome = "it has no register",
         .Quebra = "update venda set codcaixa = null where codvenda = {v}",
         .Motivo = "a venda não tem caixa (codcaixa vazio)"},
        {.Nome = "its series model row is missing",
         .Quebra = "update venda set codmodeloserie = 66 where codvenda = {v}",
         .Motivo = "o modelo e série da venda (codmodeloserie 66) não existe na tabela modeloserie"},
        {.Nome = "the products of its items are missing",
         .Quebra = "update produtovenda set codproduto = 555 where codvenda = {v}",
         .Motivo = "os produtos dos itens da venda não existem na tabela produto"},
    };
    int codvenda = 400;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Nome);
        ++codvenda;
        Sim->ClearRequests();
        // The log is compared with its size before the run, so the check does not depend on what
        // earlier cases wrote.
        const size_t linhas = test::LinhasLogst(*Conn).size();
        Venda(codvenda, "Transmitida", kDoisItens, kPagoEmDinheiro);
        std::string quebra = c.Quebra;
        quebra.replace(quebra.find("{v}"), 3, std::to_string(codvenda));
        Executa(quebra);

        // Caught by hand instead of with EXPECT_THROW, because the text of the message is checked
        // too.
        try {
            Dm->ProcessaVenda(codvenda);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Motivo), std::string::npos) << e.what();
        }
        EXPECT_EQ(Flags(codvenda), "t|f|f") << "in the programme, never flagged as sent";
        EXPECT_TRUE(VendasPostadas().empty());
        EXPECT_EQ(test::LinhasLogst(*Conn).size(), linhas);
    }
}

TEST_F(EnvioVenda, ALongAnswerIsKeptCutWithItsLength) {
    // The tags take 6 + 7 = 13 bytes, so the page is exactly 1024 * 1024 = 1048576 bytes, the
    // length the log's note must report.
    const std::string pagina = "<html>" + std::string(1024 * 1024 - 13, 'x') + "</html>";
    Sim->SetSaleAnswer({502, pagina, "text/html"});
    Venda(71, "Transmitida", kDoisItens, kPagoEmDinheiro);
    Dm->ProcessaVenda(71);
    const std::string resposta = test::LinhasLogst(*Conn).back().Resposta.value_or("");
    // The note is added after the 65536 bytes that are kept, not counted within them, so the
    // stored text is longer than the limit by the length of the note.
    const std::string linha = "\n... (resposta de 1048576 bytes; guardados os primeiros 65536)";
    ASSERT_EQ(resposta.size(), 65536 + linha.size());
    EXPECT_EQ(resposta.substr(0, 65536), pagina.substr(0, 65536));
    EXPECT_EQ(resposta.substr(65536), linha);

    // Up to the limit an answer is kept exactly.
    const std::string justa = std::string(65536, 'y');
    Sim->SetSaleAnswer({502, justa, "text/html"});
    // Sale 71 was refused with 502 above, so it is still due and this run posts it again.
    Dm->ProcessaVenda(71);
    EXPECT_EQ(test::LinhasLogst(*Conn).back().Resposta, justa);
}

// Payments go out one by one, net of change, as long as they add up to the sale's total. Otherwise
// a single payment of the whole total replaces them. The cases cover both paths and the point at
// which the list stops.
TEST_F(EnvioVenda, PaymentsAreSentNetOfChangeAndAlwaysAtLeastOne) {
    struct TCaso {
        const char* Nome;
        std::vector<TPagamento> Pagamentos;
        json Esperado;  // [[type, amount], ...]
        // Cases that don't set their own items have a total of 100.00.
        std::vector<TItem> Itens = kDoisItens;
        bool QualquerOrdem = false;  // rows of one payment form come in no fixed order
    };
    // In the case that does not add up, 59.99 + 40.00 = 99.99 is not 100.00, so one payment of 100
    // goes out with the card's type 10. With no payment that counts, whether cancelled or absent,
    // the single payment has the cash type 9.
    const TCaso casos[] = {
        {.Nome = "cash and credit card",
         .Pagamentos = {{1, "50.00"}, {2, "50.00"}},
         .Esperado = {{9, 50}, {10, 50}}},
        {.Nome = "change on the cash row",
         .Pagamentos = {{1, "60.00", "10.00"}, {2, "50.00"}},
         .Esperado = {{9, 50}, {10, 50}}},
        {.Nome = "not adding up: one payment of the total",
         .Pagamentos = {{2, "59.99"}, {2, "40.00"}},
         .Esperado = {{10, 100}}},
        {.Nome = "all given back as change",
         .Pagamentos = {{2, "100.00"}, {1, "5.00", "5.00"}},
         .Esperado = {{10, 100}}},
        {.Nome = "cancelled payments do not count",
         .Pagamentos = {{1, "100.00", "0", true}},
         .Esperado = {{9, 100}}},
        {.Nome = "no payment at all", .Pagamentos = {}, .Esperado = {{9, 100}}},
        // The payments reach the total with the card: the cash that was all given back is not sent.
        // The rows come in the database's order, which here puts the cash first: with it the total is
        // reached, so the card's 20.00 (given back on its next row) is not sent.
        {.Nome = "total reached before the last positive row",
         .Pagamentos = {{1, "80.00"}, {2, "20.00"}, {2, "-20.00"}},
         .Esperado = {{9, 80}},
         .Itens = {{1, "1", "80.00", "80.00"}}},
        // 0.10 + 0.20 is 0.30000000000000004 in doubles, not the total 0.30: what was paid never
        // equals the total exactly, so the card row after them is sent too (its change is not).
        {.Nome = "doubles: paid differs from the total in the last bit",
         .Pagamentos = {{1, "0.10"}, {1, "0.20"}, {2, "0.05"}, {2, "-0.05"}},
         .Esperado = {{9, 0.1}, {9, 0.2}, {10, 0.05}},
         .Itens = {{1, "1", "0.30", "0.30"}},
         .QualquerOrdem = true},
    };
    int codvenda = 40;
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.Nome);
        ++codvenda;
        Sim->ClearRequests();
        Venda(codvenda, "Transmitida", c.Itens, c.Pagamentos);
        // The send is called directly. Its true result means that the 200 set in SetUp was taken
        // as acceptance.
        ASSERT_TRUE(Dm->EnviarVenda(codvenda, false));
        const auto posts = VendasPostadas();
        ASSERT_EQ(posts.size(), 1u);
        // Starts as an array, so that a message without payments would compare as [] rather than
        // null.
        json pagos = json::array();
        for (const json& p : posts[0]["pagos"]) {
            pagos.push_back({p["codigoTipoPago"], p["importe"]});
            EXPECT_EQ(p["codigoMoneda"], "986");
            EXPECT_EQ(p["cotizacion"], 1);
        }
        // Arrays compare element by element, so this sorts by type and then by amount: [9, 0.1],
        // [9, 0.2], [10, 0.05]. The expected list is written in that same order.
        if (c.QualquerOrdem) std::sort(pagos.begin(), pagos.end());
        // nlohmann compares integers and floating-point numbers by value, so 50 matches 50.0.
        EXPECT_EQ(pagos, c.Esperado);
    }
}

TEST_F(EnvioVenda, ItemsTimeAndCustomerAsTheMessageCarriesThem) {
    // Set before the sends, because the offset in "fecha" comes from the zone in force when the
    // message is built.
    test::TTimeZone zona("America/Manaus");
    Executa("insert into cliente (codcliente, razaosocialnome, cnpjcpf) values (1, 'Ana', '529.982.247-25')");
    // The three items cover a blank, an empty and a real bar code. They add up to 60 + 40 + 10 =
    // 110, the amount paid.
    Venda(51, "Transmitida",
          {{1, "2", "30.00", "60.00", "   "}, {2, "1", "40.00", "40.00", ""}, {1, "1", "10.00", "10.00"}},
          {{1, "110.00"}}, "horasaida = '18:42', codcliente = 1");
    Venda(52, "Transmitida", kDoisItens, kPagoEmDinheiro, "horasaida = '', cnpjcpf = '123.456.789-09'");

    ASSERT_TRUE(Dm->EnviarVenda(51, false));
    ASSERT_TRUE(Dm->EnviarVenda(52, false));
    const auto posts = VendasPostadas();
    ASSERT_EQ(posts.size(), 2u);
    const json& detalhes = posts[0]["detalles"];
    ASSERT_EQ(detalhes.size(), 3u);
    EXPECT_EQ(detalhes[0]["codigoArticulo"], "1");
    EXPECT_EQ(detalhes[0]["codigoBarras"], "1") << "only blanks: the product code";
    EXPECT_EQ(detalhes[1]["codigoBarras"], "2") << "empty: the product code";
    EXPECT_EQ(detalhes[2]["codigoBarras"], "7891000100103");
    EXPECT_EQ(detalhes[0]["descripcionArticulo"], "Arroz 5kg");
    EXPECT_EQ(detalhes[0]["cantidad"], 2);
    EXPECT_EQ(detalhes[0]["importeUnitario"], 30);
    EXPECT_EQ(detalhes[0]["importe"], 60);
    EXPECT_EQ(posts[0]["documentoCliente"], "529.982.247-25") << "the customer's document first";
    EXPECT_EQ(posts[1]["documentoCliente"], "123.456.789-09") << "else the one typed on the sale";
    // Hours and minutes get 59 seconds; no time is the moment the message is built. Manaus is
    // four hours behind UTC.
    EXPECT_EQ(posts[0]["fecha"], "2024-03-01T18:42:59.000-0400");
    // The date is still the sale's own; only the time comes from the clock, with its real seconds
    // instead of 59.
    EXPECT_EQ(posts[1]["fecha"], "2024-03-01T09:30:00.000-0400");
}

// Three failures at different points: after the post without an answer, before the post, and after
// an answered post. In the first and the last, the sale stays in the programme but is not marked
// as sent.
TEST_F(EnvioVenda, FailuresAreLoggedAndPassedOnWithoutMovingFlags) {
    // No answer at all: false, a log row with status 0.
    Venda(61, "Transmitida", kDoisItens, kPagoEmDinheiro);
    Sim->AddRule({"POST", ".*/movimientos", sim::CloseWithoutAnswer(), 0});
    Dm->ProcessaVenda(61);
    EXPECT_EQ(Flags(61), "t|f|f");
    // Status 0 tells a lost connection apart from an answer that refused the sale.
    EXPECT_EQ(test::LinhasLogst(*Conn).back().Codigo, 0);
    Sim->ClearRules();

    // A time that cannot be read: raised before anything is posted or logged.
    Venda(62, "Transmitida", kDoisItens, kPagoEmDinheiro, "horasaida = '25:99'");
    const size_t linhas = test::LinhasLogst(*Conn).size();
    EXPECT_THROW(Dm->ProcessaVenda(62), Exception);
    EXPECT_EQ(test::LinhasLogst(*Conn).size(), linhas);

    // The log cannot be written: the message is raised again after a second attempt.
    Venda(63, "Transmitida", kDoisItens, kPagoEmDinheiro);
    // Renaming the table makes the insert of the log row fail while the rest of the store works.
    // It has to be renamed back before the test ends, because the other tests read logst.
    Executa("alter table logst rename to logst_fora");
    Sim->ClearRequests();
    try {
        Dm->ProcessaVenda(63);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("logst"), std::string::npos) << e.what();
    }
    Executa("alter table logst_fora rename to logst");
    // The second attempt is at the log row, not at the message: Scanntech received a single post.
    // Although it answered 200, the sale is not marked, because the failure to log comes first.
    EXPECT_EQ(VendasPostadas().size(), 1u);
    EXPECT_EQ(Flags(63), "t|f|f");
}

// Adds the register's movements to the sale fixture. A closing is computed from the sales in the
// database, so these tests first write sales with Venda() and then close the day they belong to.
class EnvioFechamento : public EnvioVenda {
protected:
    // Register 7's movement of 2024-03-01, closed at 22:00 (or open).
    void Movimento(int cod, bool fechado = true) {
        // The movement belongs to codcaixa 7, the register Venda() uses. A null datafinal means
        // that it is still open, and an open movement is not sent.
        Executa(
            "insert into movimentoacumulado (codmovimentoacumulado, codcaixa, datainicial, datafinal) values "
            "(" +
            std::to_string(cod) + ", 7, '2024-03-01 07:00', " + (fechado ? "'2024-03-01 22:00'" : "null") +
            ")");
    }
    std::vector<json> FechamentosPostados() {
        std::vector<json> out;
        // Keeps only the posts on the closing route, so sale messages would not be counted.
        for (const sim::TRecordedRequest& r : Sim->Requests())
            if (r.Method == "POST" && r.Path.find("/cierresDiarios") != std::string::npos)
                out.push_back(json::parse(r.Body));
        return out;
    }
    // A movement has two marks: in the programme, and sent. There is no cancellation mark as there
    // is for sales.
    std::string FlagsMovimento(int cod) {
        return Texto(
            "select concat_ws('|', scanntech_promocaoativa, scanntech_enviado) from movimentoacumulado "
            "where codmovimentoacumulado = " +
            std::to_string(cod));
    }
};

// Ten sales of 100.00 make the net amount of 1000, and the two cancelled ones, 20.00 + 30.00, make
// the 50. The movement count includes both groups, 10 + 2 = 12. The sales to be left out are worth
// 7.00 each, so one counted by mistake would show up in the amounts.
TEST_F(EnvioFechamento, TheDayOfARegisterIsCountedFromItsProgrammeSalesWithPayments) {
    for (int i = 1; i <= 10; ++i)
        Venda(100 + i, "Transmitida", {{1, "1", "100.00", "100.00"}}, {{1, "100.00"}},
              "scanntech_promocaoativa = true");
    Venda(111, "Cancelada", {{1, "1", "20.00", "20.00"}}, {{1, "20.00"}}, "scanntech_promocaoativa = true");
    Venda(112, "Inutilizada", {{1, "1", "30.00", "30.00"}}, {{1, "30.00"}}, "scanntech_promocaoativa = true");
    // Left out: no payment, only cancelled payments, not in the programme, no NFC-e, another day.
    Venda(113, "Transmitida", {{1, "1", "7.00", "7.00"}}, {}, "scanntech_promocaoativa = true");
    Venda(114, "Transmitida", {{1, "1", "7.00", "7.00"}}, {{1, "7.00", "0", true}},
          "scanntech_promocaoativa = true");
    Venda(115, "Transmitida", {{1, "1", "7.00", "7.00"}}, {{1, "7.00"}});
    Venda(116, nullptr, {{1, "1", "7.00", "7.00"}}, {{1, "7.00"}}, "scanntech_promocaoativa = true");
    Venda(117, "Transmitida", {{1, "1", "7.00", "7.00"}}, {{1, "7.00"}},
          "scanntech_promocaoativa = true, dataemisao = '2024-03-02'");
    // Two movements of the same register and day. Only the second is processed, to show what
    // happens to the other.
    Movimento(1);
    Movimento(2);

    Dm->ProcessaMovimento(2, true);

    const auto posts = FechamentosPostados();
    ASSERT_EQ(posts.size(), 1u);
    // Compared as text, so the format of the numbers counts too: a double would be written as
    // 1000.0. The keys are in alphabetical order because nlohmann sorts them by default.
    EXPECT_EQ(posts[0].dump(), R"({"cantidadCancelaciones":2,"cantidadMovimientos":12,)"
                               R"("fechaVentas":"2024-03-01T00:00:00.000Z","montoCancelaciones":50,)"
                               R"("montoVentaLiquida":1000})");
    EXPECT_NE(Sim->Requests().back().Path.find("/cajas/3/cierresDiarios"), std::string::npos);
    const auto log = test::LinhasLogst(*Conn);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Tipo, "EnviarFechamento");
    // The log keeps the register's key, 7, while the route above carries its number, 3.
    EXPECT_EQ(log[0].CodCaixa, 7);
    EXPECT_EQ(log[0].DataFechamento, "2024-03-01");
    EXPECT_EQ(log[0].Codigo, 200);
    EXPECT_EQ(FlagsMovimento(2), "t|t");
    // Only the processed movement joins the programme, hence "f|t" here against "t|t" for movement
    // 2.
    EXPECT_EQ(FlagsMovimento(1), "f|t") << "every movement of the register's day is marked as sent";
}

// Calls EnviarFechamento directly, without ProcessaMovimento, so the programme mark stays false in
// every case and only the mark for sent follows the answer.
TEST_F(EnvioFechamento, AClosingIsMarkedOnlyWhenScanntechAnswers200) {
    const struct {
        int Status;
        bool Aceito;
    } casos[] = {{.Status = 200, .Aceito = true},  {.Status = 201, .Aceito = false},
                 {.Status = 202, .Aceito = false}, {.Status = 204, .Aceito = false},
                 {.Status = 400, .Aceito = false}, {.Status = 500, .Aceito = false}};
    Venda(131, "Transmitida", {{1, "1", "100.00", "100.00"}}, {{1, "100.00"}},
          "scanntech_promocaoativa = true");
    int cod = 10;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Status);
        ++cod;
        // The movements of these cases share one register and day, and an accepted closing marks
        // them together. Clearing the marks keeps the 200 case from carrying over into the next
        // ones.
        Executa("update movimentoacumulado set scanntech_enviado = false");
        Movimento(cod);
        Sim->SetClosingAnswer({c.Status, c.Status == 204 ? "" : "{}"});

        EXPECT_EQ(Dm->EnviarFechamento(7, cod, EncodeDateTime(2024, 3, 1, 22, 0, 0)), c.Aceito);

        EXPECT_EQ(FlagsMovimento(cod), c.Aceito ? "f|t" : "f|f");
        EXPECT_EQ(test::LinhasLogst(*Conn).back().Codigo, c.Status);
    }
}

// Covers the reasons for not posting, then a refused post, then a day with nothing to count. The
// order matters: movement 2 is first held back by the switch and then processed with it on.
TEST_F(EnvioFechamento, NothingIsPostedWhenTheClosingIsNotDueOrRefused) {
    Venda(121, "Transmitida", {{1, "1", "100.00", "100.00"}}, {{1, "100.00"}},
          "scanntech_promocaoativa = true");
    Movimento(1, false);
    Movimento(2);

    Dm->ProcessaMovimento(1, true);   // not closed
    Dm->ProcessaMovimento(2, false);  // switch off
    Dm->ProcessaMovimento(99, true);  // no such movement
    EXPECT_TRUE(FechamentosPostados().empty());
    // With the switch off the movement does not even join the programme.
    EXPECT_EQ(FlagsMovimento(2), "f|f");

    Sim->SetClosingAnswer({503, "busy"});
    Dm->ProcessaMovimento(2, true);
    EXPECT_EQ(FechamentosPostados().size(), 1u);
    EXPECT_EQ(FlagsMovimento(2), "t|f") << "in the programme, not sent";
    EXPECT_EQ(test::LinhasLogst(*Conn).back().Codigo, 503);

    // A day without programme sales: no post, no log row.
    Executa("update venda set scanntech_promocaoativa = false");
    Sim->ClearRequests();
    EXPECT_FALSE(Dm->EnviarFechamento(7, 2, EncodeDateTime(2024, 3, 1, 22, 0, 0)));
    EXPECT_TRUE(FechamentosPostados().empty());
    // The log was not cleared, so the one row is still that of the 503 above and this call added
    // none.
    EXPECT_EQ(test::LinhasLogst(*Conn).size(), 1u);
}

// Two lowercase digits per byte, high half first, as PostgreSQL's encode(..., 'hex') writes them,
// so the two can be compared directly. The unsigned char keeps bytes from 0x80 up from becoming
// negative indexes.
std::string Hex(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
}

// A literal that puts the suite's own bytes in the database: on SQL_ASCII the text's Windows-1252
// bytes, as escapes, so that nothing on the way can convert them.
std::string Literal(const std::string& texto, bool win1252) {
    // The text is not escaped, so it must not contain a single quote.
    if (!win1252) return "'" + texto + "'";
    std::string out = "E'";
    // ASCII goes in as it is, and the rest as \x with two digits. PostgreSQL reads at most two
    // digits after \x, so in "Açúcar" the ú followed by c, written \xfac, is the byte fa and then
    // the letter c.
    for (unsigned char b : Utf8ToWin1252(texto))
        out += b < 0x80 ? std::string(1, char(b)) : "\\x" + Hex({(char*)&b, 1});
    return out + "'";
}

// Older stores' databases are LATIN1, WIN1252 or SQL_ASCII rather than UTF8. What the suite wrote
// there (on SQL_ASCII in Windows-1252) reaches Scanntech as the same characters, the payment form's
// name included, and Scanntech's answer, whatever it holds, is logged as far as the database's
// encoding can hold it, without stopping the sale.
TEST(EnvioVendaPorCodificacao, TextsCrossEveryEncodingOfTheStoreDatabase) {
    // Chosen to separate the encodings: ç and á exist in all four cases, the curly quotes and the
    // long dash in Windows-1252 but not in LATIN1, and the cup in neither of the two.
    const std::string resposta = R"({"message":"Preço “inválido” — ☕"})";
    // Each description uses only characters its database can hold, since it must come out
    // unchanged. The answer is not limited that way, and what cannot be kept is expected as "?".
    // The cup is expected as "?" in the UTF8 database too, although the description there carries
    // one.
    const struct {
        const char* Codificacao;
        std::string Descricao;  // the product's, as the suite wrote it
        std::string Resposta;   // the log row of the refused post, as the database holds it
        // Also true for LATIN1: the characters left in its expected text, ç and á, have the same
        // bytes in both encodings.
        bool Win1252;           // the database holds Windows-1252 bytes (else its own encoding)
    } casos[] = {
        {.Codificacao = "UTF8",
         .Descricao = "Açúcar “cristal” — 1kg ☕",
         .Resposta = "Preço “inválido” — ?",
         .Win1252 = false},
        {.Codificacao = "WIN1252",
         .Descricao = "Açúcar “cristal” — 1kg",
         .Resposta = "Preço “inválido” — ?",
         .Win1252 = true},
        {.Codificacao = "LATIN1",
         .Descricao = "Açúcar cristal ½ kg",
         .Resposta = "Preço ?inválido? ? ?",
         .Win1252 = true},
        {.Codificacao = "SQL_ASCII",
         .Descricao = "Açúcar “cristal” — 1kg",
         .Resposta = "Preço “inválido” — ?",
         .Win1252 = true},
    };
    sim::TScanntechSimulator sim;
    const TManualClock clock(EncodeDateTime(2024, 3, 5, 9, 30, 0));
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Codificacao);
        const bool sqlAscii = std::string_view(c.Codificacao) == "SQL_ASCII";
        // Every case gets a database of its own, created in the encoding under test; only the
        // simulator and the clock are shared.
        test::TTestDatabase banco(db::TDialect::PostgreSQL,
                                  std::string("venda_") + LowerCaseAscii(c.Codificacao), true, c.Codificacao);
        db::TConnection conn(banco.Params());
        conn.Connect();
        conn.ExecuteDirect(test::kLojaScanntech);
        // The payment type is found from the form's name, so an accented name that arrived garbled
        // would not give type 10 below.
        conn.ExecuteDirect("update formapagamento set nomepagamentonfce = " +
                           Literal("Cartão de Crédito", sqlAscii) + " where codformapagamento = 2");
        conn.ExecuteDirect(
            "insert into produto (codproduto, descricao, unidademedida, ncm, cti) values (1, " +
            Literal(c.Descricao, sqlAscii) + ", 'UN', '17019900', 'T')");
        test::GravaContaScanntech(conn, sim.BaseURL(), {{"urlvendas", test::kUrlVendas}});
        conn.ExecuteDirect(
            "update config_scanntech set dataenviartudo = '2024-01-01';"
            "insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, datasaida, horasaida, "
            "valortotalnf)"
            " values (1, 1, 7, 7001, '2024-03-01', '10:15:00', 10);"
            "insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal,"
            " codigobarra) values (1, 1, 1, 1, 10, 10, '7891000100103');"
            "insert into nfce (codvenda, status) values (1, 'Transmitida');"
            "insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago) values (1, 2, 10)");
        // Here the module is built with a single connection, unlike in the fixture.
        TDMScanntech dm(conn, clock, TScanntechTimeouts{1500ms, 1000ms});

        sim.ClearRequests();
        // The refusal puts the awkward answer in the log and leaves the sale due. The second run
        // is accepted, which shows that logging that answer did not block the sale, and it gives a
        // second message to check.
        sim.SetSaleAnswer({400, resposta});
        dm.ProcessaVenda(1);
        sim.SetSaleAnswer({200, "{}"});
        dm.ProcessaVenda(1);

        std::vector<json> posts;
        for (const sim::TRecordedRequest& r : sim.Requests()) posts.push_back(json::parse(r.Body));
        ASSERT_EQ(posts.size(), 2u);
        for (const json& post : posts) {
            EXPECT_EQ(post["detalles"][0]["descripcionArticulo"], c.Descricao);
            EXPECT_EQ(post["pagos"][0]["codigoTipoPago"], 10) << "the credit card form, by its name";
        }
        db::TQuery q(conn);
        q.SetSQL(
            "select concat_ws('|', scanntech_promocaoativa, scanntech_enviado, scanntech_cancelamento) as "
            "flags"
            " from venda");
        q.Open();
        EXPECT_EQ(q.FieldByName("flags").AsString(), "t|t|f");
        q.Close();
        // The text alone would not prove what is stored, since the connection may convert it on
        // the way, so the bytes are read as hex too. The cast to bytea treats a backslash as an
        // escape, and the logged answer contains none.
        q.SetSQL(
            "select codigoresposta, resposta, encode(resposta::bytea, 'hex') as hex from logst"
            " where codigoresposta = 400");
        q.Open();
        ASSERT_EQ(q.RecordCount(), 1);
        // The answer arrives on one line and is logged indented by four spaces, so the expected
        // text has real line breaks.
        const std::string esperada = "{\n    \"message\": \"" + c.Resposta + "\"\n}";
        EXPECT_EQ(q.FieldByName("resposta").AsString(), esperada);
        EXPECT_EQ(q.FieldByName("hex").AsString(), Hex(c.Win1252 ? Utf8ToWin1252(esperada) : esperada));
    }
}

}  // namespace
}  // namespace quelvo
