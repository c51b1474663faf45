// Issued sales of 5 items and 2 payments sent one after another with ProcessaVenda against the
// simulator and PostgreSQL, measured in the same run against a floor: the sale's statements
// (QDadosVenda, QMarcaVendaScanntech when the sale is not yet in the programme, QVendas,
// QPagamento, QProdutos, the log insert, the flag update) sent raw through libpq, the message
// built from their results by plain concatenation and posted on a reused libcurl handle. A second
// floor adds what the monitor must also send per sale: the settings read again at the start of
// ProcessaVenda, of EnviarVenda and of the preparation, and the log row's empty selection and
// column defaults. Also reports sales per second of 1,000 sequential sales and the TCP connections
// they opened.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <libpq-fe.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "LojaTeste.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "TestDatabase.h"
#include "platform/Base64.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "scanntech/uDMScanntech.h"
#include "scanntech/uDMScanntechSQL.h"
#include "scanntech/uScannTechVenda.h"

namespace {

using namespace quelvo;
using Clock = std::chrono::steady_clock;

constexpr int kVendas = 1000;
// Each side works on sales of its own, of identical content: the monitor on 1..1000, the floor on
// 1001..2000, the full floor on 2001..3000.
constexpr int kLados = 3;

std::unique_ptr<test::TTestDatabase> Db;
std::unique_ptr<sim::TScanntechSimulator> Sim;

const char kResource[] = "api-minoristas/api/v2/minoristas/53/locales/1/cajas/3/movimientos";

// The shared store's five products and the sales of every side: issued
// on 2024-03-01, already in the programme (as the sweep leaves them), not yet sent. Items 1..5 of
// quantities 2, 1, 2, 1, 2 (67.20 in all); paid 30.00 in cash with 10.00 change and 47.20 by card.
constexpr char kLoja[] = R"SQL(
insert into produto (codproduto, descricao, unidademedida, ncm, cti, cst, csosn, aliquotaicms, cstpis, cstcofins)
    values (1, 'Arroz 5kg', 'UN', '10063021', 'T', '000', '102', 18, '01', '01'),
           (2, 'Feijão 1kg', 'UN', '07133319', 'T', '000', '102', 18, '01', '01'),
           (3, 'Açúcar refinado 1kg', 'UN', '17019900', 'T', '000', '102', 18, '01', '01'),
           (4, 'Café torrado 500g', 'UN', '09012100', 'T', '000', '102', 18, '01', '01'),
           (5, 'Óleo de soja 900ml', 'UN', '15079011', 'T', '000', '102', 18, '01', '01');
insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, horasaida, cnpjcpf,
                   valortotalproduto, valortotalnf, scanntech_promocaoativa, scanntech_enviado)
    select k, 1, 7, 100000 + k, '2024-03-01', '2024-03-01', '10:15:00', '', 67.20, 67.20, true, false
      from generate_series(1, 3000) k;
insert into nfce (codvenda, status) select k, 'Transmitida' from generate_series(1, 3000) k;
insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal, codigobarra)
    select k, i, 1, 1 + i % 2, 2.5 * i + 0.9, (1 + i % 2) * (2.5 * i + 0.9), '789100010010' || i
      from generate_series(1, 3000) k, generate_series(1, 5) i order by k, i;
insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago, troco, cancelado)
    select k, f, case f when 1 then 30.00 else 47.20 end, case f when 1 then 10.00 else 0 end, false
      from generate_series(1, 3000) k, generate_series(1, 2) f order by k, f;
analyze;
)SQL";

// The settings and log selections as the monitor's data module runs them.
constexpr char kSqlConfig[] =
    "select id,\n       usuario,\n       senha,\n       idempresa,\n       idlocal,\n       urlbase,\n"
    "       urlbase2,\n       urlbase3,\n       urlvendas,\n       urlfechamento,\n       urlpromocao,\n"
    "       intervaloentreenvios,\n       dataenviartudo,\n       minutosentreconsultapromocao,\n"
    "       dataultimaconsultapromocao,\n       urlreenviomovimento,\n       urlreenviofechamento\n"
    "from config_scanntech";
constexpr char kSqlLog[] =
    "select id,\n       tipo,\n       datahorasolicitacao,\n       tempogasto,\n       baseurl,\n"
    "       resource,\n       resposta,\n       codigoresposta,\n       codvenda,\n"
    "       codcaixafechamento,\n       datafechamento\nfrom logst\nwhere id = 0";

std::string Numerada(const char* sql) {
    std::string texto = sql;
    for (std::size_t p; (p = texto.find(":codvenda")) != std::string::npos;) texto.replace(p, 9, "$1");
    return texto;
}

std::size_t Descarta(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

struct TResultado {
    void operator()(PGresult* r) const { PQclear(r); }
};
using TResultadoPtr = std::unique_ptr<PGresult, TResultado>;

// The floor: one raw libpq connection and one reused libcurl handle doing what sending one issued
// sale needs, reading only the columns the message uses. With `completo`, also the settings read
// three times and the log row's selection and defaults, as the monitor sends them.
class TPiso {
public:
    explicit TPiso(bool completo)
        : FCompleto(completo),
          FConn(bench::ConnectRaw(Db->Params())),
          FEasy(curl_easy_init()),
          FUrl(Sim->BaseURL() + "/" + kResource),
          FDados(Numerada(sql_scanntech::QDadosVenda)),
          FVendas(Numerada(sql_scanntech::QVendas)),
          FPagamento(Numerada(sql_scanntech::QPagamento)),
          FProdutos(Numerada(sql_scanntech::QProdutos)),
          FMarca(Numerada(sql_scanntech::QMarcaVendaScanntech)) {
        for (const std::string& h :
             {"Authorization: Basic " + EncodeBase64("usuario:senha"),
              std::string("Content-Type: application/json"), std::string("pdv-version: ") + kVersaoScanntech,
              std::string("backEnd-version: ") + kVersaoScanntech, std::string("Expect:")})
            FHeaders = curl_slist_append(FHeaders, h.c_str());
        curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(FEasy, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(FEasy, CURLOPT_URL, FUrl.c_str());
        curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaders);
        curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &Descarta);
        // Every sale is of the same day: the zone's offset is known once.
        const int minutos = LocalUtcOffsetMinutes(EncodeDateTime(2024, 3, 1, 10, 15, 0));
        FZona = uScannTechVenda::FormataDeslocamento(minutos);
    }
    ~TPiso() {
        PQfinish(FConn);
        curl_slist_free_all(FHeaders);
        curl_easy_cleanup(FEasy);
    }
    TPiso(const TPiso&) = delete;
    TPiso& operator=(const TPiso&) = delete;

    uint64_t RoundTrips() const { return FRoundTrips; }

    // Sends the sale when it is issued and not yet accepted, as ProcessaVenda decides; false when
    // a statement or the post failed.
    bool Processa(int codvenda) {
        const std::string chave = std::to_string(codvenda);
        if (FCompleto && !Consulta(kSqlConfig, nullptr)) return false;
        TResultadoPtr dados = Consulta(FDados, chave.c_str());
        if (!dados || PQntuples(dados.get()) == 0) return false;
        const std::string status = PQgetvalue(dados.get(), 0, 1);
        const bool enviado = *PQgetvalue(dados.get(), 0, 2) == 't';
        if (*PQgetvalue(dados.get(), 0, 4) != 't' && !Comando(FMarca.c_str(), {chave.c_str()})) return false;
        if (enviado || (status != "Transmitida" && status != "Contingência" && status != "Fechado"))
            return true;

        if (FCompleto && !Consulta(kSqlConfig, nullptr)) return false;
        const std::string corpo = Corpo(chave);
        if (corpo.empty()) return false;
        if (FCompleto && !Consulta(kSqlConfig, nullptr)) return false;
        curl_easy_setopt(FEasy, CURLOPT_POSTFIELDS, corpo.c_str());
        curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE, static_cast<long>(corpo.size()));
        if (curl_easy_perform(FEasy) != CURLE_OK) return false;
        long codigo = 0;
        curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &codigo);

        const std::string codigoTexto = std::to_string(codigo);
        bool ok;
        if (FCompleto) {
            ok = Consulta(kSqlLog, nullptr) != nullptr;
            TResultadoPtr padroes = Consulta("select nextval('logst_id_seq'::regclass), now()", nullptr);
            ok = ok && padroes &&
                 Comando(
                     "insert into logst (id, tipo, datahorasolicitacao, tempogasto, baseurl, resource,"
                     " codigoresposta, codvenda) values ($1, $2, $3, $4, $5, $6, $7, $8)",
                     {PQgetvalue(padroes.get(), 0, 0), "EnviarVenda", PQgetvalue(padroes.get(), 0, 1), "1",
                      Sim->BaseURL().c_str(), kResource, codigoTexto.c_str(), chave.c_str()});
        } else {
            ok = Comando(
                "insert into logst (tipo, datahorasolicitacao, tempogasto, baseurl, resource,"
                " codigoresposta, codvenda) values ($1, $2, $3, $4, $5, $6, $7)",
                {"EnviarVenda", "2024-03-05 09:30:00.250", "1", Sim->BaseURL().c_str(), kResource,
                 codigoTexto.c_str(), chave.c_str()});
        }
        if (!ok || codigo != 200) return ok;
        return Comando("update venda set scanntech_enviado = $1 where codvenda = $2", {"t", chave.c_str()});
    }

    // The sale message from QVendas, QPagamento and QProdutos of the sale; empty on a failure.
    std::string Corpo(const std::string& chave) {
        TResultadoPtr venda = Consulta(FVendas, chave.c_str());
        TResultadoPtr pagamentos = Consulta(FPagamento, chave.c_str());
        TResultadoPtr produtos = Consulta(FProdutos, chave.c_str());
        if (!venda || !pagamentos || !produtos || PQntuples(venda.get()) == 0) return {};
        PGresult* v = venda.get();
        std::string hora = PQgetvalue(v, 0, 2);
        if (hora.size() == 5) hora += ":59";
        std::string c;
        c.reserve(2048);
        const std::string_view total = PQgetvalue(v, 0, 4);
        c.append(R"({"total":)").append(total);
        c.append(R"(,"codigoMoneda":"986","cotizacion":1,"fecha":")")
            .append(PQgetvalue(v, 0, 1))
            .append("T")
            .append(hora)
            .append(".000")
            .append(FZona);
        c.append(R"(","documentoCliente":)");
        Texto(c, PQgetvalue(v, 0, 7));
        c.append(R"(,"descuentoTotal":)").append(PQgetvalue(v, 0, 8));
        c.append(R"(,"recargoTotal":)").append(PQgetvalue(v, 0, 9));
        c.append(R"(,"cancelacion":false,"numero":")").append(PQgetvalue(v, 0, 3));
        c.append(R"(","codigoCanalVenta":1,"pagos":[)");

        PGresult* p = pagamentos.get();
        const double valorTotal = std::atof(total.data());
        const auto pagamento = [&c](const char* nome, std::string_view importe, bool primeiro) {
            c.append(primeiro ? "" : ",").append(R"({"codigoTipoPago":)");
            c.append(std::string_view(nome) == "Cartão de Crédito" ? "10" : "9");
            c.append(R"(,"codigoMoneda":"986","importe":)").append(importe);
            c.append(R"(,"cotizacion":1,"documentoCliente":null,"bin":null,"ultimosDigitosTarjeta":null,)"
                     R"("numeroAutorizacion":null,"codigoTarjeta":null})");
        };
        if (PQntuples(p) == 0) {
            pagamento("Dinheiro", total, true);
        } else if (std::lround(valorTotal * 100) != std::lround(std::atof(PQgetvalue(p, 0, 4)) * 100)) {
            pagamento(PQgetvalue(p, 0, 2), total, true);
        } else {
            double pago = 0;
            bool primeiro = true;
            for (int i = 0; i < PQntuples(p); ++i) {
                const double valor = std::atof(PQgetvalue(p, i, 3));
                if (pago == valorTotal || valor <= 0) continue;
                pagamento(PQgetvalue(p, i, 2), PQgetvalue(p, i, 3), primeiro);
                primeiro = false;
                pago += valor;
            }
        }

        c.append(R"(],"detalles":[)");
        PGresult* d = produtos.get();
        for (int i = 0; i < PQntuples(d); ++i) {
            const char* codproduto = PQgetvalue(d, i, 0);
            const char* barras = PQgetvalue(d, i, 1);
            c.append(i ? "," : "").append(R"({"codigoArticulo":")").append(codproduto);
            c.append(R"(","codigoBarras":")").append(*barras ? barras : codproduto);
            c.append(R"(","descripcionArticulo":)");
            Texto(c, PQgetvalue(d, i, 2));
            c.append(R"(,"cantidad":)").append(PQgetvalue(d, i, 3));
            c.append(R"(,"importeUnitario":)").append(PQgetvalue(d, i, 4));
            c.append(R"(,"importe":)").append(PQgetvalue(d, i, 5));
            c.append(R"(,"descuento":)").append(PQgetvalue(d, i, 6));
            c.append(R"(,"recargo":)").append(PQgetvalue(d, i, 7)).append("}");
        }
        c.append("]}");
        return c;
    }

private:
    // A JSON string, or null when empty, as the message sends texts.
    static void Texto(std::string& c, std::string_view texto) {
        if (texto.empty()) {
            c.append("null");
            return;
        }
        c.push_back('"');
        for (char ch : texto) {
            if (ch == '"' || ch == '\\') c.push_back('\\');
            c.push_back(ch);
        }
        c.push_back('"');
    }

    TResultadoPtr Consulta(const std::string& sql, const char* chave) {
        static const Oid kInt4 = 23;
        ++FRoundTrips;
        TResultadoPtr r(PQexecParams(FConn, sql.c_str(), chave ? 1 : 0, chave ? &kInt4 : nullptr,
                                     chave ? &chave : nullptr, nullptr, nullptr, 0));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return nullptr;
        return r;
    }
    TResultadoPtr Consulta(const char* sql, const char* chave) { return Consulta(std::string(sql), chave); }

    // Parameters typed as the monitor sends them: the key int4, the flag bool, the log row's
    // columns by their types.
    bool Comando(const char* sql, std::vector<const char*> valores) {
        static const Oid kFlag[] = {16, 23};
        static const Oid kLog[] = {25, 1114, 23, 25, 25, 23, 23};
        static const Oid kLogComId[] = {23, 25, 1114, 23, 25, 25, 23, 23};
        static const Oid kChave[] = {23};
        const Oid* tipos = valores.size() == 2   ? kFlag
                           : valores.size() == 7 ? kLog
                           : valores.size() == 8 ? kLogComId
                                                 : kChave;
        ++FRoundTrips;
        TResultadoPtr r(PQexecParams(FConn, sql, static_cast<int>(valores.size()), tipos, valores.data(),
                                     nullptr, nullptr, 0));
        return PQresultStatus(r.get()) == PGRES_COMMAND_OK;
    }

    bool FCompleto;
    PGconn* FConn;
    CURL* FEasy;
    std::string FUrl, FZona;
    std::string FDados, FVendas, FPagamento, FProdutos, FMarca;
    curl_slist* FHeaders = nullptr;
    uint64_t FRoundTrips = 0;
};

double CpuDaThreadUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Every side's sales due again and the log empty, outside any timing.
void Reinicia() {
    db::TConnection conn(Db->Params());
    conn.Connect();
    conn.ExecuteDirect("update venda set scanntech_enviado = false; truncate logst");
    conn.ExecuteDirect("vacuum analyze venda, logst");
    Sim->ClearRequests();
}

int EnviadasEntre(int primeira, int ultima) {
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery q(conn);
    q.SetSQL("select count(*) from venda where scanntech_enviado and codvenda between :a and :b");
    q.ParamByName("a").SetInteger(primeira);
    q.ParamByName("b").SetInteger(ultima);
    q.Open();
    return q.Fields()[0].AsInteger();
}

// One repetition walks the 1,000 sales of each side; sale k of every side is processed in turn,
// in rotating order, so a change of machine load falls on all sides alike. Each side's median time
// per sale is its counter.
void Vendas(benchmark::State& state) {
    Reinicia();
    // Each side has its own database and HTTP connections, opened anew every repetition.
    TPiso piso(false), completo(true);
    db::TConnection conn(Db->Params());
    conn.Connect();
    TSystemClock clock;
    TDMScanntech dm(conn, clock);
    std::vector<double> tPiso, tCompleto, tMonitor;
    // The client's own processor time per side: where the wall times differ though the round
    // trips do not, this tells whether the client's work is the difference.
    double cpuPiso = 0, cpuCompleto = 0, cpuMonitor = 0;
    const auto medido = [](std::vector<double>& em, double& cpu, auto&& passo) {
        const double cpuInicio = CpuDaThreadUs();
        const Clock::time_point inicio = Clock::now();
        const bool ok = passo();
        em.push_back(std::chrono::duration<double, std::micro>(Clock::now() - inicio).count());
        cpu += CpuDaThreadUs() - cpuInicio;
        return ok;
    };
    const uint64_t idasMonitor = conn.RoundTrips();
    bool ok = true;
    int k = 0;
    for (auto _ : state) {
        ++k;
        for (int lado = 0; lado < kLados; ++lado) {
            switch ((k + lado) % kLados) {
                case 0:
                    ok &= medido(tMonitor, cpuMonitor, [&] {
                        dm.ProcessaVenda(k);
                        return true;
                    });
                    break;
                case 1:
                    ok &= medido(tPiso, cpuPiso, [&] { return piso.Processa(kVendas + k); });
                    break;
                default:
                    ok &= medido(tCompleto, cpuCompleto, [&] { return completo.Processa(2 * kVendas + k); });
            }
        }
    }
    const double idas = static_cast<double>(conn.RoundTrips() - idasMonitor) / k;
    if (!ok) state.SkipWithError("a floor's statement or post failed");
    for (int lado = 0; lado < kLados; ++lado)
        if (EnviadasEntre(lado * kVendas + 1, lado * kVendas + k) != k)
            state.SkipWithError("not every sale was accepted and flagged");
    state.counters["floor_us"] = Mediana(tPiso);
    state.counters["full_floor_us"] = Mediana(tCompleto);
    state.counters["monitor_us"] = Mediana(tMonitor);
    state.counters["ratio"] = Mediana(tMonitor) / Mediana(tPiso);
    state.counters["ratio_full"] = Mediana(tMonitor) / Mediana(tCompleto);
    state.counters["round_trips_monitor"] = idas;
    state.counters["cpu_floor_us"] = cpuPiso / k;
    state.counters["cpu_full_floor_us"] = cpuCompleto / k;
    state.counters["cpu_monitor_us"] = cpuMonitor / k;
    state.counters["round_trips_floor"] = static_cast<double>(piso.RoundTrips()) / k;
    state.counters["round_trips_full_floor"] = static_cast<double>(completo.RoundTrips()) / k;
}

BENCHMARK(Vendas)->Iterations(kVendas)->Repetitions(7)->ReportAggregatesOnly(true)->Unit(
    benchmark::kMicrosecond);

struct TSequencial {
    double Segundos = 0;
    std::size_t Conexoes = 0;
    std::size_t Posts = 0;
    int Enviadas = 0;
    std::string PrimeiroCorpo;
};

// The monitor's 1,000 sales one after another on a simulator of their own, so its connection
// count is theirs alone.
TSequencial VendasSequenciais() {
    Reinicia();
    sim::TScanntechSimulator proprio;
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery base(conn);
    base.SetSQL("update config_scanntech set urlbase = :urlbase");
    base.ParamByName("urlbase").SetString(proprio.BaseURL());
    base.ExecSQL();
    TSystemClock clock;
    TSequencial r;
    {
        TDMScanntech dm(conn, clock);
        const Clock::time_point inicio = Clock::now();
        for (int k = 1; k <= kVendas; ++k) dm.ProcessaVenda(k);
        r.Segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    }
    base.ParamByName("urlbase").SetString(Sim->BaseURL());
    base.ExecSQL();
    r.Conexoes = proprio.ConnectionCount();
    for (const sim::TRecordedRequest& pedido : proprio.Requests()) {
        if (pedido.Method != "POST") continue;
        if (r.Posts++ == 0) r.PrimeiroCorpo = pedido.Body;
    }
    r.Enviadas = EnviadasEntre(1, kVendas);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bench::InitializeInterleaved(argc, argv);
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_envio_venda");
    Sim = std::make_unique<sim::TScanntechSimulator>();
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        conn.ExecuteDirect(test::kLojaScanntech);
        conn.ExecuteDirect(kLoja);
        test::GravaContaScanntech(conn, Sim->BaseURL(), {{"urlvendas", test::kUrlVendas}});
    }

    const TSequencial seq = VendasSequenciais();
    std::printf("%d issued sales sent one after another with ProcessaVenda: %.3f s, %.0f sales per second\n",
                kVendas, seq.Segundos, kVendas / seq.Segundos);
    std::printf("  posts received %zu, sales flagged as sent %d, TCP connections %zu (expected 1)\n",
                seq.Posts, seq.Enviadas, seq.Conexoes);
    // The floor's message must be the monitor's: the same members and values.
    {
        TPiso piso(false);
        const std::string corpo = piso.Corpo("1");
        const bool igual = !seq.PrimeiroCorpo.empty() &&
                           nlohmann::json::parse(corpo) == nlohmann::json::parse(seq.PrimeiroCorpo);
        std::printf("  floor's message equal to the monitor's: %s\n\n", igual ? "yes" : "NO");
        if (!igual) std::printf("monitor: %s\nfloor:   %s\n\n", seq.PrimeiroCorpo.c_str(), corpo.c_str());
    }

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.Counters;
    if (c.count("ratio")) {
        std::printf("\nmedian per sale (%d sales per repetition):\n", kVendas);
        std::printf("  floor: the sale's statements raw + one kept-alive POST  %8.1f us  %5.2f round trips\n",
                    c["floor_us"], c["round_trips_floor"]);
        std::printf("  full floor: also settings x3, log selection, defaults   %8.1f us  %5.2f round trips\n",
                    c["full_floor_us"], c["round_trips_full_floor"]);
        std::printf("  ProcessaVenda                                           %8.1f us  %5.2f round trips\n",
                    c["monitor_us"], c["round_trips_monitor"]);
        std::printf(
            "client processor time per sale (mean): floor %.1f us, full floor %.1f us, monitor %.1f us\n",
            c["cpu_floor_us"], c["cpu_full_floor_us"], c["cpu_monitor_us"]);
        std::printf("monitor / floor: %.3f (target <= 1.3); monitor / full floor: %.3f\n", c["ratio"],
                    c["ratio_full"]);
        std::printf("sales per second at the median: monitor %.0f, floor %.0f\n", 1e6 / c["monitor_us"],
                    1e6 / c["floor_us"]);
    }
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
    return 0;
}
