// The largest promotions answer: 20,000 promotions, about 25 MB, imported from the simulator into
// PostgreSQL. Reports the peak resident memory of the import and its time, each import in a
// process of its own, for two sides run interleaved:
//   - "importa": ImportaPromocoes as the monitor runs it;
//   - "documento": the import reading the whole answer as one document first (the response's JSON
//     document, every promotion read from it, then stored), as ImportaPromocoes read it before it
//     read the answer one promotion at a time.
// Both sides must leave the same rows: the parent compares a digest of the table after each import.
//
// Every import runs in this program started again with "--importa", so the peak measured is the
// import's and not the simulator's, which holds the answer and every request it receives. The
// process holds what the monitor's does for the step: one connection, the Scanntech data module and
// the heap setting of the monitor's entry.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ScanntechSimulator.h"
#include "ScanntechTeste.h"
#include "TestDatabase.h"
#include "TestProcess.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "scanntech/uDMScanntech.h"

namespace {

using namespace quelvo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPromocoes = 20000;

// Promotions of the shapes Scanntech sends, of varying size: two to nine articles in the
// conditions, a benefit, accented texts, now and then an author or dates missing or null, numbers
// in text.
std::string PromocaoJson(int id) {
    const std::string n = std::to_string(id);
    std::string p = R"({"id":)" + n + R"(,"titulo":"Leve )" + std::to_string(2 + id % 4) + " pague " +
                    std::to_string(1 + id % 4) + " — oferta nº " + n +
                    R"(","descripcion":"Promoção de bebidas e mercearia, válida nas lojas participantes )" + n +
                    R"(","tipo":")" + (id % 3 ? "LLEVA_PAGA" : "DESCUENTO_VARIABLE") +
                    R"(","estado":"ACEPTADA","canal":"TODOS","codigoInterno":"PRM-)" + n +
                    R"(","observaciones":"Limitada ao estoque disponível; não cumulativa com outras ofertas )"
                    R"(do encarte semanal",)";
    if (id % 17 == 0)
        p += R"("autor":null,)";
    else if (id % 13 != 0)
        p += R"("autor":{"descripcion":"Distribuidora São João )" + std::to_string(id % 50) +
             R"(","codigo":)" + std::to_string(id % 50) + "},";
    p += R"("limitePromocionesPorTicket":)" + (id % 11 == 0 ? R"("3")" : std::to_string(id % 5)) + ",";
    p += R"("vigenciaDesde":"2024-03-01T00:00:00-03:00",)";
    if (id % 19 != 0) p += R"("vigenciaHasta":"2024-03-31T23:59:59.500Z",)";
    p += R"("detalles":{"precio":)" + std::to_string(id % 100) + "." + std::to_string(id % 10) +
         R"(,"descuento":)" + (id % 7 == 0 ? R"("12.5")" : "0") + R"(,"paga":2,"condiciones":{"items":[)";
    const int articulos = 2 + id % 8;
    p += R"({"cantidad":)" + std::to_string(1 + id % 3) + R"(,"articulos":[)";
    for (int a = 0; a < articulos; ++a)
        p += std::string(a ? "," : "") + R"({"codigoBarras":"78910001)" + std::to_string(10000 + (id * 7 + a) % 90000) +
             R"(","nombre":"Artigo )" + std::to_string(a) + R"( refrigerante lata 350ml sabor guaraná"})";
    p += R"(]}]},"beneficios":{"items":[{"cantidad":1,"articulos":[{"codigoBarras":"7891000100103",)"
         R"("nombre":"Copo térmico"}]}]}}})";
    return p;
}

std::string Resposta() {
    std::string body = R"({"results":[)";
    for (int id = 1; id <= kPromocoes; ++id) body += (id > 1 ? "," : "") + PromocaoJson(id);
    return body + R"(],"total":)" + std::to_string(kPromocoes) + "}";
}

// ------------------------------------------------------------------ one import, in its own process

long StatusKib(const char* campo) {
    std::ifstream status("/proc/self/status");
    const std::string prefixo = std::string(campo) + ":";
    for (std::string linha; std::getline(status, linha);)
        if (linha.rfind(prefixo, 0) == 0) return std::atol(linha.c_str() + prefixo.size());
    return 0;
}

// The import reading the whole answer as one document: the response's JSON document, the answer
// read from it, then every promotion stored.
void ImportaDocumento(TDMScanntech& dm) {
    for (const char* estado : kEstadosPromocao) {
        dm.PreparaConsultaPromocoes(estado);
        dm.ExecutaRequisicao(1);
        const nlohmann::ordered_json* json = dm.RESTResponse1.JSONValue();
        dm.GravaLogScanntech("PROMOCAO", 0, TDateTime(), 0);
        if (!json) continue;
        uScannTechPromocao::TPromocoes promocoes;
        promocoes.SetAsJson(*json);
        for (const uScannTechPromocao::TResults& promocao : promocoes.Results) dm.GravaPromocao(promocao, estado);
    }
}

// Prints what the parent reads: the import's wall time and the peak resident memory while it ran
// (the process's peak since its start where the kernel cannot reset the mark), and the resident
// memory before it.
int Importa(const std::string& lado, const std::string& banco) {
    db::TConnectionParams p = test::TTestDatabase::ServerParams(db::TDialect::PostgreSQL);
    p.Database = banco;
    db::TConnection conn(p);
    conn.Connect();
    TSystemClock clock;
    TDMScanntech dm(conn, clock);
    dm.ReabreConfigScanntech();

    std::ofstream("/proc/self/clear_refs") << "5";
    const bool picoDaImportacao = StatusKib("VmHWM") <= StatusKib("VmRSS");
    const long rssAntes = StatusKib("VmRSS");
    const Clock::time_point inicio = Clock::now();
    if (lado == "importa")
        dm.ImportaPromocoes();
    else
        ImportaDocumento(dm);
    const double segundos = std::chrono::duration<double>(Clock::now() - inicio).count();
    std::printf("segundos %.6f\npico_kib %ld\nrss_antes_kib %ld\npico_da_importacao %d\n", segundos,
                StatusKib("VmHWM"), rssAntes, picoDaImportacao ? 1 : 0);
    return 0;
}

// ------------------------------------------------------------------ the benchmark, in the parent

std::unique_ptr<test::TTestDatabase> Db;
std::unique_ptr<sim::TScanntechSimulator> Sim;
fs::path Pasta;
double BytesResposta = 0;
std::map<std::string, std::string> Resumos;  // the table's digest after each side's last import

std::string ResumoDaTabela() {
    db::TConnection conn(Db->Params());
    conn.Connect();
    db::TQuery q(conn);
    q.SetSQL(
        "select count(*) as n, md5(string_agg(concat_ws('|', id, titulo, descricao, tipo, autor, datainicio,"
        " datafim, jsonpromocao, quantidademaxima, status), E'\\n' order by id)) as resumo"
        " from promocaoscanntech");
    q.Open();
    return q.FieldByName("n").AsString() + " " + q.FieldByName("resumo").AsString();
}

std::map<std::string, double> Passe(const std::string& lado) {
    const fs::path saida = Pasta / ("importa-" + lado + ".out");
    const fs::path erros = Pasta / ("importa-" + lado + ".err");
    const pid_t pid = test::StartProgram(fs::read_symlink("/proc/self/exe"), {"--importa", lado, Db->Name()},
                                         {}, saida, erros);
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> r;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    std::ifstream in(saida);
    std::string nome;
    for (double valor; in >> nome >> valor;) r[nome] = valor;
    return r;
}

void Importacao(benchmark::State& state, const std::string& lado) {
    std::map<std::string, double> r;
    for (auto _ : state) {
        {
            db::TConnection conn(Db->Params());
            conn.Connect();
            conn.ExecuteDirect("truncate promocaoscanntech, logst");
            conn.ExecuteDirect("vacuum analyze promocaoscanntech, logst");
        }
        r = Passe(lado);
        if (r.empty()) {
            std::ifstream erros(Pasta / ("importa-" + lado + ".err"));
            const std::string texto((std::istreambuf_iterator<char>(erros)), std::istreambuf_iterator<char>());
            state.SkipWithError(("the import failed: " + texto).c_str());
            return;
        }
        state.SetIterationTime(r["segundos"]);
        Resumos[lado] = ResumoDaTabela();
    }
    state.counters[lado + "_s"] = r["segundos"];
    state.counters[lado + "_peak_mib"] = r["pico_kib"] / 1024;
    state.counters[lado + "_rss_before_mib"] = r["rss_antes_kib"] / 1024;
    state.counters[lado + "_peak_x"] = r["pico_kib"] * 1024 / BytesResposta;
    state.counters[lado + "_growth_x"] = (r["pico_kib"] - r["rss_antes_kib"]) * 1024 / BytesResposta;
    state.counters[lado + "_peak_of_import"] = r["pico_da_importacao"];
}

BENCHMARK_CAPTURE(Importacao, importa, std::string("importa"))
    ->Iterations(1)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Importacao, documento, std::string("documento"))
    ->Iterations(1)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--importa") {
        // The monitor program's own heap setting.
        if (!std::getenv("QUELVO_BENCH_DEFAULT_HEAP")) RetainFreedMemory();
        return Importa(argv[2], argv[3]);
    }

    // Three imports of each side unless the command line asks for another count.
    std::vector<char*> args(argv, argv + argc);
    static char repeticoes[] = "--benchmark_repetitions=3";
    args.insert(args.begin() + 1, repeticoes);
    bench::InitializeInterleaved(static_cast<int>(args.size()), args.data());
    Db = std::make_unique<test::TTestDatabase>(db::TDialect::PostgreSQL, "bench_promocoes_memoria");
    Sim = std::make_unique<sim::TScanntechSimulator>();
    {
        std::string resposta = Resposta();
        BytesResposta = static_cast<double>(resposta.size());
        Sim->SetPromotions("ACEPTADA", {200, std::move(resposta)});
    }
    Sim->SetPromotions("RECHAZADA", {200, R"({"results":[],"total":0})"});
    {
        db::TConnection conn(Db->Params());
        conn.Connect();
        test::GravaContaScanntech(conn, Sim->BaseURL(), {{"urlpromocao", test::kUrlPromocao}});
    }
    char pasta[] = "/tmp/quelvo-bench-promocoes-XXXXXX";
    if (!mkdtemp(pasta)) return 1;
    Pasta = pasta;

    bench::TMedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& c = reporter.Counters;
    if (c.count("importa_s") && c.count("documento_s")) {
        std::printf("\n%d promotions in one answer of %.1f MB; medians of the imports, each in a process of its own:\n",
                    kPromocoes, BytesResposta / 1e6);
        for (const char* lado : {"importa", "documento"}) {
            const std::string l = lado;
            std::printf("  %-9s %7.2f s  peak %6.1f MiB (%.2fx the answer; %.1f MiB before the import, growth %.2fx)%s\n",
                        lado, c[l + "_s"], c[l + "_peak_mib"], c[l + "_peak_x"], c[l + "_rss_before_mib"],
                        c[l + "_growth_x"], c[l + "_peak_of_import"] > 0 ? "" : " [process peak since start]");
        }
        std::printf("importa / documento: time %.3f, peak %.3f (target: peak <= 3x the answer)\n",
                    c["importa_s"] / c["documento_s"], c["importa_peak_mib"] / c["documento_peak_mib"]);
        const bool iguais = Resumos.size() == 2 && Resumos["importa"] == Resumos["documento"];
        std::printf("rows stored by both sides equal: %s (%s)\n", iguais ? "yes" : "NO",
                    Resumos["importa"].c_str());
    }
    fs::remove_all(Pasta);
    Sim.reset();
    Db.reset();
    benchmark::Shutdown();
    return 0;
}
