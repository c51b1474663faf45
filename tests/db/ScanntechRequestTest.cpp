// The Scanntech data module's requests and exchange log, on PostgreSQL and the Scanntech simulator.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "LoopbackFaults.h"
#include "ManualClock.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "SuiteScanntech.h"
#include "TestDatabase.h"
#include "scanntech/uDMScanntech.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using sim::TAnswer;
using Headers = std::vector<std::pair<std::string, std::string>>;

const char kPrefix[] = "api-minoristas/api/v2/minoristas/53/locales/1/";

using TLogRow = test::TLinhaLogst;

constexpr char kBancoScanntechRequest[] = "scanntech_request";

class ScanntechRequest : public test::TSuiteComBancoESimulador<kBancoScanntechRequest, false> {
protected:
    void SetUp() override {
        Conn = std::make_unique<db::TConnection>(Banco->Params());
        Conn->Connect();
        Conn->ExecuteDirect("delete from config_scanntech; delete from logst");
        // The templates name their placeholders in every letter case.
        test::GravaContaScanntech(
            *Conn, Sim->BaseURL(),
            {{"urlvendas",
              "api-minoristas/api/v2/minoristas/{IDEMPRESA}/locales/{idLocal}/cajas/{idCaja}/movimientos"},
             {"urlfechamento",
              "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idlocal}/cajas/{IdCaja}/cierresDiarios"},
             {"urlpromocao",
              "api-minoristas/api/v2/minoristas/{idEmpresa}/locales/{idLocal}/promociones?estado={ESTADO}"}});
        Sim->ClearRules();
        Sim->ClearRequests();
        Dm = std::make_unique<TDMScanntech>(*Conn, Clock, TScanntechTimeouts{1500ms, 1000ms});
    }

    void SetConfig(const std::string& column, const std::optional<std::string>& value) {
        db::TQuery q(*Conn);
        q.SetSQL("update config_scanntech set " + column + " = :v");
        if (value) {
            q.ParamByName("v").SetString(*value);
        } else {
            q.ParamByName("v").SetNull(db::TFieldType::Text);
        }
        q.ExecSQL();
    }
    void SetBases(const std::string& b1, const std::string& b2, const std::string& b3) {
        SetConfig("urlbase", b1);
        SetConfig("urlbase2", b2);
        SetConfig("urlbase3", b3);
    }

    std::vector<TLogRow> LogRows() { return test::LinhasLogst(*Conn); }

    // The headers the module sets, in the order received (those the transfer library adds left out).
    static Headers OwnHeaders(const sim::TRecordedRequest& r) {
        Headers own;
        for (const auto& h : r.Headers)
            if (h.first != "Host" && h.first != "Accept" && h.first != "Content-Length") own.push_back(h);
        return own;
    }

    sim::TRecordedRequest OnlyRequest() {
        const auto received = Sim->Requests();
        if (received.size() != 1) throw Exception(std::to_string(received.size()) + " requests received");
        return received[0];
    }

    std::unique_ptr<db::TConnection> Conn;
    TManualClock Clock{EncodeDateTime(2024, 3, 1, 10, 0, 0, 250)};
    std::unique_ptr<TDMScanntech> Dm;
};

TEST_F(ScanntechRequest, PreparationsSendTheirAddressMethodHeadersAndBody) {
    const std::string sale = R"({"numero":"12","cancelacion":false})";
    const std::string closing = R"({"cantidadMovimientos":3})";
    struct Case {
        const char* label;
        std::function<void(TDMScanntech&)> prepare;
        const char* method;
        std::string resource;
        std::string body;
    } cases[] = {
        {.label = "sale",
         .prepare = [&](TDMScanntech& d) { d.PreparaEnvioVenda("3", sale); },
         .method = "POST",
         .resource = std::string(kPrefix) + "cajas/3/movimientos",
         .body = sale},
        {.label = "closing",
         .prepare = [&](TDMScanntech& d) { d.PreparaEnvioFechamento("12", closing); },
         .method = "POST",
         .resource = std::string(kPrefix) + "cajas/12/cierresDiarios",
         .body = closing},
        {.label = "promotions",
         .prepare = [](TDMScanntech& d) { d.PreparaConsultaPromocoes("ACEPTADA"); },
         .method = "GET",
         .resource = std::string(kPrefix) + "promociones?estado=ACEPTADA",
         .body = ""},
        {.label = "movements re-send list",
         .prepare = [](TDMScanntech& d) { d.PreparaReenvioMovimento(); },
         .method = "GET",
         .resource = std::string(kPrefix) + "solicitudes/movimientos",
         .body = ""},
        {.label = "closings re-send list",
         .prepare = [](TDMScanntech& d) { d.PreparaReenvioFechamento(); },
         .method = "GET",
         .resource = std::string(kPrefix) + "solicitudes/cierresDiarios",
         .body = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // What an earlier exchange left behind must not leak into this one.
        Sim->AddRule({"*", "/left-over", TAnswer{404, R"({"erro":1})"}});
        Dm->PreparaReenvioMovimento();
        Dm->RESTRequest1.SetResource("left-over");
        Dm->ExecutaRequisicao(1);
        ASSERT_EQ(Dm->RESTResponse1.StatusCode(), 404);
        Sim->ClearRequests();

        c.prepare(*Dm);
        EXPECT_EQ(Dm->RESTResponse1.StatusCode(), 0);
        EXPECT_EQ(Dm->RESTResponse1.Content(), "");
        EXPECT_EQ(Dm->RESTRequest1.Resource(), c.resource);
        EXPECT_EQ(Dm->RESTClient1.BaseURL(), Sim->BaseURL());
        Dm->ExecutaRequisicao(1);
        EXPECT_EQ(Dm->RESTResponse1.StatusCode(), 200);

        const sim::TRecordedRequest r = OnlyRequest();
        EXPECT_EQ(r.Method, c.method);
        EXPECT_EQ(r.Target, "/" + c.resource);
        Headers expected = {{"Authorization", "Basic dXN1YXJpbzpzZW5oYQ=="}};
        if (!c.body.empty()) expected.push_back({"Content-Type", "application/json"});
        expected.push_back({"pdv-version", "27"});
        expected.push_back({"backEnd-version", "27"});
        EXPECT_EQ(OwnHeaders(r), expected);
        EXPECT_EQ(r.Body, c.body);
    }
}

TEST_F(ScanntechRequest, AddressTemplatesAreFilledWithoutRegardToCase) {
    SetConfig("idlocal", "loja 1/ç");
    Dm->ReabreConfigScanntech();
    struct Case {
        const char* label;
        const char* modelo;
        const char* estado;
        const char* idCaja;
        const char* expected;
    } cases[] = {
        {.label = "no placeholders",
         .modelo = "api/v2/fixo",
         .estado = "X",
         .idCaja = "9",
         .expected = "api/v2/fixo"},
        {.label = "capitals",
         .modelo = "{IDEMPRESA}/{IDLOCAL}/{ESTADO}/{IDCAJA}",
         .estado = "RECHAZADA",
         .idCaja = "9",
         .expected = "53/loja 1/ç/RECHAZADA/9"},
        {.label = "every occurrence",
         .modelo = "{idEmpresa}-{idempresa}-{IdEmPrEsA}",
         .estado = "",
         .idCaja = "",
         .expected = "53-53-53"},
        {.label = "empty values remove the placeholder",
         .modelo = "p/{estado}/c/{idCaja}/",
         .estado = "",
         .idCaja = "",
         .expected = "p//c//"},
        {.label = "values inserted as they are",
         .modelo = "c/{idCaja}?e={estado}",
         .estado = "A B&c",
         .idCaja = "x/../y",
         .expected = "c/x/../y?e=A B&c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Dm->MontaURL(c.modelo, c.estado, c.idCaja), c.expected);
    }
}

TEST_F(ScanntechRequest, AuthorizationIsBase64OfUserAndPasswordInWindows1252) {
    struct Case {
        const char* label;
        std::string usuario;
        std::optional<std::string> senha;
        const char* expected;
    } cases[] = {
        {.label = "plain", .usuario = "loja", .senha = "s3nha", .expected = "Basic bG9qYTpzM25oYQ=="},
        {.label = "accented user and password",
         .usuario = "José",
         .senha = "ç",
         .expected = "Basic Sm9z6Trn"},
        {.label = "empty password", .usuario = "loja", .senha = "", .expected = "Basic bG9qYTo="},
        {.label = "no password", .usuario = "loja", .senha = std::nullopt, .expected = "Basic bG9qYTo="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetConfig("usuario", c.usuario);
        SetConfig("senha", c.senha);
        Sim->ClearRequests();
        Dm->PreparaReenvioFechamento();
        Dm->ExecutaRequisicao(1);
        EXPECT_EQ(OnlyRequest().Header("Authorization"), c.expected);
    }
}

TEST_F(ScanntechRequest, FailOverMovesOnOnlyWhenAnAddressCannotBeReached) {
    sim::TSilentListener silent;
    sim::TFullBacklogListener full;
    sim::TRefusingPort refusing;
    sim::TScanntechSimulator other;
    const std::string tls = "https://127.0.0.1:" + std::to_string(Sim->Port());
    const std::string unresolvable = sim::UnresolvableBaseURL();
    const std::string ok = Sim->BaseURL();
    struct Case {
        const char* label;
        TAnswer otherAnswer;
        std::string b1, b2, b3;
        int status;
        std::string lastBase;
    } cases[] = {
        {.label = "host not resolved, then refused, answered by 3",
         .otherAnswer = {},
         .b1 = unresolvable,
         .b2 = refusing.BaseURL(),
         .b3 = ok,
         .status = 200,
         .lastBase = ok},
        {.label = "refused, answered by 2",
         .otherAnswer = {},
         .b1 = refusing.BaseURL(),
         .b2 = ok,
         .b3 = "",
         .status = 200,
         .lastBase = ok},
        {.label = "no answer within the read time-out, answered by 2",
         .otherAnswer = {},
         .b1 = silent.BaseURL(),
         .b2 = ok,
         .b3 = "",
         .status = 200,
         .lastBase = ok},
        {.label = "connect time-out, answered by 2",
         .otherAnswer = {},
         .b1 = full.BaseURL(),
         .b2 = ok,
         .b3 = "",
         .status = 200,
         .lastBase = ok},
        {.label = "TLS failure is not retried",
         .otherAnswer = {},
         .b1 = tls,
         .b2 = ok,
         .b3 = ok,
         .status = 0,
         .lastBase = tls},
        {.label = "closed without an answer is not retried",
         .otherAnswer = sim::CloseWithoutAnswer(),
         .b1 = other.BaseURL(),
         .b2 = ok,
         .b3 = ok,
         .status = 0,
         .lastBase = other.BaseURL()},
        {.label = "an error status is an answer",
         .otherAnswer = TAnswer{503, R"({"erro":"fora"})"},
         .b1 = other.BaseURL(),
         .b2 = ok,
         .b3 = ok,
         .status = 503,
         .lastBase = other.BaseURL()},
        {.label = "an empty address is not reachable by retrying",
         .otherAnswer = {},
         .b1 = refusing.BaseURL(),
         .b2 = "",
         .b3 = ok,
         .status = 0,
         .lastBase = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        other.ClearRules();
        other.AddRule({"*", ".*", c.otherAnswer});
        SetBases(c.b1, c.b2, c.b3);
        Sim->ClearRequests();
        Dm->PreparaReenvioMovimento();
        EXPECT_NO_THROW(Dm->ExecutaRequisicao(1));
        EXPECT_EQ(Dm->RESTResponse1.StatusCode(), c.status);
        EXPECT_EQ(Dm->RESTClient1.BaseURL(), c.lastBase);
        const auto received = Sim->Requests();
        if (c.status == 200) {
            // The request went out to the last address as it was prepared.
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].Target, std::string("/") + kPrefix + "solicitudes/movimientos");
            EXPECT_EQ(received[0].Header("pdv-version"), "27");
        } else {
            EXPECT_TRUE(received.empty());
        }
        Dm->GravaLogScanntech("GetReenvioMovimento", 0, TDateTime(), 0);
        const TLogRow row = LogRows().back();
        EXPECT_EQ(row.BaseUrl, c.lastBase);
        EXPECT_EQ(row.Codigo, c.status);
    }
}

TEST_F(ScanntechRequest, NoAddressAnsweringGivesStatusZeroAndALogRowOfTheLastAttempt) {
    sim::TRefusingPort refusing;
    sim::TSilentListener silent;
    const std::string unresolvable = sim::UnresolvableBaseURL();
    // The last attempt waits a whole read time-out: only its preparation may be counted.
    SetBases(unresolvable, refusing.BaseURL(), silent.BaseURL());
    Dm->PreparaConsultaPromocoes("ACEPTADA");
    EXPECT_NO_THROW(Dm->ExecutaRequisicao(1));
    EXPECT_EQ(Dm->RESTResponse1.StatusCode(), 0);
    EXPECT_EQ(Dm->RESTResponse1.Content(), "");
    EXPECT_EQ(Dm->RESTResponse1.JSONValue(), nullptr);
    Dm->GravaLogScanntech("PROMOCAO", 0, TDateTime(), 0);

    const auto rows = LogRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Codigo, 0);
    // What happened at each address, in the order tried.
    EXPECT_EQ(rows[0].Resposta,
              "[sem resposta] host not resolved: " + std::string(64, 'a') +
                  ".example:80; connect failed: 127.0.0.1:" + std::to_string(refusing.Port()) +
                  ": Connection refused; timed out: 127.0.0.1:" + std::to_string(silent.Port()) +
                  ": no data for 1 s");
    EXPECT_EQ(rows[0].BaseUrl, silent.BaseURL());
    EXPECT_EQ(rows[0].Resource, std::string(kPrefix) + "promociones?estado=ACEPTADA");
    EXPECT_GE(rows[0].TempoGasto, 0);
    // Far below the read time-out the last attempt waited.
    EXPECT_LT(rows[0].TempoGasto, 500);
}

TEST_F(ScanntechRequest, ResponseColumnSaysWhatFailedOnlyWhenNoAnswerCame) {
    sim::TRefusingPort refusing;
    sim::TFullBacklogListener full;
    sim::TScanntechSimulator slow, closing, failing;
    slow.AddRule({"GET", ".*", sim::Delayed(3000ms)});
    closing.AddRule({"GET", ".*", sim::CloseWithoutAnswer()});
    failing.AddRule({"GET", ".*", TAnswer{503, R"({"erro":"fora"})"}});
    const std::string ok = Sim->BaseURL();
    const std::string refused =
        "connect failed: 127.0.0.1:" + std::to_string(refusing.Port()) + ": Connection refused";
    const std::string resource = std::string(kPrefix) + "solicitudes/movimientos";
    struct Case {
        const char* label;
        std::string b1, b2, b3;
        int status;
        std::optional<std::string> resposta;
    } cases[] = {
        {.label = "answer too slow, then refused twice",
         .b1 = slow.BaseURL(),
         .b2 = refusing.BaseURL(),
         .b3 = refusing.BaseURL(),
         .status = 0,
         .resposta = "[sem resposta] timed out: 127.0.0.1:" + std::to_string(slow.Port()) +
                     ": no data for 1 s; " + refused + "; " + refused},
        {.label = "connection never completed, then refused, then no address at all",
         .b1 = full.BaseURL(),
         .b2 = refusing.BaseURL(),
         .b3 = "",
         .status = 0,
         .resposta = "[sem resposta] timed out: 127.0.0.1:" + std::to_string(full.Port()) +
                     ": no connection within 1500 ms; " + refused + "; invalid address: '" + resource +
                     "' (no http:// or https://)"},
        {.label = "closed without an answer is not retried",
         .b1 = closing.BaseURL(),
         .b2 = ok,
         .b3 = ok,
         .status = 0,
         .resposta = "[sem resposta] request failed: 127.0.0.1:" + std::to_string(closing.Port()) +
                     ": Empty reply from server"},
        // An answer keeps its own content, whatever failed before it.
        {.label = "refused, then answered",
         .b1 = refusing.BaseURL(),
         .b2 = ok,
         .b3 = "",
         .status = 200,
         .resposta = std::nullopt},
        {.label = "refused, then an error status",
         .b1 = refusing.BaseURL(),
         .b2 = failing.BaseURL(),
         .b3 = "",
         .status = 503,
         .resposta = "{\n    \"erro\": \"fora\"\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetBases(c.b1, c.b2, c.b3);
        Dm->PreparaReenvioMovimento();
        Dm->ExecutaRequisicao(1);
        EXPECT_EQ(Dm->RESTResponse1.StatusCode(), c.status);
        EXPECT_EQ(Dm->FalhaTransporte(), c.status == 0 ? *c.resposta : "");
        Dm->GravaLogScanntech("GetReenvioMovimento", 0, TDateTime(), 0);
        const TLogRow row = LogRows().back();
        EXPECT_EQ(row.Codigo, c.status);
        EXPECT_EQ(row.Resposta, c.resposta);
    }

    SCOPED_TRACE("a new preparation forgets the failures of the exchange before");
    SetBases(refusing.BaseURL(), "", "");
    Dm->PreparaReenvioMovimento();
    Dm->ExecutaRequisicao(1);
    ASSERT_NE(Dm->FalhaTransporte(), "");
    Dm->PreparaReenvioMovimento();
    EXPECT_EQ(Dm->FalhaTransporte(), "");
    Dm->GravaLogScanntech("GetReenvioMovimento", 0, TDateTime(), 0);
    EXPECT_EQ(LogRows().back().Resposta, "");
}

TEST_F(ScanntechRequest, LogRowDescribesTheExchange) {
    struct Case {
        const char* label;
        TAnswer answer;
        std::optional<std::string> resposta;
    } cases[] = {
        {.label = "200 with a body leaves resposta null",
         .answer = TAnswer{200, R"({"results":[],"total":0})"},
         .resposta = std::nullopt},
        {.label = "404 with JSON stores it indented by 4",
         .answer = TAnswer{404, R"({"erro":"Não há","itens":[1,2],"vazio":{}})"},
         .resposta =
             "{\n    \"erro\": \"Não há\",\n    \"itens\": [\n        1,\n        2\n    ],\n    \"vazio\": "
             "{}\n}"},
        {.label = "404 with plain text stores it unchanged, in the 8-bit code page",
         .answer = TAnswer{404, "página não encontrada ☃\n", "text/plain"},
         .resposta = "página não encontrada ?\n"},
        {.label = "500 without a body stores empty text",
         .answer = TAnswer{500, "", "text/plain"},
         .resposta = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Conn->ExecuteDirect("delete from logst");
        Sim->SetPromotions("ACEPTADA", c.answer);
        Dm->PreparaConsultaPromocoes("ACEPTADA");
        Dm->ExecutaRequisicao(1);
        Dm->GravaLogScanntech("PROMOCAO", 0, EncodeDateTime(2024, 6, 25), 0);

        const auto rows = LogRows();
        ASSERT_EQ(rows.size(), 1u);
        const TLogRow& r = rows[0];
        EXPECT_EQ(r.Tipo, "PROMOCAO");
        EXPECT_EQ(FormatDateTimeISO(r.DataHora), "2024-03-01 10:00:00");
        EXPECT_EQ(MilliSecondsBetween(Clock.Now(), r.DataHora), 0);
        EXPECT_GE(r.TempoGasto, 0);
        EXPECT_EQ(r.BaseUrl, Sim->BaseURL());
        EXPECT_EQ(r.Resource, std::string(kPrefix) + "promociones?estado=ACEPTADA");
        EXPECT_EQ(r.Resposta, c.resposta);
        EXPECT_EQ(r.Codigo, c.answer.Status);
        // Zero register: no closing data, whatever the date.
        EXPECT_FALSE(r.CodVenda);
        EXPECT_FALSE(r.CodCaixa);
        EXPECT_FALSE(r.DataFechamento);
    }
}

TEST_F(ScanntechRequest, SaleAndClosingExchangesLogTheirKeysOneRowEachInOrder) {
    Dm->PreparaEnvioVenda("3", "{}");
    Dm->ExecutaRequisicao(1);
    Dm->GravaLogScanntech("EnviarVenda", 55, TDateTime(), 0);
    Clock.AdvanceMilliseconds(1500);
    Sim->SetClosingAnswer(TAnswer{400, R"({"erro":"x"})"});
    Dm->PreparaEnvioFechamento("3", "{}");
    Dm->ExecutaRequisicao(1);
    Dm->GravaLogScanntech("EnviarFechamento", 0, EncodeDateTime(2024, 6, 25, 23, 59, 59), 4);
    Clock.AdvanceMilliseconds(10);
    Dm->GravaLogScanntech(std::string(40, 'T'), 0, TDateTime(), 0);

    const auto rows = LogRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Tipo, "EnviarVenda");
    EXPECT_EQ(rows[0].CodVenda, 55);
    EXPECT_FALSE(rows[0].CodCaixa);
    EXPECT_FALSE(rows[0].DataFechamento);
    EXPECT_EQ(rows[0].Codigo, 200);

    EXPECT_EQ(rows[1].Tipo, "EnviarFechamento");
    EXPECT_FALSE(rows[1].CodVenda);
    EXPECT_EQ(rows[1].CodCaixa, 4);
    EXPECT_EQ(rows[1].DataFechamento, "2024-06-25");
    EXPECT_EQ(rows[1].Codigo, 400);
    EXPECT_EQ(rows[1].Resource, std::string(kPrefix) + "cajas/3/cierresDiarios");

    EXPECT_EQ(rows[2].Tipo, std::string(30, 'T'));
    EXPECT_LT(rows[0].Id, rows[1].Id);
    EXPECT_EQ(MilliSecondsBetween(rows[0].DataHora, rows[1].DataHora), 1500);
    EXPECT_EQ(MilliSecondsBetween(rows[1].DataHora, rows[2].DataHora), 10);
}

TEST_F(ScanntechRequest, DatabaseFailureWhileLoggingReachesTheCaller) {
    Dm->PreparaReenvioMovimento();
    Dm->ExecutaRequisicao(1);
    db::TQuery pid(*Conn);
    pid.SetSQL("select pg_backend_pid() as pid");
    pid.Open();
    db::TConnection admin(Banco->Params());
    admin.Connect();
    admin.ExecuteDirect("select pg_terminate_backend(" + std::to_string(pid.FieldByName("pid").AsInteger()) +
                        ")");

    EXPECT_THROW(Dm->GravaLogScanntech("GetReenvioMovimento", 0, TDateTime(), 0), db::EDatabaseError);
    db::TQuery count(admin);
    count.SetSQL("select count(*) as n from logst");
    count.Open();
    EXPECT_EQ(count.FieldByName("n").AsInteger(), 0);
}

}  // namespace
}  // namespace quelvo
