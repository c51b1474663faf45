// The Scanntech simulator itself: built-in routes, rules, the rules file and the command form.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ScanntechSimulator.h"
#include "platform/http/RestClient.h"
#include "scanntech/uScannTechFechamento.h"
#include "scanntech/uScannTechVenda.h"

namespace quelvo::sim {
namespace {

using namespace std::chrono_literals;

// Starts simulators and drives them over HTTP with the program's own REST client, so that routing,
// rules, message checks and recording are seen from the client's side. A request is answered by a
// matching rule if there is one, otherwise by the built-in route, whose answer a test may set
// beforehand. The fixture's helpers reuse one client, request and response, and this struct copies
// status and body out of them so that the next request does not change them. The last test runs
// the simulator as a separate command instead.
struct TReply {
    int Status;
    std::string Body;
};

// A sale as the monitor posts it: one item, one payment, empty texts as null.
std::string Venda() {
    uScannTechVenda::TVenda v;
    v.Total = 80;
    v.Fecha = EncodeDateTime(2022, 6, 25, 9, 53, 59);
    v.DescuentoTotal = 20;
    v.Numero = "1";
    uScannTechVenda::TPagos& p = v.Pagos.emplace_back();
    p.CodigoTipoPago = 9;
    p.Importe = 80;
    uScannTechVenda::TProduto& d = v.Detalles.emplace_back();
    d.CodigoArticulo = d.CodigoBarras = "1";
    d.DescripcionArticulo = "PRODUTO";
    d.Cantidad = 1;
    d.ImporteUnitario = 100;
    d.Importe = 80;
    d.Descuento = 20;
    // The posted form and not the serialised one, so the simulator's check is exercised with the
    // offset in fecha and nulls for empty texts.
    return v.GetJsonEnvio();
}

std::string Fechamento() {
    uScannTechFechamento::TFechamento f;
    f.QtdVendas = 12;
    f.QtdCancelamento = 2;
    f.DataMovimento = EncodeDate(2022, 6, 25);
    f.TotalVenda = 1000;
    // A fraction, so that the check of the closing meets an amount that is not whole.
    f.TotalCancelamento = 50.5;
    return f.GetAsJson();
}

// A valid message for the route, so that posts meet the answer that was set.
std::string MensagemPara(const std::string& resource) {
    // The search respects case: a path spelt CIERRESDIARIOS would get a sale here, so tests with
    // such a path must pass their own body.
    return resource.find("cierresDiarios") != std::string::npos ? Fechamento() : Venda();
}

// The test framework builds a new fixture for each test, so nothing carries over between tests.
// Within one test each call overwrites Response, which can be read for details such as the content
// type until the next call.
class ScanntechSimulator : public ::testing::Test {
protected:
    TReply Send(TScanntechSimulator& sim, http::TRestMethod method, const std::string& resource,
                const std::string& body = {}) {
        // Set on each call, since a test may run more than one simulator and each has its own
        // port.
        Client.SetBaseURL(sim.BaseURL());
        // Clears what the call before had set, so that a GET after a POST does not carry its body
        // or headers.
        Request.ResetToDefaults();
        Request.SetMethod(method);
        Request.SetResource(resource);
        // An empty body adds no body and no content type at all, which is how the empty-post case
        // is sent.
        if (!body.empty()) Request.AddBody(body, "application/json");
        Request.Execute();
        return {Response.StatusCode(), Response.Content()};
    }
    TReply Get(TScanntechSimulator& sim, const std::string& resource) {
        return Send(sim, http::TRestMethod::Get, resource);
    }
    // Adds a body that passes the message check, chosen by the path. The overload below sends the
    // given text as it stands, however malformed.
    TReply Post(TScanntechSimulator& sim, const std::string& resource) {
        return Send(sim, http::TRestMethod::Post, resource, MensagemPara(resource));
    }
    TReply Post(TScanntechSimulator& sim, const std::string& resource, const std::string& body) {
        return Send(sim, http::TRestMethod::Post, resource, body);
    }

    http::TRestClient Client;
    http::TRestResponse Response;
    // Must stay below Client and Response: members are initialised in the order of declaration,
    // and this one is built from both.
    http::TRestRequest Request{Client, Response};
};

TEST_F(ScanntechSimulator, BuiltInRoutesServeWhatWasSet) {
    TScanntechSimulator sim;
    // The sale answer and the closings re-send list are left unset on purpose, so that the table
    // also shows their defaults, {} and [].
    sim.SetPromotions("ACEPTADA", {200, R"({"results":[{"id":1}],"total":1})"});
    sim.SetPromotions("RECHAZADA", {503, "fora", "text/plain"});
    sim.SetResendMovements({200, R"([{"codigoCaja":1}])"});
    sim.SetClosingAnswer({400, R"({"erro":"x"})"});
    const std::string p = "api-minoristas/api/v2/minoristas/1/locales/2/";
    struct Case {
        const char* label;
        bool post;
        std::string resource;
        int status;
        std::string body;
    } cases[] = {
        {.label = "promotions by query",
         .post = false,
         .resource = p + "promociones?estado=ACEPTADA",
         .status = 200,
         .body = R"({"results":[{"id":1}],"total":1})"},
        {.label = "promotions by path",
         .post = false,
         .resource = p + "Promociones/RECHAZADA",
         .status = 503,
         .body = "fora"},
        {.label = "promotions of an unknown state",
         .post = false,
         .resource = p + "promociones?estado=OUTRA",
         .status = 200,
         .body = R"({"results":[],"total":0})"},
        {.label = "movements re-send list",
         .post = false,
         .resource = p + "solicitudes/movimientos",
         .status = 200,
         .body = R"([{"codigoCaja":1}])"},
        {.label = "closings re-send list",
         .post = false,
         .resource = p + "solicitudes/cierresDiarios",
         .status = 200,
         .body = "[]"},
        {.label = "sale", .post = true, .resource = p + "cajas/3/movimientos", .status = 200, .body = "{}"},
        {.label = "closing",
         .post = true,
         .resource = p + "cajas/3/cierresDiarios",
         .status = 400,
         .body = R"({"erro":"x"})"},
        {.label = "anything else",
         .post = false,
         .resource = p + "outra",
         .status = 404,
         .body = "Not Found"},
    };
    // One simulator serves all the cases. A promotion state with no answer set gets an empty list
    // with 200, while an unknown path gets 404. Promotions are found by query or by path, and the
    // capital P shows that case does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Posts carry a valid message, so the closing's 400 comes from the answer set above and
        // not from the message check.
        const TReply reply = c.post ? Post(sim, c.resource) : Get(sim, c.resource);
        EXPECT_EQ(reply.Status, c.status);
        EXPECT_EQ(reply.Body, c.body);
    }
}

TEST_F(ScanntechSimulator, NewestMatchingRuleWinsAndLimitedRulesRetire) {
    TScanntechSimulator sim;
    sim.AddRule({"POST", ".*/movimientos", {500, "sempre"}});
    // The last value limits the rule to two answers. The lower-case method and the capitals in the
    // path must match all the same.
    sim.AddRule({"post", ".*/CAJAS/7/.*", {409, "duas vezes"}, 2});
    // The newest rule, and its path fits the posts too, but its method does not, so the posts pass
    // on to the older rules.
    sim.AddRule({"GET", ".*/movimientos", {418, "só GET"}});
    EXPECT_EQ(Post(sim, "a/cajas/7/movimientos").Body, "duas vezes");
    EXPECT_EQ(Post(sim, "a/cajas/7/movimientos").Body, "duas vezes");
    // The limited rule has been used up by the two posts before, so the oldest rule answers.
    EXPECT_EQ(Post(sim, "a/cajas/7/movimientos").Body, "sempre");
    EXPECT_EQ(Get(sim, "a/cajas/7/movimientos").Status, 418);
    sim.ClearRules();
    // With the rules gone, the built-in sale route answers again.
    EXPECT_EQ(Post(sim, "a/cajas/7/movimientos").Status, 200);
}

TEST_F(ScanntechSimulator, RulesFileSetsRulesAndAnswers) {
    TScanntechSimulator sim;
    // A body may be given as text, sent as it stands, or as a JSON value, which is written out
    // compactly. The second rule names no method and is met with a GET below.
    sim.Configure(R"({
        "rules": [{"method": "POST", "path": ".*/cajas/2/movimientos", "status": 500, "body": "falha",
                   "contentType": "text/plain"},
                  {"path": "/caido", "close": true}],
        "promotions": {"ACEPTADA": {"body": {"results": [], "total": 0}}},
        "resendMovements": {"body": [{"codigoCaja": 1}]},
        "resendClosings": {"status": 204, "body": ""},
        "sale": {"status": 201, "body": {}},
        "closing": {"status": 202, "body": "ok"}
    })");
    EXPECT_EQ(Post(sim, "x/cajas/2/movimientos").Body, "falha");
    EXPECT_EQ(Response.ContentType(), "text/plain");
    // Register 3 does not fit the rule for register 2, so the sale answer from the same text is
    // used.
    EXPECT_EQ(Post(sim, "x/cajas/3/movimientos").Status, 201);
    EXPECT_EQ(Post(sim, "x/cajas/3/cierresDiarios").Body, "ok");
    EXPECT_EQ(Get(sim, "x/promociones?estado=ACEPTADA").Body, R"({"results":[],"total":0})");
    EXPECT_EQ(Get(sim, "x/solicitudes/movimientos").Body, R"([{"codigoCaja":1}])");
    EXPECT_EQ(Get(sim, "x/solicitudes/cierresDiarios").Status, 204);
    // The close rule ends the connection without an answer, which the client reports as an
    // exception and not as a status.
    EXPECT_THROW(Get(sim, "caido"), http::ERequestError);

    // Unknown keys at either level, a pattern that does not compile, a status given as text and
    // anything but an object must be refused. Otherwise a misspelt rules file would leave the
    // default answers in place and say nothing.
    for (const char* wrong :
         {R"({"regras": []})", R"({"sale": {"stauts": 200}})", R"({"rules": [{"path": "("}]})",
          R"({"sale": {"status": "200"}})", "[]", "not json"}) {
        SCOPED_TRACE(wrong);
        EXPECT_THROW(sim.Configure(wrong), std::runtime_error);
    }
}

// The update server's routes, set from the rules file: the version query only with the right
// Basic credentials, the package whole and shorter than announced.
TEST_F(ScanntechSimulator, UpdateServerRoutesFromTheRulesFile) {
    const std::string pacote = ::testing::TempDir() + "sim-pacote.bin";
    // The temporary stream is destroyed at the end of the statement, so the file is complete
    // before the simulator uses it.
    std::ofstream(pacote, std::ios::binary) << std::string(1000, 'p');
    TScanntechSimulator sim;
    // The literal is broken twice to insert the package path, which must therefore hold nothing
    // that JSON would need escaped. The getOnly of 10 cuts the 1000-byte file to 10 bytes in the
    // answer.
    sim.Configure(R"({
        "updateCredentials": {"user": "torvane", "password": "segredo"},
        "versions": {"QuelvoMonitorScanntech": {"body": {"versao": 28}}},
        "packages": {"/pacotes/a.zip": {"file": ")" +
                  pacote + R"("},
                     "/pacotes/curto.zip": {"file": ")" +
                  pacote + R"(", "getOnly": 10}}
    })");
    struct TCaso {
        const char* Recurso;
        const char* Autorizacao;  // "" sends none
        int Status;
        // Expected length of the body. {"versao":28} has 13 characters, and Not Found has 9.
        std::size_t Tamanho;
    } casos[] = {
        {.Recurso = "getversao?projeto=QuelvoMonitorScanntech",
         .Autorizacao = "dG9ydmFuZTpzZWdyZWRv",
         .Status = 200,
         .Tamanho = 13},
        {.Recurso = "getversao?projeto=QuelvoMonitorScanntech",
         .Autorizacao = "dG9ydmFuZTpvdXRyYQ==",
         .Status = 401,
         .Tamanho = 12},
        {.Recurso = "getversao?projeto=QuelvoMonitorScanntech",
         .Autorizacao = "",
         .Status = 401,
         .Tamanho = 12},
        {.Recurso = "getversao?projeto=Outro",
         .Autorizacao = "dG9ydmFuZTpzZWdyZWRv",
         .Status = 404,
         .Tamanho = 9},
        {.Recurso = "pacotes/a.zip", .Autorizacao = "", .Status = 200, .Tamanho = 1000},
        {.Recurso = "pacotes/curto.zip", .Autorizacao = "", .Status = 200, .Tamanho = 10},
        {.Recurso = "pacotes/nada.zip", .Autorizacao = "", .Status = 404, .Tamanho = 9},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(std::string(c.Recurso) + " " + c.Autorizacao);
        Client.SetBaseURL(sim.BaseURL());
        Request.ResetToDefaults();
        Request.SetResource(c.Recurso);
        // An empty value adds no header at all, which is a separate case from wrong credentials;
        // both must give 401 for the version query. The packages are served without credentials.
        if (*c.Autorizacao) Request.AddHeader("Authorization", std::string("Basic ") + c.Autorizacao);
        Request.Execute();
        EXPECT_EQ(Response.StatusCode(), c.Status);
        EXPECT_EQ(Response.Content().size(), c.Tamanho);
    }
    EXPECT_EQ(Get(sim, "getversao?projeto=QuelvoMonitorScanntech").Status, 401);
    // A package file that does not exist is reported when the rules are set, not at the first
    // download.
    EXPECT_THROW(sim.Configure(R"({"packages": {"/x": {"file": "/nao/existe"}}})"), std::runtime_error);
}

TEST_F(ScanntechSimulator, PostedSalesAndClosingsMustHaveScanntechsForm) {
    using TJson = nlohmann::ordered_json;
    // Parses a valid message, lets the caller change it and writes it out again. The ordered form
    // keeps the other members in place, so the case differs from the valid message just by its
    // change.
    auto alterada = [](const std::string& base, auto&& mudanca) {
        TJson j = TJson::parse(base);
        mudanca(j);
        return j.dump();
    };
    // An otherwise empty sale with one item and one payment, so that the check also reaches the
    // nested members with empty texts.
    uScannTechVenda::TVenda serializada;
    serializada.Detalles.emplace_back();
    serializada.Pagos.emplace_back();
    // The closing path is in capitals to show that the route and its check ignore case.
    const std::string venda = "a/cajas/3/movimientos", fechamento = "a/cajas/3/CIERRESDIARIOS";
    // The details are compared as a list, so their order counts. They follow the order of the
    // members in Scanntech's form, not the order in which a case changes them.
    struct Case {
        const char* label;
        std::string resource;
        std::string body;
        std::vector<std::string> details;  // empty: accepted
    } cases[] = {
        {.label = "sale as posted", .resource = venda, .body = Venda(), .details = {}},
        {.label = "sale as serialised: empty texts and a zero date",
         .resource = venda,
         .body = serializada.GetAsJson(),
         .details = {}},
        {.label = "closing", .resource = fechamento, .body = Fechamento(), .details = {}},
        {.label = "members in another order, and one more",
         .resource = venda,
         .body = alterada(Venda(),
                          [](TJson& j) {
                              j["outro"] = 1;
                              // Erasing the total and adding it again moves it to the end of the
                              // message. Neither the order nor the additional member may cause a
                              // refusal.
                              j.erase("total");
                              j["total"] = 1.5;
                          }),
         .details = {}},
        {.label = "no payments and no items",
         .resource = venda,
         .body = alterada(Venda(),
                          [](TJson& j) {
                              // Empty arrays are accepted, in contrast to lists that are missing
                              // or of another kind.
                              j["pagos"] = TJson::array();
                              j["detalles"] = TJson::array();
                          }),
         .details = {}},
        {.label = "date with a colon in the offset",
         .resource = fechamento,
         .body = alterada(Fechamento(), [](TJson& j) { j["fechaVentas"] = "2022-06-25T00:00:00-03:00"; }),
         .details = {}},
        {.label = "not JSON", .resource = venda, .body = "{\"total\":", .details = {"the body is not JSON"}},
        {.label = "empty body", .resource = fechamento, .body = "", .details = {"the body is not JSON"}},
        {.label = "an array", .resource = venda, .body = "[]", .details = {"the message is not an object"}},
        {.label = "a closing sent as a sale",
         .resource = venda,
         .body = Fechamento(),
         .details = {"\"total\" is missing", "\"codigoMoneda\" is missing", "\"cotizacion\" is missing",
                     "\"fecha\" is missing", "\"documentoCliente\" is missing",
                     "\"descuentoTotal\" is missing", "\"recargoTotal\" is missing",
                     "\"cancelacion\" is missing", "\"numero\" is missing", "\"codigoCanalVenta\" is missing",
                     "\"pagos\" is missing", "\"detalles\" is missing"}},
        {.label = "values of the wrong kind",
         .resource = venda,
         .body = alterada(Venda(),
                          [](TJson& j) {
                              j["total"] = "80";
                              j["codigoCanalVenta"] = 1.5;
                              j["cancelacion"] = "false";
                              j["numero"] = 1;
                              j["fecha"] = "25/06/2022 09:53:59";
                          }),
         .details = {R"("total" is not a number: "80")",
                     "\"fecha\" is not an ISO 8601 date and time, \"\" or null: "
                     "\"25/06/2022 09:53:59\"",
                     R"("cancelacion" is not true or false: "false")", R"("numero" is not text or null: 1)",
                     R"("codigoCanalVenta" is not a whole number: 1.5)"}},
        {.label = "payment and item members",
         .resource = venda,
         .body = alterada(Venda(),
                          [](TJson& j) {
                              j["pagos"][0].erase("importe");
                              // The second entry is a text. Messages name the place by a path with
                              // an index from zero, so this one is pagos[1].
                              j["pagos"].push_back("9");
                              j["detalles"][0]["cantidad"] = nullptr;
                          }),
         .details = {R"("pagos[0].importe" is missing)", R"("pagos[1]" is not an object)",
                     R"("detalles[0].cantidad" is not a number: null)"}},
        {.label = "lists that are not arrays",
         .resource = venda,
         .body = alterada(Venda(),
                          [](TJson& j) {
                              j["pagos"] = TJson::object();
                              j["detalles"] = nullptr;
                          }),
         .details = {R"("pagos" is not an array)", R"("detalles" is not an array)"}},
        {.label = "closing without its day",
         .resource = fechamento,
         .body = alterada(Fechamento(),
                          [](TJson& j) {
                              // A day without a time is refused, because this member must hold
                              // both.
                              j["fechaVentas"] = "2022-06-25";
                              j.erase("montoVentaLiquida");
                              // Refused although its value is whole: a number written with a
                              // decimal point does not count as an integer.
                              j["cantidadMovimientos"] = 12.0;
                          }),
         .details = {R"("cantidadMovimientos" is not a whole number: 12.0)",
                     "\"fechaVentas\" is not an ISO 8601 date and time, \"\" or null: \"2022-06-25\"",
                     R"("montoVentaLiquida" is missing)"}},
    };
    TScanntechSimulator sim;
    // Statuses that differ from the check's 400 and the default 200, so an accepted message can be
    // told apart by the answer set here.
    sim.SetSaleAnswer({409, R"({"duplicada":true})"});
    sim.SetClosingAnswer({202, "{}"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Empties the record before each case; the checks below expect exactly one request and
        // read entry 0.
        sim.ClearRequests();
        const TReply reply = Post(sim, c.resource, c.body);
        ASSERT_EQ(sim.Requests().size(), 1u) << "refused posts are recorded too";
        EXPECT_EQ(sim.Requests()[0].Body, c.body);
        if (c.details.empty()) {
            // Here 409 means that the message passed the check and reached the answer that was
            // set.
            EXPECT_EQ(reply.Status, c.resource == venda ? 409 : 202) << reply.Body;
            continue;
        }
        EXPECT_EQ(reply.Status, 400);
        EXPECT_EQ(Response.ContentType(), "application/json");
        const TJson error = TJson::parse(reply.Body);
        EXPECT_EQ(error["status"], 400);
        EXPECT_EQ(error["error"], c.resource == venda ? "invalid sale" : "invalid closing");
        // The faults of a message are reported together, not just the first one.
        EXPECT_EQ(error["details"].get<std::vector<std::string>>(), c.details);
    }
}

TEST_F(ScanntechSimulator, RulesAnswerAnyBodyAndTheCheckCanBeLeftOff) {
    TScanntechSimulator sim;
    // The next two sales, whatever they hold, get 503; then the check answers again.
    sim.AddRule({"POST", ".*/movimientos", {503, "fora"}, 2});
    // The body {} would fail the check, so a 503 shows that rules are consulted before it.
    EXPECT_EQ(Post(sim, "a/cajas/1/movimientos", "{}").Status, 503);
    EXPECT_EQ(Post(sim, "a/cajas/1/movimientos").Status, 503);
    // The rule is spent after two posts: the same {} now gets 400, and a valid sale gets the
    // default 200.
    EXPECT_EQ(Post(sim, "a/cajas/1/movimientos", "{}").Status, 400);
    EXPECT_EQ(Post(sim, "a/cajas/1/movimientos").Status, 200);
    sim.AddRule({"POST", ".*/cierresDiarios", {200, "{}"}, 1});
    EXPECT_EQ(Post(sim, "a/cajas/1/cierresDiarios", "nada").Status, 200);
    EXPECT_EQ(Post(sim, "a/cajas/1/cierresDiarios", "nada").Status, 400);

    // With the check off, even text that is no JSON reaches the built-in answers.
    TScanntechSimulator unchecked({.CheckMessages = false});
    EXPECT_EQ(Post(unchecked, "a/cajas/1/movimientos", "nada").Status, 200);
    EXPECT_EQ(Post(unchecked, "a/cajas/1/cierresDiarios", "{}").Status, 200);
}

TEST_F(ScanntechSimulator, RecordKeepsHeadersInArrivalOrderAndGoesToTheRecordFile) {
    // The process number in the name keeps test runs at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("sim-record-" + std::to_string(getpid()) + ".jsonl");
    std::filesystem::remove(file);
    {
        // The inner block destroys the simulator before the file is read, so its writing is
        // finished by then.
        TScanntechSimulator sim;
        sim.SetRecordFile(file.string());
        Client.SetBaseURL(sim.BaseURL());
        Request.ResetToDefaults();
        Request.SetMethod(http::TRestMethod::Post);
        // Built by hand because the helper has no way to add headers. The query shows the
        // difference between Path, which drops it, and Target, which keeps it.
        Request.SetResource("a/cajas/1/movimientos?x=1");
        // Added before alpha and in another case, so that a record sorted by name would fail the
        // check of the order.
        Request.AddHeader("Zulu", "1");
        Request.AddHeader("alpha", "2");
        Request.AddBody("{\"n\":\"ç\"}", "application/json");
        Request.Execute();

        const auto record = sim.Requests();
        ASSERT_EQ(record.size(), 1u);
        EXPECT_EQ(record[0].Path, "/a/cajas/1/movimientos");
        EXPECT_EQ(record[0].Target, "/a/cajas/1/movimientos?x=1");
        EXPECT_EQ(record[0].Connection, 1u);
        std::vector<std::string> names;
        for (const auto& h : record[0].Headers) names.push_back(h.first);
        // This also fixes the client's own order: Host and Accept come first, added headers follow
        // as they were added, and those of the body come last.
        const std::vector<std::string> order = {"Host",  "Accept",       "Zulu",
                                                "alpha", "Content-Type", "Content-Length"};
        EXPECT_EQ(names, order);
        EXPECT_EQ(record[0].Header("ALPHA"), "2");
    }
    std::ifstream in(file);
    std::string line;
    // The record file holds one JSON object per line.
    ASSERT_TRUE(std::getline(in, line));
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["method"], "POST");
    EXPECT_EQ(json["body"], "{\"n\":\"ç\"}");
    // Index 2 follows Host and Accept. Headers are written as pairs in an array, since an object
    // would not promise their order.
    EXPECT_EQ(json["headers"][2], nlohmann::json::array({"Zulu", "1"}));
    // One request must leave exactly one line.
    EXPECT_FALSE(std::getline(in, line));
    std::filesystem::remove(file);
}

TEST_F(ScanntechSimulator, FixedPortIsTakenOrRefused) {
    TScanntechSimulator first;
    TSimulatorOptions options;
    // Asks for the port that the first simulator still holds; the second must fail in its
    // constructor instead of coming up on another port.
    options.Port = first.Port();
    EXPECT_THROW(TScanntechSimulator second(options), std::runtime_error);
}

TEST_F(ScanntechSimulator, DelayedAnswersEndWhenTheSimulatorStops) {
    // Held by pointer so that it can be destroyed in the middle of the test.
    auto sim = std::make_unique<TScanntechSimulator>();
    // The delay is twice the limit checked at the end, so a stop that waited it out could not
    // pass.
    sim->AddRule({"GET", ".*", Delayed(60s)});
    Client.SetBaseURL(sim->BaseURL());
    Request.SetResource("lento");
    // Execute blocks until the answer or a failure, so it needs its own thread while this one
    // stops the simulator.
    std::thread client([&] { EXPECT_THROW(Request.Execute(), http::ERequestError); });
    while (sim->Requests().empty()) std::this_thread::sleep_for(1ms);
    // The clock starts once the request has been recorded, so the stop is timed with a client
    // still waiting.
    const auto start = std::chrono::steady_clock::now();
    // Must come before the join: the client returns early only because the simulator goes away.
    sim.reset();
    client.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

// A server that answers bytes that are no HTTP: the client gets no status, and the request is
// still recorded; a waiter for requests is woken by it, and one whose condition never comes true
// returns at its limit.
TEST_F(ScanntechSimulator, GarbageAnswersAndWaitingForRequests) {
    TScanntechSimulator sim;
    sim.AddRule({"GET", ".*/lixo", Garbage()});
    // The raw member sends the given characters as the whole reply, with no status line or headers
    // added.
    sim.Configure(R"({"rules": [{"path": ".*/cru", "raw": "not http at all\r\n\r\n"}]})");
    // Makes a condition that is true once at least n requests are recorded. The inner function
    // copies n, because it is called after the outer one has returned.
    const auto pedidos = [](std::size_t n) {
        return [n](const std::vector<TRecordedRequest>& r) { return r.size() >= n; };
    };
    // Nothing has been sent yet, so this waits out its 50 ms and returns false.
    EXPECT_FALSE(sim.WaitForRequests(pedidos(1), 50ms));
    // The requests run in another thread so that this one can be waiting when they arrive.
    std::thread client([&] {
        for (const char* resource : {"a/lixo", "a/cru"}) {
            SCOPED_TRACE(resource);
            EXPECT_THROW(Get(sim, resource), http::ERequestError);
            EXPECT_EQ(Response.StatusCode(), 0);
        }
    });
    // Both requests must be counted although the client saw each of them fail.
    EXPECT_TRUE(sim.WaitForRequests(pedidos(2), 30s));
    // The thread uses the fixture's client, request and response, so it must end before they are
    // used again below.
    client.join();
    // The connection after a garbage answer is gone; the next request gets a real one.
    EXPECT_EQ(Get(sim, "a/solicitudes/movimientos").Status, 200);
}

TEST_F(ScanntechSimulator, CommandPrintsItsPortServesAndRecordsUntilTerminated) {
    const std::string dir = std::filesystem::temp_directory_path() / ("sim-cmd-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir + "/rules.json") << R"({"sale": {"status": 409, "body": "duplicada"}})";
        std::ofstream(dir + "/aceptada.json") << R"({"results":[],"total":7})";
    }
    // Carries the child's standard output back to the test, which learns the port from it.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // The path is passed twice, as the program to run and as its own first argument. The cast
        // gives the variable argument list a true null pointer as its end.
        execl(QUELVO_SCANNTECH_SIM, QUELVO_SCANNTECH_SIM, "--rules", (dir + "/rules.json").c_str(),
              "--promotions", ("ACEPTADA=" + dir + "/aceptada.json").c_str(), "--record",
              (dir + "/record.jsonl").c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. It ends the child at once, without running the exit
        // handlers copied from the test process, and 127 is the shell's usual code for a command
        // that could not be run.
        _exit(127);
    }
    // The parent must give up its writing end; if it kept it, fgets would wait forever on a child
    // that ended without printing.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char first[32] = {};
    // The port is the first line printed. Waiting for it also keeps the requests below from being
    // sent before the command has started.
    ASSERT_NE(fgets(first, sizeof first, lines), nullptr);
    const int port = std::atoi(first);
    // atoi gives 0 for text that is no number, so an error message in place of the port stops the
    // test here.
    ASSERT_GT(port, 0);

    // There is no simulator object in this process, so the helpers cannot be used and the address
    // is built from the port.
    Client.SetBaseURL("http://127.0.0.1:" + std::to_string(port));
    Request.SetResource("x/promociones?estado=ACEPTADA");
    Request.Execute();
    EXPECT_EQ(Response.Content(), R"({"results":[],"total":7})");
    Request.SetMethod(http::TRestMethod::Post);
    Request.SetResource("x/cajas/1/movimientos");
    // A valid sale, so that the 409 set in the rules file is met and not the 400 of the message
    // check.
    Request.AddBody(Venda(), "application/json");
    Request.Execute();
    EXPECT_EQ(Response.StatusCode(), 409);

    // The command must treat this signal as a request to finish. A process killed by the signal
    // would not count as exited in the check below, and a nonzero code fails it too.
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    fclose(lines);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Read after the child has ended, so that both requests are already in the file.
    std::ifstream record(dir + "/record.jsonl");
    std::stringstream text;
    text << record.rdbuf();
    EXPECT_NE(text.str().find(R"("target":"/x/promociones?estado=ACEPTADA")"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find(R"("method":"POST")"), std::string::npos) << text.str();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quelvo::sim
