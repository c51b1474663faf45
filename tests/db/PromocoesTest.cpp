// The promotions step against PostgreSQL and the Scanntech simulator: what is stored in
// promocaoscanntech, the exchange log, the schedule, the file log and the cycle's timer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "LoopbackFaults.h"
#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "SuiteScanntech.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "common/uFuncoesUteis.h"
#include "monitor/UDM1.h"
#include "platform/Text.h"
#include "scanntech/uDMScanntech.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sim::TAnswer;

// The cycle's timer, counting how often it is switched on.
class TTimerContado final : public ITimer {
public:
    // The counter is held by reference, so it must outlive the timer. In the fixture
    // TimerHabilitado is declared before Timer for that reason, and the encoding test declares its
    // own counter just above its timer.
    explicit TTimerContado(int& habilitado) : FHabilitado(habilitado) {}
    bool Enabled() const override { return FEnabled; }
    // Switching on is counted even when the timer is already on, while switching off is not. A
    // count of 1 after a tick therefore means exactly one call with true, and not merely that the
    // timer ended up on.
    void SetEnabled(bool enabled) override {
        FEnabled = enabled;
        if (enabled) ++FHabilitado;
    }
    // The interval is a fixed 0 and SetInterval drops what it is given. Nothing here fires by
    // itself: the tests run the step through ConsultaPromocoesAgora or ExecutaTick.
    int Interval() const override { return 0; }
    void SetInterval(int) override {}

private:
    int& FHabilitado;
    bool FEnabled = false;
};

// There is no leading slash, which is how logst.resource holds it. EstadosConsultados adds the
// slash before it compares with the path of a recorded request.
const char kPromocoesPath[] = "api-minoristas/api/v2/minoristas/53/locales/1/promociones";

// The defaults make a complete promotion, so a test names just the fields it cares about.
// Designated initialisers must follow the order of declaration, so moving a field breaks the tests
// that set it next to others.
struct TPromocaoJson {
    int Id = 0;
    std::string Titulo = "Leve 3 pague 2";
    std::string Descripcion = "";
    std::string Tipo = "LLEVA_PAGA";
    std::string Autor = "";
    std::string Desde = "2024-03-01T00:00:00Z";
    std::string Hasta = "2024-03-31T00:00:00Z";
    int Limite = 0;

    // The texts go between the quotes unescaped, so a value must hold no quote, backslash or
    // control character. The "estado":"X" is sent on purpose: the stored status has to be that of
    // the query, and the key must not reach jsonpromocao. "descuento" and "beneficios" are left
    // out, so the stored JSON shows their defaults.
    std::string Json() const {
        return R"({"id":)" + std::to_string(Id) + R"(,"titulo":")" + Titulo + R"(","descripcion":")" +
               Descripcion + R"(","tipo":")" + Tipo + R"(","autor":{"descripcion":")" + Autor +
               R"("},"vigenciaDesde":")" + Desde + R"(","vigenciaHasta":")" + Hasta +
               R"(","limitePromocionesPorTicket":)" + std::to_string(Limite) +
               R"(,"estado":"X","detalles":{"precio":9.9,"paga":2,"condiciones":{"items":[{"cantidad":3,)"
               R"("articulos":[{"codigoBarras":"789","nombre":"Cola"}]}]}}})";
    }
};

// An empty list gives {"results":[],"total":0}, which is a good answer without promotions and not
// a failed one. The comma goes before each element but the first, so none is left trailing.
TAnswer Answer(const std::vector<TPromocaoJson>& promocoes) {
    std::string body = R"({"results":[)";
    for (std::size_t i = 0; i < promocoes.size(); ++i) body += (i ? "," : "") + promocoes[i].Json();
    return {200, body + R"(],"total":)" + std::to_string(promocoes.size()) + "}"};
}

// These promotions differ by id alone. They suit the tests that ask which rows were stored and
// with which status, not what the rows hold.
TAnswer Ids(std::initializer_list<int> ids) {
    std::vector<TPromocaoJson> promocoes;
    for (int id : ids) promocoes.push_back({.Id = id});
    return Answer(promocoes);
}

// The order of the fields is that of the braced row built in Linhas. The dates stay as text, so
// that a test compares the day as it was stored without a conversion in between.
struct TLinha {
    int Id = 0;
    std::string Titulo, Descricao, Tipo, Autor, DataInicio, DataFim, Json;
    int QuantidadeMaxima = 0;
    std::string Status;
};

using TLogRow = test::TLinhaLogst;

using test::GravaSomenteLeitura;
using test::SetImmutable;

constexpr char kBancoPromocoes[] = "promocoes";

class Promocoes : public test::TSuiteComBancoESimulador<kBancoPromocoes> {
protected:
    // The order matters. Leftovers are cleared before the account is written, since recusa on
    // config_scanntech would refuse it, and the simulator has its answers and the ini file is in
    // Dir before the monitor starts. The schedule begins a minute before the clock, so the query
    // is due.
    void SetUp() override {
        Main = std::make_unique<db::TConnection>(Banco->Params());
        Main->Connect();
        // A test that stops at a failed assertion never reaches its Allow, so triggers it left
        // behind are dropped here. The function is created once more on each run and only acts
        // when Refuse, or a test itself, ties it to a table.
        Main->ExecuteDirect(
            "delete from config_scanntech; delete from logst; delete from promocaoscanntech;"
            " drop trigger if exists recusa on promocaoscanntech; drop trigger if exists recusa on logst;"
            " drop trigger if exists recusa on config_scanntech;"
            " create or replace function recusa() returns trigger language plpgsql as"
            " $$ begin raise exception 'gravação recusada pelo banco'; end $$");
        test::GravaContaScanntech(*Main, Sim->BaseURL(), {{"urlpromocao", test::kUrlPromocao}});
        db::TQuery agenda(*Main);
        agenda.SetSQL("update config_scanntech set dataproximaconsultapromocao = :proxima");
        agenda.ParamByName("proxima").SetDateTime(Anterior);
        agenda.ExecSQL();
        Sim->ClearRules();
        Sim->ClearRequests();
        // Both states answer with an empty list until a test says otherwise, so a test about
        // accepted promotions need not set the rejected ones to get a complete step.
        Sim->SetPromotions("ACEPTADA", Ids({}));
        Sim->SetPromotions("RECHAZADA", Ids({}));

        // mkdtemp writes the chosen name over the six X, so it needs a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/quelvo-promocoes-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        test::TArquivoIni::Do(Banco->Params()).Grava(Dir);
        Monitor = std::make_unique<test::TMonitorObservado>(Clock, UI, View, Timer,
                                                            (Dir / "QuelvoMonitorScanntech").string(),
                                                            TScanntechTimeouts{1000ms, 1000ms});
        ASSERT_TRUE(Monitor->Inicia());
        // The count goes up before the hook runs, so a re-send step that throws is counted too.
        // The hook is looked up at each call, which lets a test set or clear OnReenvio after the
        // monitor has started.
        Monitor->AoProcessarReenvios = [this] {
            ++Reenvios;
            if (OnReenvio) OnReenvio();
        };
        // Agenda and Log point into the monitor and are valid only while it lives. Both stay null
        // when SetUp stops earlier, which TearDown allows for.
        Agenda = &Monitor->DM1().QConfigScannTech;
        Log = &Monitor->Log();
        // Whatever the start did to the timer is left out of the count.
        TimerHabilitado = 0;
    }
    // An immutable file cannot be deleted, so the flag is lifted before remove_all. It must also
    // happen before the monitor is reset, because Log belongs to it. The two checks cover a SetUp
    // that stopped halfway.
    void TearDown() override {
        if (Log) SetImmutable(Log->LogPath(), false);
        Monitor.reset();
        if (!Dir.empty()) fs::remove_all(Dir);
    }

    // One promotions step, due or not.
    void Consulta() { Monitor->ConsultaPromocoesAgora(); }

    // No promotion stored, no exchange logged, no file log; promotions 1 to 3 accepted and 4
    // rejected; and the step about to run as the first after a start, when the re-send lists are due.
    void PrimeiroPassoComQuatroPromocoes() {
        // The schedule is left alone here: a test that loops over cases has to put it back itself.
        // Removing a log file that does not exist is no error, so this also works before the first
        // failure.
        Main->ExecuteDirect("delete from promocaoscanntech; delete from logst");
        fs::remove(Log->LogPath());
        Sim->ClearRequests();
        Sim->SetPromotions("ACEPTADA", Ids({1, 2, 3}));
        Sim->SetPromotions("RECHAZADA", Ids({4}));
        Reenvios = 0;
        // Zero is the value at which the re-send lists are due; a step that gets through them
        // leaves 1, as the test of the failed re-send step shows.
        Monitor->Principal().qtdenvio = 0;
    }

    // Main is a connection of its own, apart from the monitor's, so these rows are what the
    // monitor has already committed. The order by id lets the tests address the rows by position.
    std::vector<TLinha> Linhas() {
        db::TQuery q(*Main);
        q.SetSQL(
            "select id, titulo, descricao, tipo, autor, datainicio, datafim, jsonpromocao, quantidademaxima,"
            " status from promocaoscanntech order by id");
        q.Open();
        std::vector<TLinha> rows;
        for (; !q.Eof(); q.Next())
            rows.push_back({q.FieldByName("id").AsInteger(), q.FieldByName("titulo").AsString(),
                            q.FieldByName("descricao").AsString(), q.FieldByName("tipo").AsString(),
                            q.FieldByName("autor").AsString(), q.FieldByName("datainicio").AsString(),
                            q.FieldByName("datafim").AsString(), q.FieldByName("jsonpromocao").AsString(),
                            q.FieldByName("quantidademaxima").AsInteger(),
                            q.FieldByName("status").AsString()});
        return rows;
    }
    std::vector<std::pair<int, std::string>> IdsEStatus() {
        std::vector<std::pair<int, std::string>> out;
        for (const TLinha& l : Linhas()) out.emplace_back(l.Id, l.Status);
        return out;
    }

    std::vector<TLogRow> LogRows() { return test::LinhasLogst(*Main); }

    // dataproximaconsultapromocao as the database has it; nullopt for null.
    std::optional<TDateTime> Proxima() {
        // The value is read afresh with a query on Main and not taken from Agenda, whose open row
        // could hold a change that never reached the database.
        db::TQuery q(*Main);
        q.SetSQL("select dataproximaconsultapromocao as p from config_scanntech");
        q.Open();
        if (q.FieldByName("p").IsNull()) return std::nullopt;
        return q.FieldByName("p").AsDateTime();
    }

    // Returns the query string of each request, in the order they were recorded, and checks on the
    // way that nothing but the promotions address was called. A target without "?" comes back
    // whole, since npos + 1 wraps to 0, and so fails the comparison instead of throwing.
    std::vector<std::string> EstadosConsultados() {
        std::vector<std::string> out;
        for (const sim::TRecordedRequest& r : Sim->Requests()) {
            EXPECT_EQ(r.Method, "GET");
            EXPECT_EQ(r.Path, std::string("/") + kPromocoesPath);
            out.push_back(r.Target.substr(r.Target.find('?') + 1));
        }
        return out;
    }

    std::string LogFile() const { return test::ReadFile(Log->LogPath()); }

    // The trigger raises an exception before the row is written, so the monitor gets a real
    // database error with the text "gravação recusada pelo banco". The optional SQL condition
    // limits it to some rows. Deletes still pass, so a test can empty the table meanwhile. The
    // name is fixed, which allows one such trigger per table.
    void Refuse(const std::string& table, const std::string& when = "true") {
        Main->ExecuteDirect("create trigger recusa before insert or update on " + table +
                            " for each row when (" + when + ") execute function recusa()");
    }
    // There is no "if exists", so this belongs after a Refuse on the same table. It goes by the
    // trigger's name alone, so it also removes one that a test created by hand as recusa with
    // another function.
    void Allow(const std::string& table) { Main->ExecuteDirect("drop trigger recusa on " + table); }

    const TDateTime Anterior = EncodeDateTime(2024, 3, 1, 9, 59, 0);  // the schedule before the step
    // The 250 milliseconds are there to be seen again: a step that ends at 10:00:00.250 has to
    // give 10:30:00.250, so a schedule cut to whole seconds would fail.
    TManualClock Clock{EncodeDateTime(2024, 3, 1, 10, 0, 0, 250)};
    TRecordingUserInterface UI;
    std::unique_ptr<db::TConnection> Main;
    fs::path Dir;
    int Reenvios = 0, TimerHabilitado = 0;
    test::TPrincipalGravada View;
    TTimerContado Timer{TimerHabilitado};
    // It is declared after the clock, the interface, the view and the timer it is given, so that
    // it is destroyed before them.
    std::unique_ptr<test::TMonitorObservado> Monitor;
    db::TQuery* Agenda = nullptr;  // the monitor's schedule
    TFileLog* Log = nullptr;
    std::function<void()> OnReenvio;
};

// Promotion 10 comes accepted in the first step and rejected in the second. Promotion 11 comes in
// both answers of the first step under two titles, which shows that one row is kept and which
// write wins.
TEST_F(Promocoes, AcceptedThenRejectedKeepsItsRowAndChangesStatus) {
    const TPromocaoJson pascoa{.Id = 10,
                               .Titulo = "Páscoa: leve 3 pague 2",
                               .Descripcion = "Chocolates da promoção",
                               .Tipo = "LLEVA_PAGA",
                               .Autor = "Loja Central",
                               .Desde = "2024-03-31T22:00:00-03:00",
                               .Hasta = "2024-04-30T23:59:59Z",
                               .Limite = 3};
    TPromocaoJson ambos{.Id = 11, .Titulo = "Aceita"};
    Sim->SetPromotions("ACEPTADA", Answer({pascoa, ambos}));
    ambos.Titulo = "Recusada";
    Sim->SetPromotions("RECHAZADA", Answer({ambos}));

    // The re-send step comes after the import and before the schedule, which takes its time from
    // the end of the step.
    std::optional<std::size_t> linhasNoReenvio;
    std::optional<TDateTime> agendaNoReenvio;
    // The hook runs inside the step, between the import and the writing of the schedule. Reading
    // through Main there shows that both rows are already committed while the schedule still has
    // its old value.
    OnReenvio = [&] {
        linhasNoReenvio = Linhas().size();
        agendaNoReenvio = Proxima();
        // Seven seconds pass inside the step. Counted from its start the next query would be at
        // 10:30:00.250, counted from its end it is at 10:30:07.250, and the latter is expected
        // below.
        Clock.AdvanceMilliseconds(7000);
    };
    Consulta();

    EXPECT_EQ(EstadosConsultados(), (std::vector<std::string>{"estado=ACEPTADA", "estado=RECHAZADA"}));
    const std::vector<TLinha> rows = Linhas();
    ASSERT_EQ(rows.size(), 2u);
    // A reference into rows, still used after the second step, so that step's rows go into a
    // vector of their own.
    const TLinha& r = rows[0];
    EXPECT_EQ(r.Id, 10);
    EXPECT_EQ(r.Titulo, "Páscoa: leve 3 pague 2");
    EXPECT_EQ(r.Descricao, "Chocolates da promoção");
    EXPECT_EQ(r.Tipo, "LLEVA_PAGA");
    EXPECT_EQ(r.Autor, "Loja Central");
    // The start was sent as 2024-03-31T22:00:00-03:00, which is 2024-04-01T01:00:00 in UTC, so the
    // stored day is one later than the day in the answer. The end was already in UTC and keeps its
    // day.
    EXPECT_EQ(r.DataInicio, "2024-04-01") << "the date of the start in UTC";
    EXPECT_EQ(r.DataFim, "2024-04-30");
    EXPECT_EQ(r.QuantidadeMaxima, 3);
    EXPECT_EQ(r.Status, "ACEPTADA");
    // The JSON is rebuilt from what was read and is no copy of the answer: the keys are in
    // alphabetical order, letters beyond ASCII are escaped, dates are in UTC with milliseconds,
    // the absent "beneficios" and "descuento" have their defaults, and "estado" is gone.
    EXPECT_EQ(
        r.Json,
        R"({"autor":{"descripcion":"Loja Central"},"descripcion":"Chocolates da promo\u00e7\u00e3o",)"
        R"("detalles":{"beneficios":{"items":[]},"condiciones":{"items":[{"articulos":[{"codigoBarras":)"
        R"("789","nombre":"Cola"}],"cantidad":3}]},"descuento":0,"paga":2,"precio":9.9},"id":10,)"
        R"("limitePromocionesPorTicket":3,"tipo":"LLEVA_PAGA","titulo":"P\u00e1scoa: leve 3 pague 2",)"
        R"("vigenciaDesde":"2024-04-01T01:00:00.000Z","vigenciaHasta":"2024-04-30T23:59:59.000Z"})");
    EXPECT_EQ(rows[1].Id, 11);
    EXPECT_EQ(rows[1].Titulo, "Recusada");
    EXPECT_EQ(rows[1].Status, "RECHAZADA") << "the state written last";

    const std::vector<TLogRow> log = LogRows();
    ASSERT_EQ(log.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(kEstadosPromocao[i]);
        EXPECT_EQ(log[i].Tipo, "PROMOCAO");
        EXPECT_EQ(log[i].Codigo, 200);
        EXPECT_EQ(log[i].Resource, std::string(kPromocoesPath) + "?estado=" + kEstadosPromocao[i]);
        // A good answer is logged with its code and address but without its body. The tests of
        // failing queries show when the text is kept.
        EXPECT_FALSE(log[i].Resposta);
    }

    EXPECT_EQ(Reenvios, 1);
    EXPECT_EQ(linhasNoReenvio, 2u);
    EXPECT_EQ(agendaNoReenvio, Anterior);
    EXPECT_EQ(Proxima(), EncodeDateTime(2024, 3, 1, 10, 30, 7, 250));
    EXPECT_FALSE(fs::exists(Log->LogPath())) << "nothing failed";

    // Later the accepted promotion comes back rejected, and the other one no longer comes.
    Sim->SetPromotions("ACEPTADA", Ids({}));
    Sim->SetPromotions("RECHAZADA", Answer({pascoa}));
    Consulta();
    const std::vector<TLinha> after = Linhas();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].Id, 10);
    EXPECT_EQ(after[0].Status, "RECHAZADA");
    EXPECT_EQ(after[0].Titulo, r.Titulo);
    EXPECT_EQ(after[0].Json, r.Json);
    EXPECT_EQ(after[1].Titulo, "Recusada") << "a promotion no longer returned keeps its row";
    // Two steps of two queries each. An answer without promotions is logged like the others.
    EXPECT_EQ(LogRows().size(), 4u);
}

TEST_F(Promocoes, TextsAreReducedToTheCodePageAndCutToTheirColumnsButKeptWholeInTheJson) {
    std::string titulo;  // 300 characters, most of them two bytes long, and then one of four bytes
    // Each "ção" has three characters and five bytes, so the 85 repetitions expected back are
    // exactly the 255 characters of the column, in 425 bytes. A cut made by bytes would give a
    // shorter title. The emoji lies beyond the cut and shows up only in the JSON.
    for (int i = 0; i < 100; ++i) titulo += "ção";
    titulo += "🎉";
    std::string cutTitulo;
    for (int i = 0; i < 85; ++i) cutTitulo += "ção";
    // The euro sign exists in Windows-1252 and stays. The cup and the face do not, and each
    // becomes a single "?", although one takes three bytes in UTF-8 and the other four.
    const std::string descricao = "Preço € 5 ☕ pão 😀";
    // Thirteen characters and 107 times "a" make 120. The column takes 100, so 87 of them are left
    // after the name. "Ā" is outside the code page and turns into "?", one character for one, so
    // the cut does not shift.
    const std::string autor = "Ā José Araújo" + std::string(107, 'a');
    TPromocaoJson p{
        .Id = 7, .Titulo = titulo, .Descripcion = descricao, .Tipo = std::string(60, 't'), .Autor = autor};
    Sim->SetPromotions("ACEPTADA", Answer({p}));
    Consulta();

    const std::vector<TLinha> rows = Linhas();
    ASSERT_EQ(rows.size(), 1u);
    const struct {
        const char* Column;
        std::string Stored, Expected;
    } cases[] = {
        {"titulo", rows[0].Titulo, cutTitulo},
        {"descricao", rows[0].Descricao, "Preço € 5 ? pão ?"},
        {"tipo", rows[0].Tipo, std::string(50, 't')},
        {"autor", rows[0].Autor, "? José Araújo" + std::string(87, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Column);
        EXPECT_EQ(c.Stored, c.Expected);
    }

    // The points of sale read the JSON as 8-bit text: it holds ASCII only, and a JSON reader gets
    // every character back, those beyond the code page too.
    const std::string& json = rows[0].Json;
    // The cast is needed because char may be signed: bytes above 0x7F would then be negative, the
    // comparison would never hold and the count would be 0 for any text.
    EXPECT_EQ(
        std::count_if(json.begin(), json.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; }),
        0)
        << json;
    EXPECT_NE(json.find(R"("descripcion":"Pre\u00e7o \u20ac 5 \u2615 p\u00e3o \ud83d\ude00")"),
              std::string::npos)
        << json;
    const nlohmann::json lido = nlohmann::json::parse(json);
    EXPECT_EQ(lido["titulo"], titulo);
    EXPECT_EQ(lido["descripcion"], descricao);
    EXPECT_EQ(lido["tipo"], std::string(60, 't'));
    EXPECT_EQ(lido["autor"]["descripcion"], autor);
}

// Stores whose table never got its primary key declared still update a promotion that comes back.
TEST_F(Promocoes, PromotionComingBackUpdatesItsRowWithoutADeclaredKey) {
    // Without the key the database would accept a second row with id 3, so the single row at the
    // end shows that the step itself finds and updates the stored promotion.
    Main->ExecuteDirect("alter table promocaoscanntech drop constraint promocaoscanntech_pkey");
    // The destructor puts the key back on every way out of the test, a failed ASSERT included, so
    // later tests on the same database find the table as it was.
    struct TRestauraChave {
        db::TConnection& Conn;
        ~TRestauraChave() { Conn.ExecuteDirect("alter table promocaoscanntech add primary key (id)"); }
    } restaura{*Main};

    Sim->SetPromotions("ACEPTADA", Answer({{.Id = 3, .Titulo = "Primeira"}}));
    Consulta();
    Sim->SetPromotions("ACEPTADA", Answer({{.Id = 3, .Titulo = "Segunda"}}));
    // Agenda is the monitor's own open dataset. Closing and opening it makes the next step work
    // from the schedule row as the database has it now.
    Agenda->Close();
    Agenda->Open();
    Consulta();

    const std::vector<TLinha> rows = Linhas();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Titulo, "Segunda");
    EXPECT_FALSE(fs::exists(Log->LogPath())) << LogFile();
}

// A query for the rejected ones that brings no JSON with promotions does not fail the step: the
// accepted ones stay stored, the exchange is logged and the schedule moves on. Code 0 stands for
// no answer at all, and a JSON error body is logged indented by four spaces.
TEST_F(Promocoes, RejectedWithoutJsonStoresOnlyTheAccepted) {
    const struct {
        const char* Label;
        TAnswer Rechazada;
        int Codigo;
        std::optional<std::string> Resposta;
    } cases[] = {
        {"connection closed without an answer", sim::CloseWithoutAnswer(), 0,
         "[sem resposta] request failed: 127.0.0.1:" + std::to_string(Sim->Port()) +
             ": Empty reply from server"},
        {"plain-text error", {500, "Internal Server Error", "text/plain"}, 500, "Internal Server Error"},
        {"empty answer", {200, ""}, 200, std::nullopt},
        {"JSON error body", {404, R"({"error":"no"})"}, 404, "{\n    \"error\": \"no\"\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Main->ExecuteDirect("delete from promocaoscanntech; delete from logst");
        Sim->SetPromotions("ACEPTADA", Ids({1, 2}));
        Sim->SetPromotions("RECHAZADA", c.Rechazada);

        Consulta();
        EXPECT_EQ(IdsEStatus(), (std::vector<std::pair<int, std::string>>{{1, "ACEPTADA"}, {2, "ACEPTADA"}}));
        const std::vector<TLogRow> log = LogRows();
        ASSERT_EQ(log.size(), 2u);
        // Row 0 is the accepted query, which is good in each case. Row 1 is the rejected one under
        // test.
        EXPECT_EQ(log[1].Codigo, c.Codigo);
        EXPECT_EQ(log[1].Resposta, c.Resposta);
        // The clock is not moved in this test, so each case expects the same time.
        EXPECT_EQ(Proxima(), EncodeDateTime(2024, 3, 1, 10, 30, 0, 250));
        Agenda->Close();
        Agenda->Open();
    }
    EXPECT_FALSE(fs::exists(Log->LogPath()));
}

TEST_F(Promocoes, AFailureIsLoggedSkipsTheRestAndLeavesTheSchedule) {
    // The counts show how far the step got. An unreadable answer is already logged but stores
    // nothing: 1 request, 1 log row. A refused exchange log stops it before the import: 1 request,
    // 0 rows. The schedule is written last, so when that is refused all four promotions, both log
    // rows and the re-send step are already done.
    const struct {
        const char* Label;
        std::function<void()> Break, Mend;
        std::vector<int> Stored;  // ids stored by the failed step
        std::size_t Requests, LogRows;
        int Reenvios;
        std::string Message;  // a part of the file log's "Erro"
    } cases[] = {
        {"answer that does not fit the promotions",
         [&] {
             Sim->SetPromotions("ACEPTADA", {200, R"({"results":[{"id":"abc"}]})"});
         },
         [&] {
             Sim->SetPromotions("ACEPTADA", Ids({1, 2, 3}));
         },
         {},
         1,
         1,
         0,
         "\"id\""},
        {"exchange log cannot be written",
         [&] { Refuse("logst"); },
         [&] { Allow("logst"); },
         {},
         1,
         0,
         0,
         "gravação recusada pelo banco"},
        {"schedule cannot be written",
         [&] { Refuse("config_scanntech"); },
         [&] { Allow("config_scanntech"); },
         {1, 2, 3, 4},
         2,
         2,
         1,
         "gravação recusada pelo banco"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        PrimeiroPassoComQuatroPromocoes();
        c.Break();

        Consulta();
        std::vector<int> stored;
        for (const TLinha& l : Linhas()) stored.push_back(l.Id);
        EXPECT_EQ(stored, c.Stored);
        EXPECT_EQ(Sim->Requests().size(), c.Requests) << "the second state is queried only after the first";
        EXPECT_EQ(LogRows().size(), c.LogRows);
        EXPECT_EQ(Reenvios, c.Reenvios);
        EXPECT_EQ(Proxima(), Anterior);
        EXPECT_EQ(Agenda->UpdatesPending(), 0u) << "no failed change is left to be applied later";
        // The dataset must also have left edit mode, or the next step would start from a half-made
        // change.
        EXPECT_EQ(Agenda->State(), db::TQueryState::Browse);
        const std::string file = LogFile();
        EXPECT_NE(file.find("Modulo      : \r\nTabela      : \r\nFunção      : ConsultaPromocoes\r\n"),
                  std::string::npos)
            << file;
        const std::size_t erro = file.find("Erro        : ");
        // The position is checked first because the next search starts from it. The message must
        // come after "Erro", so the same text elsewhere in the entry does not count.
        ASSERT_NE(erro, std::string::npos);
        EXPECT_NE(file.find(c.Message, erro), std::string::npos) << file;
        // The monitor runs unattended: a failed step is written to the file log and shows no
        // alert.
        EXPECT_TRUE(UI.Alerts().empty());

        // A minute later, with the fault gone, the step goes through.
        c.Mend();
        Agenda->Close();
        Agenda->Open();
        // The clock is never set back, so each case starts a minute later than the one before.
        // That is why the new schedule is compared with Clock.Now() and not with a fixed time.
        Clock.AdvanceMilliseconds(60000);
        Consulta();
        EXPECT_EQ(IdsEStatus(), (std::vector<std::pair<int, std::string>>{
                                    {1, "ACEPTADA"}, {2, "ACEPTADA"}, {3, "ACEPTADA"}, {4, "RECHAZADA"}}));
        EXPECT_EQ(Proxima(), IncMinute(Clock.Now(), 30));

        // Puts back the value of Anterior, which the next case expects to find untouched. The
        // change is made behind the monitor's back through Main, so Agenda has to be reopened to
        // see it.
        Main->ExecuteDirect("update config_scanntech set dataproximaconsultapromocao = '2024-03-01 09:59'");
        Agenda->Close();
        Agenda->Open();
    }
}

TEST_F(Promocoes, AFailedReSendStepIsLoggedAndNeitherUndoesTheImportNorHoldsTheSchedule) {
    Sim->SetPromotions("ACEPTADA", Ids({1, 2, 3}));
    Sim->SetPromotions("RECHAZADA", Ids({4}));
    // The hook throws after the fixture has counted the call, so this failed attempt is the first
    // of the two expected at the end.
    OnReenvio = [] { throw Exception("reenvio falhou"); };

    Consulta();

    EXPECT_EQ(IdsEStatus(), (std::vector<std::pair<int, std::string>>{
                                {1, "ACEPTADA"}, {2, "ACEPTADA"}, {3, "ACEPTADA"}, {4, "RECHAZADA"}}));
    EXPECT_EQ(Proxima(), IncMinute(Clock.Now(), 30)) << "the step is not repeated a minute later";
    const std::string file = LogFile();
    EXPECT_NE(file.find("Função      : ConsultaPromocoes\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Erro        : reenvio falhou\r\n"), std::string::npos) << file;
    EXPECT_EQ(Monitor->Principal().qtdenvio, 0) << "the lists are due again with the next step";

    // The next promotions step asks for the lists again.
    OnReenvio = nullptr;
    // Thirty minutes is the interval, so the clock now stands exactly at the time the first step
    // scheduled.
    Clock.AdvanceMilliseconds(30 * 60000);
    Consulta();
    EXPECT_EQ(Reenvios, 2);
    EXPECT_EQ(Monitor->Principal().qtdenvio, 1);
}

// A promotion the store's database will not take is a failure of its own: it is logged with its
// id and state, the other promotions of both answers are stored and the schedule moves on, so the
// answers are not fetched again every minute. A connection lost on the way still ends the step.
TEST_F(Promocoes, APromotionThatCannotBeStoredKeepsNoOtherOut) {
    // derruba ends the database session that fires it, which is the monitor's. Main has a session
    // of its own and can still read the result and remove the trigger.
    Main->ExecuteDirect(
        "create or replace function derruba() returns trigger language plpgsql as"
        " $$ begin perform pg_terminate_backend(pg_backend_pid()); return new; end $$");
    const struct {
        const char* Label;
        const char* Funcao;  // the trigger's, on promotion 2
        // With the lost connection promotion 1 remains, which shows that it was committed on its
        // own before promotion 2 was tried. With the refusal, 3 and 4 follow because the error
        // concerns one promotion only.
        std::vector<int> Stored;
        bool Concluida;  // the rejected ones queried, the re-send step run, the schedule moved
        std::string Message;
    } cases[] = {
        {"database refuses one promotion",
         "recusa",
         {1, 3, 4},
         true,
         "Promoção 2 (ACEPTADA): gravação recusada pelo banco"},
        {"connection lost while storing one", "derruba", {1}, false, "terminating connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        PrimeiroPassoComQuatroPromocoes();
        // Refuse always uses the function recusa, so the trigger is written out here. It keeps the
        // name recusa even when it runs derruba, so that Allow and the next SetUp can drop it.
        Main->ExecuteDirect(std::string("create trigger recusa before insert or update on promocaoscanntech"
                                        " for each row when (new.id = 2) execute function ") +
                            c.Funcao + "()");

        Consulta();
        std::vector<int> stored;
        for (const TLinha& l : Linhas()) stored.push_back(l.Id);
        EXPECT_EQ(stored, c.Stored);
        EXPECT_EQ(Sim->Requests().size(), c.Concluida ? 2u : 1u);
        EXPECT_EQ(Reenvios, c.Concluida ? 1 : 0);
        EXPECT_EQ(Proxima(), c.Concluida ? EncodeDateTime(2024, 3, 1, 10, 30, 0, 250) : Anterior);
        const std::string file = LogFile();
        // The second search starts one byte after the first match, so it finds only a further
        // entry. With no entry at all, npos + 1 wraps to 0 and nothing is found either; the next
        // check catches that case.
        EXPECT_EQ(file.find("Função      : ", file.find("Função      : ") + 1), std::string::npos)
            << "one entry\n"
            << file;
        EXPECT_NE(file.find("Função      : ConsultaPromocoes\r\n"), std::string::npos) << file;
        EXPECT_NE(file.find(c.Message), std::string::npos) << file;
        EXPECT_TRUE(UI.Alerts().empty());

        Allow("promocaoscanntech");
        // After derruba the monitor's connection is gone, so it has to be restored before Agenda
        // can be opened again. In the other case the connection was never lost.
        Monitor->RestabeleceConexoes();
        Main->ExecuteDirect("update config_scanntech set dataproximaconsultapromocao = '2024-03-01 09:59'");
        Agenda->Close();
        Agenda->Open();
    }
}

// An answer of thousands of promotions of varied shapes: some repeated, accented or long texts,
// authors or details missing or null, numbers in text, keys the format does not list.
std::string RespostaGrande(int quantas, int primeira) {
    // The "results" inside "meta" is a decoy: a reader that takes the first key of that name, at
    // whatever depth, would find the number 1 instead of promotions.
    std::string body = R"({"meta":{"results":[1],"pagina":1},"results":[)";
    for (int i = 0; i < quantas; ++i) {
        // With i = 5 the id is that of i = 0, and with i = 102 that of i = 97, so the later
        // promotion has to overwrite the earlier one. The id it would have had is missing from the
        // answer.
        const int id = primeira + (i % 97 == 5 ? i - 5 : i);  // now and then one sent again
        const std::string n = std::to_string(id);
        // Every ninth id is sent as text, and every fiftieth title gets 260 more letters, which
        // takes it past the 255 characters of its column.
        std::string p = R"({"id":)" + (i % 9 == 0 ? "\"" + n + "\"" : n) + R"(,"titulo":"Oferta nº )" + n +
                        (i % 50 == 0 ? std::string(260, 'x') : "") +
                        R"(","descripcion":"Café, pão e açúcar ☕ )" + std::to_string(i) + R"(","tipo":")" +
                        (i % 3 ? "LLEVA_PAGA" : "DESCUENTO") + R"(",)";
        // Null is tested before absent: i = 7 and i = 35 have a null author, i = 5 has none, and i
        // = 1 has one with a name.
        if (i % 7 == 0)
            p += R"("autor":null,)";
        else if (i % 5 != 0)
            p += R"("autor":{"descripcion":"Distribuidora )" + std::to_string(i % 40) + R"("},)";
        // The day runs from 1 to 9, so the "0" written before it always makes two digits. At 22:00
        // with -03:00 the stored day is the following one in UTC.
        p += R"("limitePromocionesPorTicket":)" + std::to_string(i % 4) + R"(,"vigenciaDesde":"2024-03-0)" +
             std::to_string(1 + i % 9) + R"(T22:00:00-03:00",)";
        if (i % 11 != 0) p += R"("vigenciaHasta":"2024-04-30T23:59:59.5Z",)";
        // Every thirteenth has null details. The others carry a number sent as text in "descuento"
        // and a bar code with an apostrophe, which must get into the SQL unharmed.
        if (i % 13 == 0)
            p += R"("detalles":null})";
        else
            p += R"("detalles":{"precio":)" + std::to_string(i % 50) +
                 R"(.25,"descuento":"1.5","paga":2,)"
                 R"("condiciones":{"items":[{"cantidad":3,"articulos":[{"codigoBarras":"789)" +
                 std::to_string(i) + R"(","nombre":"Cola"},{"codigoBarras":"78'9","nombre":"Guaraná"}]}]}}})";
        body += (i ? "," : "") + p;
    }
    return body + R"(],"total":)" + std::to_string(quantas) + "}";
}

// Read a promotion at a time, a large answer leaves every row as reading its whole document did.
TEST_F(Promocoes, ALargeAnswerStoresTheRowsOfItsWholeDocument) {
    // The ids run from 1 to 1200 and from 1000 to 1299, so the answers overlap and many accepted
    // promotions are overwritten as rejected. Together they leave 1287 rows, since some ids give
    // way to a repeated one.
    const std::string aceitas = RespostaGrande(1200, 1), recusadas = RespostaGrande(300, 1000);
    std::vector<TLinha> esperadas;
    {
        // The whole document of each answer read, then every promotion stored in order.
        TDMScanntech dm(*Main, Clock);
        // The accepted come first, as in the step. In the other order the promotions found in both
        // answers would end with the wrong status and texts.
        for (const auto& [estado, texto] :
             {std::pair{"ACEPTADA", &aceitas}, std::pair{"RECHAZADA", &recusadas}}) {
            uScannTechPromocao::TPromocoes promocoes;
            promocoes.SetAsJson(nlohmann::ordered_json::parse(*texto));
            for (const uScannTechPromocao::TResults& promocao : promocoes.Results)
                dm.GravaPromocao(promocao, estado);
        }
        esperadas = Linhas();
    }
    // Guards against a comparison of two empty or nearly empty lists, which would pass without
    // proving anything.
    ASSERT_GT(esperadas.size(), 1200u);
    // The expected rows went into the same table, so they are removed; otherwise the step would
    // only have to leave them as they are.
    Main->ExecuteDirect("delete from promocaoscanntech");

    Sim->SetPromotions("ACEPTADA", {200, aceitas});
    Sim->SetPromotions("RECHAZADA", {200, recusadas});
    Consulta();
    const std::vector<TLinha> linhas = Linhas();
    ASSERT_EQ(linhas.size(), esperadas.size());
    // All ten fields are compared through references, without copying. A field added to TLinha has
    // to be added here as well, or a difference in it goes unnoticed.
    auto campos = [](const TLinha& l) {
        return std::tie(l.Id, l.Titulo, l.Descricao, l.Tipo, l.Autor, l.DataInicio, l.DataFim, l.Json,
                        l.QuantidadeMaxima, l.Status);
    };
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        SCOPED_TRACE(esperadas[i].Id);
        ASSERT_TRUE(campos(linhas[i]) == campos(esperadas[i])) << linhas[i].Json << "\n" << esperadas[i].Json;
    }
    EXPECT_EQ(Proxima(), EncodeDateTime(2024, 3, 1, 10, 30, 0, 250));
    EXPECT_FALSE(fs::exists(Log->LogPath())) << LogFile();
}

// An answer that cannot be read stores none of its promotions, however many come before the one
// that fails: the step fails with that promotion's message, as when the whole document was read.
TEST_F(Promocoes, ALargeAnswerFailingAtItsLastPromotionStoresNone) {
    PrimeiroPassoComQuatroPromocoes();
    std::string resposta = RespostaGrande(2000, 1);
    // The last "]" of the answer closes "results", as only the total comes after it, so this
    // promotion becomes number 2001. Its "paga" is a word where a number belongs. The 2000 before
    // it are readable, so storing them while reading would leave rows behind.
    resposta.insert(resposta.rfind(']'), R"(,{"id":9999,"detalles":{"paga":"duas"}})");
    Sim->SetPromotions("ACEPTADA", {200, resposta});

    Consulta();
    EXPECT_TRUE(Linhas().empty());
    EXPECT_EQ(Sim->Requests().size(), 1u) << "the rejected ones are not queried";
    // The exchange is logged before its promotions are read, so it is on record although none was
    // stored.
    EXPECT_EQ(LogRows().size(), 1u);
    EXPECT_EQ(Reenvios, 0);
    EXPECT_EQ(Proxima(), Anterior);
    const std::string file = LogFile();
    EXPECT_NE(file.find("Função      : ConsultaPromocoes\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Erro        : Invalid value for \"paga\": \"duas\"\r\n"), std::string::npos) << file;
}

TEST_F(Promocoes, UnreachableScanntechStoresNothingAndMovesTheSchedule) {
    sim::TRefusingPort b1, b2, b3;
    // All three addresses are replaced after the monitor has started, and the log rows below show
    // that the step uses the new ones without a restart.
    Main->ExecuteDirect("update config_scanntech set urlbase = '" + b1.BaseURL() + "', urlbase2 = '" +
                        b2.BaseURL() + "', urlbase3 = '" + b3.BaseURL() + "'");
    Consulta();

    EXPECT_TRUE(Linhas().empty());
    const std::vector<TLogRow> log = LogRows();
    ASSERT_EQ(log.size(), 2u);
    std::string falhas = "[sem resposta] ";
    // The addresses are tried in order, and the log row joins their failures with "; " after one
    // single prefix. Both queries go through all three, so the two rows hold the same text.
    for (const sim::TRefusingPort* b : {&b1, &b2, &b3})
        falhas += (b == &b1 ? "" : "; ") + std::string("connect failed: 127.0.0.1:") +
                  std::to_string(b->Port()) + ": Connection refused";
    for (const TLogRow& row : log) {
        EXPECT_EQ(row.Tipo, "PROMOCAO");
        EXPECT_EQ(row.Codigo, 0);
        EXPECT_EQ(row.Resposta, falhas);
    }
    EXPECT_EQ(Reenvios, 1);
    EXPECT_EQ(Proxima(), EncodeDateTime(2024, 3, 1, 10, 30, 0, 250));
    EXPECT_FALSE(fs::exists(Log->LogPath())) << "an unreachable Scanntech is no failure";
}

TEST_F(Promocoes, NextQueryFollowsTheInterval) {
    // Without an interval, or with zero, the next query is due as soon as the step ends. Fifty
    // million minutes are 3,000,000,000 seconds, more than a signed 32-bit number holds
    // (2,147,483,647), and the LL keeps the expected milliseconds from overflowing in the test as
    // well.
    const struct {
        const char* Label;
        std::optional<int> Minutos;
        long long Milliseconds;  // from the end of the step
    } cases[] = {
        {"default interval", 30, 30 * 60000LL},
        {"no interval", std::nullopt, 0},
        {"zero", 0, 0},
        {"seconds beyond 32 bits", 50'000'000, 50'000'000 * 60000LL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The schedule is emptied before each case, so a value found afterwards was written by
        // this step and is not left from the previous one.
        Main->ExecuteDirect(
            "update config_scanntech set dataproximaconsultapromocao = null,"
            " minutosentreconsultapromocao = " +
            (c.Minutos ? std::to_string(*c.Minutos) : std::string("null")));
        Agenda->Close();
        Agenda->Open();
        Consulta();
        const std::optional<TDateTime> proxima = Proxima();
        ASSERT_TRUE(proxima);
        EXPECT_EQ(MilliSecondsBetween(Clock.Now(), *proxima), c.Milliseconds);
    }
    // Four cases with two queries each.
    EXPECT_EQ(LogRows().size(), 8u);
    EXPECT_FALSE(fs::exists(Log->LogPath()));
}

// The step's failure guard writes the file log; when that write fails too, the cycle must still
// get its timer back, or the monitor would stop for good. The failed step leaves the query due, so
// every tick runs it.
TEST_F(Promocoes, TimerComesBackWhenTheFileLogCannotBeWritten) {
    // The link to /dev/full can be opened, but each write fails for lack of space. Its content is
    // not compared, because reading the device yields zeros without end. The read-only file must
    // still hold exactly its old line.
    const struct {
        const char* Label;
        bool (*Break)(const std::string& logPath);  // false: cannot be done here
        std::optional<std::string> Kept;            // what the log file still holds
    } cases[] = {
        {"disk full",
         [](const std::string& p) {
             fs::create_symlink("/dev/full", p);
             return true;
         },
         std::nullopt},
        {"read-only log file", [](const std::string& p) { return GravaSomenteLeitura(p, "anterior\r\n"); },
         "anterior\r\n"},
    };
    // An id that is no number fails the step, which is what makes the guard write to the file log.
    Sim->SetPromotions("ACEPTADA", {200, R"({"results":[{"id":"abc"}]})"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The flag comes off first, since an immutable file cannot be removed. For the link of the
        // first case, remove deletes the link itself and leaves the device alone.
        SetImmutable(Log->LogPath(), false);
        fs::remove(Log->LogPath());
        if (!c.Break(Log->LogPath())) GTEST_SKIP() << "the file system cannot make a file immutable";
        TimerHabilitado = 0;
        // The test goes through the tick and not through the step alone, because the timer is
        // handled there. The schedule lies before the clock, so the tick finds the query due; it
        // reports false and the timer must have been switched on exactly once.
        EXPECT_FALSE(Monitor->ExecutaTick());
        EXPECT_EQ(TimerHabilitado, 1);
        EXPECT_EQ(Proxima(), Anterior);
        if (c.Kept) {
            EXPECT_EQ(LogFile(), *c.Kept);
        }
    }
}

// Older stores' databases are LATIN1, WIN1252 or SQL_ASCII rather than UTF8. Every promotion is
// stored with what the database's encoding holds ("?" for the rest), cut to the column by the
// database's own rule, and on SQL_ASCII as Windows-1252 bytes, which the suite's programs read; the
// schedule moves on.
TEST(PromocoesPorCodificacao, EveryPromotionIsStoredWhateverTheDatabasesEncoding) {
    std::string longo, cortado;  // 300 accented letters, and the 255 that fit the column
    for (int i = 0; i < 300; ++i) longo += "ã";
    for (int i = 0; i < 255; ++i) cortado += "ã";
    // The dash and the curly quotes exist in Windows-1252 but not in LATIN1, so they tell the
    // encodings apart. The cup is in neither, and becomes "?" even on UTF8, because the texts are
    // reduced to the code page first.
    const TPromocaoJson travessao{.Id = 1,
                                  .Titulo = "Leve 3 — pague 2 “já”",
                                  .Descripcion = "Açúcar, café e pão ☕",
                                  .Autor = "José Araújo"};
    const TPromocaoJson comprido{.Id = 2, .Titulo = longo};
    const TPromocaoJson simples{.Id = 3, .Titulo = "Simples"};
    // An "ã" takes two bytes in UTF-8 and one in the others, hence 510 against 255. SQL_ASCII
    // counts each byte as a character, so UTF-8 bytes would fit just 127 of these letters there.
    // LATIN1 is marked as Windows-1252 because the accented letters left in its title have the
    // same byte in both.
    const struct {
        const char* Codificacao;
        std::string Titulo;  // of the first promotion, as the database holds it
        bool Win1252;        // its bytes are Windows-1252 (else UTF-8)
        int BytesCortado;    // of the long title
    } cases[] = {
        {"UTF8", "Leve 3 — pague 2 “já”", false, 510},
        {"WIN1252", "Leve 3 — pague 2 “já”", true, 255},
        {"LATIN1", "Leve 3 ? pague 2 ?já?", true, 255},
        {"SQL_ASCII", "Leve 3 — pague 2 “já”", true, 255},
    };
    sim::TScanntechSimulator sim;
    sim.SetPromotions("ACEPTADA", Answer({travessao, comprido, simples}));
    sim.SetPromotions("RECHAZADA", Ids({}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Codificacao);
        // Each encoding gets a database of its own, with a name such as promo_sql_ascii. It is
        // declared before the connection and the monitor, so it is destroyed after them.
        test::TTestDatabase banco(db::TDialect::PostgreSQL,
                                  std::string("promo_") + LowerCaseAscii(c.Codificacao), true, c.Codificacao);
        db::TConnection conn(banco.Params());
        conn.Connect();
        test::GravaContaScanntech(conn, sim.BaseURL(), {{"urlpromocao", test::kUrlPromocao}});
        test::TTempDir pasta("quelvo-promo-codificacao");
        test::TArquivoIni::Do(banco.Params()).Grava(pasta.Path());
        TManualClock clock(EncodeDateTime(2024, 3, 1, 10, 0, 0));
        TRecordingUserInterface ui;
        test::TPrincipalGravada view;
        int habilitado = 0;
        TTimerContado timer(habilitado);
        test::TMonitorObservado monitor(clock, ui, view, timer,
                                        (pasta.Path() / "QuelvoMonitorScanntech").string(),
                                        TScanntechTimeouts{1000ms, 1000ms});
        // The re-send step does nothing here, so the rows, the schedule and the file log depend on
        // the promotions alone.
        monitor.AoProcessarReenvios = [] {};
        ASSERT_TRUE(monitor.Inicia());
        monitor.ConsultaPromocoesAgora();

        db::TQuery q(conn);
        // The text read back may be converted on its way to the client, so the bytes are also
        // fetched as hexadecimal digits, which no conversion changes. They show the encoding the
        // column really holds.
        q.SetSQL(
            "select id, titulo, descricao, autor, length(titulo) as caracteres, octet_length(titulo) as "
            "bytes,"
            " encode(titulo::bytea, 'hex') as hex from promocaoscanntech order by id");
        q.Open();
        ASSERT_EQ(q.RecordCount(), 3);
        EXPECT_EQ(q.FieldByName("titulo").AsString(), c.Titulo);
        const std::string bytes = c.Win1252 ? Utf8ToWin1252(c.Titulo) : c.Titulo;
        std::string hex;
        // The high half of the byte comes first, in lower case as encode writes it. The dash gives
        // "97" in Windows-1252 and "e28094" in UTF-8.
        for (unsigned char b : bytes) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        EXPECT_EQ(q.FieldByName("hex").AsString(), hex);
        EXPECT_EQ(q.FieldByName("descricao").AsString(), "Açúcar, café e pão ?");
        EXPECT_EQ(q.FieldByName("autor").AsString(), "José Araújo");
        q.Next();
        EXPECT_EQ(q.FieldByName("titulo").AsString(), cortado);
        EXPECT_EQ(q.FieldByName("caracteres").AsInteger(), 255);
        EXPECT_EQ(q.FieldByName("bytes").AsInteger(), c.BytesCortado);
        q.Next();
        EXPECT_EQ(q.FieldByName("titulo").AsString(), "Simples");
        q.Close();

        q.SetSQL("select dataproximaconsultapromocao as p from config_scanntech");
        q.Open();
        // This clock starts without milliseconds and is not moved, so the next query falls exactly
        // thirty minutes later.
        EXPECT_EQ(q.FieldByName("p").AsDateTime(), EncodeDateTime(2024, 3, 1, 10, 30, 0));
        EXPECT_FALSE(fs::exists(monitor.Log().LogPath())) << test::ReadFile(monitor.Log().LogPath());
    }
}

}  // namespace
}  // namespace quelvo
