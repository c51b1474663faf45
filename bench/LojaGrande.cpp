// A due tick with nothing pending on a big store's database: two years of history, 1,000,000 sales
// of which about 80,000 fall in the sweep's 60-day window, once with the indexes the monitor's
// statements rely on and once without any of them. Measured:
//   - the monitor's due tick (promotions, schedule, both selections, empty) on each database, the
//     two alternated tick by tick, medians;
//   - the sweep's two selections against the suite's own statements, alternated, with the indexes
//     (without them the suite's sales statement takes most of an hour);
//   - both selections with each index missing alone, and with the partial index of the cancelled
//     NFC-e rows added; and the statements that read one sale to send it (its header, NFC-e state,
//     payments and items), for a sale of the window, with each index missing alone;
//   - the plans of both selections on both databases.
//
//   bench_loja_grande [--vendas N] [--pares N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ArquivoIniTeste.h"
#include "LojaTeste.h"
#include "ManualClock.h"
#include "MonitorDuplas.h"
#include "RecordingUserInterface.h"
#include "ScanntechSimulator.h"
#include "SelecoesDaSuite.h"
#include "TestDatabase.h"
#include "monitor/IndicesLoja.h"
#include "monitor/SessoesLoja.h"
#include "monitor/uMonitor.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Memory.h"
#include "scanntech/Pendentes.h"
#include "scanntech/uDMScanntechSQL.h"

namespace {

using namespace quelvo;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

// The partial index that makes the look-up of cancelled NFC-e rows a handful of reads.
constexpr char kIndiceCanceladas[] =
    "create index nfce_codvenda_cancelada on nfce (codvenda)"
    " where status in ('Cancelada', 'Inutilizada', 'Contingência Inut.', 'Cancelado')";

double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

template <class F>
double Ms(F&& f) {
    const auto inicio = Relogio::now();
    f();
    return std::chrono::duration<double, std::milli>(Relogio::now() - inicio).count();
}

long long Linhas(db::TConnection& c, const std::string& sql) {
    db::TQuery q(c);
    q.SetSQL(sql);
    q.Open();
    long long n = 0;
    for (; !q.Eof(); q.Next()) ++n;
    return n;
}

std::string Texto(db::TConnection& c, const std::string& sql) {
    db::TQuery q(c);
    q.SetSQL(sql);
    q.Open();
    return q.Fields()[0].AsString();
}

std::string Plano(db::TConnection& c, const std::string& sql) {
    db::TQuery q(c);
    q.SetSQL("explain (analyze, buffers) " + sql);
    q.Open();
    std::string plano;
    for (; !q.Eof(); q.Next()) plano += "    " + q.Fields()[0].AsString() + "\n";
    return plano;
}

// A store database with the history, its Scanntech account on the simulator and a monitor of its
// own, started, with its clock in our hands.
struct TLoja {
    std::unique_ptr<test::TTestDatabase> Db;
    std::unique_ptr<db::TConnection> Conn;  // ours: the statements measured alone, the plans
    fs::path Pasta;
    std::unique_ptr<TManualClock> Clock;
    TRecordingUserInterface UI{true};
    test::TPrincipalGravada View;
    test::TTimerManual Timer;
    std::unique_ptr<TMonitor> Monitor;

    TLoja(const std::string& nome, long long vendas, const std::string& urlBase, bool comIndices) {
        Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, nome);
        Conn = std::make_unique<db::TConnection>(Db->Params());
        Conn->Connect();
        test::PreparaLoja(*Conn);
        test::CarregaHistoria(*Conn, vendas, 2, Texto(*Conn, "select current_date::text"));
        test::GravaContaLoja(*Conn, urlBase);
        if (!comIndices) {
            for (const TIndiceLoja& i : IndicesDaLoja())
                Conn->ExecuteDirect(std::string("drop index ") + i.Nome);
            Conn->ExecuteDirect("vacuum analyze");
        }
        PreparaSessaoLoja(*Conn);
        char tmpl[] = "/tmp/quelvo-bench-loja-XXXXXX";
        Pasta = ::mkdtemp(tmpl);
        test::TArquivoIni::Do(Db->Params()).Grava(Pasta);
        Clock = std::make_unique<TManualClock>(TSystemClock().Now());
        Monitor =
            std::make_unique<TMonitor>(*Clock, UI, View, Timer, (Pasta / "QuelvoMonitorScanntech").string());
        if (!Monitor->Inicia()) throw std::runtime_error("the monitor did not start on " + nome);
        // The once-only work of the first ticks (re-send lists, the start-up's checks) outside the
        // measurement.
        for (int i = 0; i < 3; ++i) Tick();
    }
    ~TLoja() {
        Monitor.reset();
        Conn.reset();
        Db.reset();
        fs::remove_all(Pasta);
    }

    // One due tick: the next query's time has passed.
    double Tick() {
        Clock->Set(IncMinute(Clock->Now(), 31));
        std::optional<TFalha> falha;
        const double ms = Ms([&] { falha = Monitor->ExecutaTick(); });
        if (falha) throw std::runtime_error("a tick failed: " + falha->Mensagem);
        return ms;
    }

    // Both selections, as the tick runs them, one after the other.
    double Selecoes() {
        return Ms([&] {
            Linhas(*Conn, sql_pendentes::QVendasReenviar);
            Linhas(*Conn, sql_pendentes::QMovimentoReenviar);
        });
    }

    // The statements that read sale `codvenda` to send it.
    double LeVenda(int codvenda) {
        return Ms([&] {
            for (const char* sql : {sql_scanntech::QDadosVenda, sql_scanntech::QVendas,
                                    sql_scanntech::QPagamento, sql_scanntech::QProdutos}) {
                db::TQuery q(*Conn);
                q.SetSQL(sql);
                q.ParamByName("codvenda").SetInteger(codvenda);
                q.Open();
            }
        });
    }

    // The median of `n` runs of `medida` within `preparo` (a transaction, rolled back).
    double Com(const std::string& preparo, int n, const std::function<double()>& medida) {
        Conn->StartTransaction();
        Conn->ExecuteDirect("set local lock_timeout = '10s'");
        Conn->ExecuteDirect(preparo);
        std::vector<double> t;
        for (int i = 0; i < n; ++i) t.push_back(medida());
        Conn->Rollback();
        return Mediana(t);
    }
};

}  // namespace

int main(int argc, char** argv) {
    RetainFreedMemory();
    long long vendas = 1000000;
    int pares = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--vendas") vendas = std::atoll(argv[i + 1]);
        if (a == "--pares") pares = std::atoi(argv[i + 1]);
    }
    try {
        sim::TScanntechSimulator simulador;
        std::printf("loading %lld sales of history into two databases...\n", vendas);
        std::fflush(stdout);
        TLoja com("bench_loja_com", vendas, simulador.BaseURL(), true);
        TLoja sem("bench_loja_sem", vendas, simulador.BaseURL(), false);
        const std::string naJanela = Texto(
            *com.Conn,
            "select count(*) from venda where dataemisao between current_date - 60 and current_date - 2");
        std::printf(
            "%s sales in the window, %s pending; %s register days in the window\n", naJanela.c_str(),
            Texto(*com.Conn, std::string("select count(*) from (") + sql_pendentes::QVendasReenviar + ") q")
                .c_str(),
            Texto(*com.Conn,
                  "select count(distinct (codcaixa, datafinal::date)) from movimentoacumulado"
                  " where datafinal between current_date - 60 and current_date - 1")
                .c_str());

        // The ticks, alternated: each pair in the other order than the last.
        std::vector<double> ticksCom, ticksSem;
        for (int i = 0; i < pares; ++i) {
            if (i % 2) {
                ticksCom.push_back(com.Tick());
                ticksSem.push_back(sem.Tick());
            } else {
                ticksSem.push_back(sem.Tick());
                ticksCom.push_back(com.Tick());
            }
        }
        std::printf("\ndue tick with nothing pending, median of %d ticks alternated:\n", pares);
        std::printf("  with the indexes    %8.1f ms (target <= 50)\n", Mediana(ticksCom));
        std::printf("  without the indexes %8.1f ms (target <= 1500)\n", Mediana(ticksSem));

        // The selections against the suite's own, alternated, with the indexes.
        std::vector<double> vNossa, vSuite, fNossa, fSuite;
        for (int i = 0; i < 15; ++i) {
            const bool nossaPrimeiro = i % 2;
            for (bool nossa : {nossaPrimeiro, !nossaPrimeiro}) {
                (nossa ? vNossa : vSuite).push_back(Ms([&] {
                    Linhas(*com.Conn, nossa ? sql_pendentes::QVendasReenviar : test::kVendasReenviarDaSuite);
                }));
                (nossa ? fNossa : fSuite).push_back(Ms([&] {
                    Linhas(*com.Conn,
                           nossa ? sql_pendentes::QMovimentoReenviar : test::kMovimentoReenviarDaSuite);
                }));
            }
        }
        std::printf(
            "\nthe selections alone, with the indexes, median of 15 alternated (the suite's own / ours):\n");
        std::printf("  sales    %8.1f ms / %6.1f ms\n", Mediana(vSuite), Mediana(vNossa));
        std::printf("  closings %8.1f ms / %6.1f ms\n", Mediana(fSuite), Mediana(fNossa));
        std::vector<double> semSel;
        for (int i = 0; i < 5; ++i) semSel.push_back(sem.Selecoes());
        std::printf("  both, without any of the indexes: %.1f ms (median of 5)\n", Mediana(semSel));

        const int venda = std::stoi(
            Texto(*com.Conn, "select max(codvenda) from venda where dataemisao = current_date - 30"));
        const auto selecoes = [&com] { return com.Selecoes(); };
        const auto leVenda = [&com, venda] { return com.LeVenda(venda); };
        std::printf(
            "\none index missing (median of 5): both selections, and the statements reading one sale"
            " to send it\n");
        std::printf("  with every index                %8.1f ms %8.2f ms\n", com.Com("select 1", 5, selecoes),
                    com.Com("select 1", 5, leVenda));
        for (const TIndiceLoja& i : IndicesDaLoja()) {
            const std::string drop = std::string("drop index ") + i.Nome;
            std::printf("  without %-23s %8.1f ms %8.2f ms\n", i.Nome, com.Com(drop, 5, selecoes),
                        com.Com(drop, 5, leVenda));
        }
        std::printf("  with the partial index of cancelled NFC-e rows added: %.1f ms\n",
                    com.Com(std::string(kIndiceCanceladas) + "; analyze nfce", 5, selecoes));

        for (TLoja* l : {&com, &sem}) {
            std::printf("\n==== plans %s the indexes ====\n", l == &com ? "with" : "without");
            std::printf("-- sales selection\n%s", Plano(*l->Conn, sql_pendentes::QVendasReenviar).c_str());
            std::printf("-- closings selection\n%s",
                        Plano(*l->Conn, sql_pendentes::QMovimentoReenviar).c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_loja_grande: %s\n", e.what());
        return 1;
    }
    return 0;
}
