// The REST client against the Scanntech simulator and against loopback ports that fail in known
// ways.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LoopbackFaults.h"
#include "ScanntechSimulator.h"
#include "platform/http/RestClient.h"

namespace quelvo::http {
namespace {

using namespace std::chrono_literals;
using sim::TAnswer;
using sim::TRule;

// Drives the client through real exchanges on loopback and checks three things: the request as the
// simulator recorded it, the response the caller can read, and the exception raised when no answer
// comes. One simulator serves the whole suite, so SetUp wipes its rules and recorded requests and
// points the client back at it before each test. A test then configures Client and Request, calls
// Request.Execute() and reads Response or the simulator's record. Tests that need a particular
// fault, or a connection count of their own, start a separate listener or simulator and move the
// base address to it.
class RestClient : public ::testing::Test {
protected:
    // The transport alone: posted bodies need not be Scanntech messages.
    static void SetUpTestSuite() { Sim = new sim::TScanntechSimulator({.CheckMessages = false}); }
    // Clearing the pointer matters because it is static: it outlives the suite's fixtures and is
    // assigned again if the suite is run repeatedly in one process.
    static void TearDownTestSuite() {
        delete Sim;
        Sim = nullptr;
    }
    // Client, Request and Response are new for each test, as the framework builds a new fixture
    // object each time. The simulator is carried over, so what a previous test left in it has to
    // be cleared here.
    void SetUp() override {
        Sim->ClearRules();
        Sim->ClearRequests();
        Client.SetBaseURL(Sim->BaseURL());
        Client.SetConnectTimeout(2000ms);
        // APostedBodyDoesNotStretchTheReadTimeOut expects the message "no data for 1 s", which
        // comes from this value; changing it means changing that text and the time bounds around
        // it.
        Client.SetReadTimeout(1000ms);
    }

    // The headers the simulator received, without those the transfer library adds by itself.
    static std::vector<std::pair<std::string, std::string>> OwnHeaders(const sim::TRecordedRequest& r) {
        // Order and repetitions are kept, so comparing the result with a list checks the sequence
        // of headers as well as their values.
        std::vector<std::pair<std::string, std::string>> own;
        // Content-Type is deliberately left in, since it comes from the request's body or the
        // client's setting. Any other header that was not asked for also stays and makes the
        // comparison fail.
        for (const auto& h : r.Headers)
            if (h.first != "Host" && h.first != "Accept" && h.first != "Content-Length") own.push_back(h);
        return own;
    }

    // The exchange ends without an answer, timed out, for the reason `why` names.
    void ExpectTimedOut(const std::string& why) {
        try {
            Request.Execute();
            // Reaching this line means an answer came. The failure is recorded without throwing,
            // so the caller's remaining checks still run.
            ADD_FAILURE() << "answered " << Response.StatusCode();
        } catch (const ERequestError& e) {
            EXPECT_EQ(e.Kind(), TFailureKind::TimedOut) << e.what();
            // The kind alone does not say which limit ended the exchange: a silence gives "no data
            // for 1 s", the whole exchange's limit "no complete answer within 1000 ms". Searching
            // for a fragment tells them apart without fixing the rest of the message.
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }

    // Shared by the tests of the suite, so a rule added through it stays in force until the next
    // SetUp.
    static sim::TScanntechSimulator* Sim;
    TRestClient Client;
    TRestResponse Response;
    // Declared last because members are initialised in declaration order and this one is
    // constructed from the two above. Execute() puts its outcome in Response.
    TRestRequest Request{Client, Response};
};

sim::TScanntechSimulator* RestClient::Sim = nullptr;

TEST_F(RestClient, AddressJoinsBaseAndResourceWithOneSlashWhenNeitherHasOne) {
    struct Case {
        const char* label;
        const char* base;
        const char* resource;
        const char* expected;
    } cases[] = {
        {.label = "neither", .base = "http://h:1/api", .resource = "v2/x", .expected = "http://h:1/api/v2/x"},
        {.label = "base has it",
         .base = "http://h:1/api/",
         .resource = "v2/x",
         .expected = "http://h:1/api/v2/x"},
        {.label = "resource has it",
         .base = "http://h:1/api",
         .resource = "/v2/x",
         .expected = "http://h:1/api/v2/x"},
        {.label = "both have it",
         .base = "http://h:1/api/",
         .resource = "/v2/x",
         .expected = "http://h:1/api//v2/x"},
        {.label = "no resource", .base = "http://h:1/api", .resource = "", .expected = "http://h:1/api"},
        {.label = "query kept as given",
         .base = "http://h:1",
         .resource = "p?estado=A B&x={y}",
         .expected = "http://h:1/p?estado=A B&x={y}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Client.SetBaseURL(c.base);
        Request.SetResource(c.resource);
        EXPECT_EQ(Request.FullURL(), c.expected);
    }
}

// Both cases run on the same Client and Request, and their order is part of the test.
TEST_F(RestClient, SendsMethodResourceHeadersInOrderAndBodyOnlyForPost) {
    // GET after POST: nothing of the body may stay behind on the reused handle.
    struct Case {
        // Also the expected method name: it is compared with what the simulator recorded.
        const char* label;
        TRestMethod method;
        bool body;
    } cases[] = {{.label = "POST", .method = TRestMethod::Post, .body = true},
                 {.label = "GET", .method = TRestMethod::Get, .body = false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Keeps received[0] below the request of this round.
        Sim->ClearRequests();
        // The expected list holds each header once, so the headers added in the previous round
        // have to be gone before they are added again.
        Request.ResetToDefaults();
        Client.SetContentType("application/json");
        Request.SetMethod(c.method);
        Request.SetResource("api/v2/caixas/7/movimientos");
        Request.AddHeader("Zeta", "1");
        // Added between two headers on purpose: Content-Type is expected at this position, after
        // Zeta and before Alpha. The GET is given a body too, and must send neither the body nor
        // its type.
        Request.AddBody(R"({"numero":"12"})", "application/json");
        // A header with an empty value must still reach the server.
        Request.AddHeader("Alpha", "");
        Request.AddHeader("backEnd-version", "27");
        Request.Execute();
        // No rule was added for this path, so the simulator answers by its own defaults. The 404
        // also shows that an error status is an ordinary answer: Execute() returns instead of
        // throwing.
        EXPECT_EQ(Response.StatusCode(), c.method == TRestMethod::Post ? 200 : 404);

        const auto received = Sim->Requests();
        ASSERT_EQ(received.size(), 1u);
        const sim::TRecordedRequest& r = received[0];
        EXPECT_EQ(r.Method, c.label);
        EXPECT_EQ(r.Target, "/api/v2/caixas/7/movimientos");
        using H = std::pair<std::string, std::string>;
        std::vector<H> expected = {{"Zeta", "1"}};
        if (c.body) expected.push_back({"Content-Type", "application/json"});
        expected.push_back({"Alpha", ""});
        expected.push_back({"backEnd-version", "27"});
        EXPECT_EQ(OwnHeaders(r), expected);
        EXPECT_EQ(r.Body, c.body ? R"({"numero":"12"})" : "");
    }
}

// An empty type given with the body means that the client's content type is used for the header.
TEST_F(RestClient, PostWithoutBodyOwnTypeUsesTheClientContentType) {
    Client.SetContentType("application/json");
    Request.SetMethod(TRestMethod::Post);
    Request.SetResource("x/cierresDiarios");
    Request.AddBody("{}", "");
    Request.Execute();
    ASSERT_EQ(Sim->Requests().size(), 1u);
    EXPECT_EQ(Sim->Requests()[0].Header("Content-Type"), "application/json");
    // "Expect: 100-continue" would make the exchange wait for an interim reply before the body
    // goes out.
    EXPECT_FALSE(Sim->Requests()[0].HasHeader("Expect"));
}

// Whether there is a JSON value depends on the content parsing, not on the declared type: ["x"]
// sent as text/plain with status 404 still gives one, while the truncated {"a": gives none.
TEST_F(RestClient, ResponseCarriesStatusContentAndJsonWhenTheContentIsJson) {
    struct Case {
        const char* label;
        TAnswer answer;
        bool json;
        // The text expected after conversion to UTF-8: the Latin-1 byte E3 in "n\xE3o" arrives as
        // the two bytes C3 A3.
        std::string content;
    } cases[] = {
        {.label = "JSON object",
         .answer = {200, R"({"b":1,"a":[true]})"},
         .json = true,
         .content = R"({"b":1,"a":[true]})"},
        {.label = "JSON sent as plain text",
         .answer = {404, R"(["x"])", "text/plain"},
         .json = true,
         .content = R"(["x"])"},
        {.label = "plain text",
         .answer = {500, "Internal failure", "text/plain"},
         .json = false,
         .content = "Internal failure"},
        {.label = "truncated JSON", .answer = {400, R"({"a":)"}, .json = false, .content = R"({"a":)"},
        {.label = "empty", .answer = {204, ""}, .json = false, .content = ""},
        {.label = "Latin-1 text",
         .answer = {409, "n\xE3o", "text/plain; charset=ISO-8859-1"},
         .json = false,
         .content = "n\xC3\xA3o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each round adds a rule for the same path without clearing the earlier ones, so the test
        // relies on the newest rule winning.
        Sim->AddRule({"GET", "/answer", c.answer});
        Request.SetResource("answer");
        Request.Execute();
        EXPECT_EQ(Response.StatusCode(), c.answer.Status);
        EXPECT_EQ(Response.Content(), c.content);
        // Stops the test on a mismatch, because the pointer is dereferenced next.
        ASSERT_EQ(Response.JSONValue() != nullptr, c.json);
        // Member order is kept as received.
        if (c.json) {
            // dump() writes without spaces, which is why the JSON cases are written compactly.
            EXPECT_EQ(Response.JSONValue()->dump(), c.content);
        }
    }
}

TEST_F(RestClient, FailuresAreReportedByKindAndLeaveNoAnswer) {
    // These listeners must live until the loop ends, since the cases hold only their addresses.
    sim::TSilentListener silent;
    sim::TFullBacklogListener full;
    sim::TRefusingPort refusing;
    sim::TScanntechSimulator dropping;
    // Matches whatever method and path arrives, so the resource used below does not matter.
    dropping.AddRule({"*", ".*", sim::CloseWithoutAnswer()});
    struct Case {
        const char* label;
        std::string base;
        TFailureKind kind;
    } cases[] = {
        {.label = "host not resolved",
         .base = sim::UnresolvableBaseURL(),
         .kind = TFailureKind::HostNotResolved},
        {.label = "connection refused", .base = refusing.BaseURL(), .kind = TFailureKind::ConnectFailed},
        {.label = "no answer within the read time-out",
         .base = silent.BaseURL(),
         .kind = TFailureKind::TimedOut},
        {.label = "connection not completed within the connect time-out",
         .base = full.BaseURL(),
         .kind = TFailureKind::TimedOut},
        {.label = "TLS to a plain HTTP server",
         .base = "https://127.0.0.1:" + std::to_string(Sim->Port()),
         .kind = TFailureKind::Tls},
        {.label = "closed without an answer", .base = dropping.BaseURL(), .kind = TFailureKind::Other},
        {.label = "no scheme",
         .base = "127.0.0.1:" + std::to_string(Sim->Port()),
         .kind = TFailureKind::Other},
    };
    // Long enough for a TLS handshake on a busy machine; the full queue still ends in a time-out.
    Client.SetConnectTimeout(1500ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A previous answer must not survive a failed exchange.
        Client.SetBaseURL(Sim->BaseURL());
        Request.SetResource("x/solicitudes/movimientos");
        Request.Execute();
        // Without a real answer first, the checks for an emptied response would pass on an object
        // that was never filled.
        ASSERT_EQ(Response.StatusCode(), 200);

        Client.SetBaseURL(c.base);
        try {
            Request.Execute();
            ADD_FAILURE() << "no failure";
        } catch (const ERequestError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
        }
        // Zero stands for no answer, as opposed to any status a server sent.
        EXPECT_EQ(Response.StatusCode(), 0);
        EXPECT_EQ(Response.Content(), "");
        EXPECT_EQ(Response.JSONValue(), nullptr);
        // The successful exchange just before has set these times, so zero shows that the failed
        // one does not leave old figures behind.
        EXPECT_EQ(Request.Timing().Exchange.count(), 0);
        EXPECT_EQ(Request.Timing().Processing.count(), 0);
    }
}

TEST_F(RestClient, RequestTimeOutOverridesTheClients) {
    sim::TSilentListener silent;
    Client.SetBaseURL(silent.BaseURL());
    Client.SetReadTimeout(30000ms);
    Request.SetReadTimeout(1000ms);
    // A steady clock is used for elapsed time because changes to the system time do not affect it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Request.Execute(), ERequestError);
    // Far below the client's 30 s: the request's own second applied.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// The transfer library's own low-speed check averages over several seconds, so a body just sent
// would keep a silent server's exchange alive far past the read time-out.
TEST_F(RestClient, APostedBodyDoesNotStretchTheReadTimeOut) {
    sim::TScanntechSimulator holding({.CheckMessages = false});
    // The delay lies far beyond the 3 s bound below, so an answer cannot be what ends the
    // exchange.
    holding.AddRule({"POST", ".*", sim::Delayed(20s)});
    Client.SetBaseURL(holding.BaseURL());
    // Two sizes, because under an averaging check a larger body would keep the exchange looking
    // active for longer.
    for (const std::size_t size : {std::size_t{600}, std::size_t{60000}}) {
        SCOPED_TRACE(size);
        Request.ResetToDefaults();
        Request.SetMethod(TRestMethod::Post);
        Request.SetResource("x/movimientos");
        Request.AddBody(std::string(size, 'v'), "application/json");
        const auto start = std::chrono::steady_clock::now();
        ExpectTimedOut("no data for 1 s");
        // One second of silence, noticed within about another.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    }
}

// An answer that trickles in (a byte every 250 ms, never a second of silence) ends at the whole
// exchange's limit when there is one; the same answer arrives complete without one, and the limit
// is not left behind for the next exchange on the same connection.
TEST_F(RestClient, TotalTimeOutEndsAnAnswerThatTricklesIn) {
    sim::TPackage lento;
    lento.Bytes = std::string(12, 'x');
    lento.BlockSize = 1;
    // The gaps stay well under the 1000 ms read time-out, which therefore cannot be what stops
    // this exchange.
    lento.BlockDelay = 250ms;
    Sim->SetPackage("/gotas", lento);
    Request.SetResource("gotas");
    Request.SetTotalTimeout(1000ms);
    const auto start = std::chrono::steady_clock::now();
    ExpectTimedOut("no complete answer within 1000 ms");
    // Well before the 3 s the whole answer takes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    // Bytes that arrived before the limit do not count as an answer.
    EXPECT_EQ(Response.StatusCode(), 0);

    // Drops the 1000 ms limit. The second exchange needs about 12 x 250 ms = 3 s, so it would fail
    // if the limit were still in force.
    Request.ResetToDefaults();
    Request.SetResource("gotas");
    Request.Execute();
    EXPECT_EQ(Response.StatusCode(), 200);
    EXPECT_EQ(Response.Content(), lento.Bytes);
}

TEST_F(RestClient, ExchangeTimingCoversTheWaitForTheAnswer) {
    Sim->AddRule({"GET", "/slow", sim::Delayed(300ms)});
    Request.SetResource("slow");
    Request.Execute();
    const TExecutionTiming& t = Request.Timing();
    // Only a lower bound is checked here; how much longer the exchange takes depends on the
    // machine.
    EXPECT_GE(t.Exchange, 300ms);
    EXPECT_EQ(t.Total(), t.Preparation + t.Exchange + t.Processing);
}

TEST_F(RestClient, OneConnectionServesEveryExchangeAcrossResetsMethodsAndErrorStatuses) {
    // A simulator of its own starts its connection and request counts from zero, apart from what
    // other tests did.
    sim::TScanntechSimulator own;
    Client.SetBaseURL(own.BaseURL());
    for (int i = 0; i < 40; ++i) {
        Request.ResetToDefaults();
        Client.ResetToDefaults();
        // Has to follow the client's reset, so that the address is set whatever the reset did to
        // it.
        Client.SetBaseURL(own.BaseURL());
        // The two remainders mix method and path: i = 0 is a GET of "missing", 1 a POST to
        // "a/movimientos", 2 a GET of "a/movimientos", 3 a POST to "missing".
        Request.SetMethod(i % 2 ? TRestMethod::Post : TRestMethod::Get);
        Request.SetResource(i % 3 ? "a/movimientos" : "missing");
        if (i % 2) Request.AddBody("{}", "application/json");
        Request.Execute();
        // Any status will do, as long as there was an answer; errors are part of the mix.
        ASSERT_NE(Response.StatusCode(), 0);
    }
    EXPECT_EQ(own.Requests().size(), 40u);
    EXPECT_EQ(own.ConnectionCount(), 1u);
}

TEST_F(RestClient, ConnectionDroppedByTheServerIsReplacedOnTheNextExchange) {
    sim::TScanntechSimulator own;
    own.AddRule({"GET", "/drop", sim::CloseWithoutAnswer()});
    Client.SetBaseURL(own.BaseURL());
    Request.SetResource("x/solicitudes/movimientos");
    Request.Execute();
    Request.SetResource("drop");
    EXPECT_THROW(Request.Execute(), ERequestError);
    // Read after the failed exchange, so the check does not depend on how many connections that
    // exchange itself used.
    const std::size_t afterDrop = own.ConnectionCount();
    Request.SetResource("x/solicitudes/movimientos");
    Request.Execute();
    EXPECT_EQ(Response.StatusCode(), 200);
    EXPECT_EQ(own.ConnectionCount(), afterDrop + 1);
}

}  // namespace
}  // namespace quelvo::http
