// Months unattended, in minutes: the monitor's cycle as the service runs it, one tick per simulated
// minute on a manual clock, against a PostgreSQL cluster of its own and the Scanntech simulator,
// while this driver inserts each simulated day's sales, cancellations and register closings and a
// schedule of faults comes and goes (Scanntech unreachable, answering 500, holding, closing or
// garbling connections; the database restarted and down for an hour; re-send lists asking for days
// already sent).
//
// The monitor runs in a child process of its own (this program started again with --monitor), so
// what is measured every simulated hour (resident memory, descriptors, threads, database sessions)
// is the monitor's alone. At the end: the hourly table, the tally of sales and closings (delivered,
// lost, flagged without a 200, posted more than once and why), the time of a due tick with nothing
// pending, and the plans of the sweep's selections on a store with years of history.
//
// The sweep's window is the database server's (sales from 60 to 2 days before its date), and the
// server's clock is the real one: each simulated day has a day of its own that is already inside the
// window, the first simulated day the oldest, so at most 57 simulated days fit. Its sales wait
// outside the window (dated on the server's day) until its registers close at 22:00, when they take
// their day and come due together with its closings, as a store's do at midnight two days later.
// (The pass before ended with the previous day's closings, so the ring starts among the new ones.)
//
//   soak_monitor [--dias N] [--vendas-dia N] [--historia N] [--limite SEGUNDOS]
//
// Exit status 0 when every check held: nothing lost, nothing flagged without a 200, no duplicate
// without a known cause, memory/descriptors/threads/sessions back near their value after the first
// simulated day, and (with a history of 200000 sales or more) no selection reading the whole venda
// or logst table.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ArquivoIniTeste.h"
#include "ClusterPostgres.h"
#include "LojaTeste.h"
#include "ManualClock.h"
#include "ScanntechSimulator.h"
#include "TestFiles.h"
#include "monitor/IndicesLoja.h"
#include "monitor/ModoServico.h"
#include "monitor/SessoesLoja.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uMonitor.h"
#include "monitor/uTravaMonitor.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "platform/ui/HeadlessUserInterface.h"
#include "scanntech/Pendentes.h"

namespace quelvo {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSobSanitizador = true;
#else
constexpr bool kSobSanitizador = false;
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

// Scanntech's read time-out and connect time-out for the monitor: a held answer costs the tick
// one of these.
constexpr TScanntechTimeouts kTimeouts{1000ms, 1000ms};
// How long a held answer is held: past the read time-out, so the monitor gives up first.
constexpr auto kSegura = 2500ms;
// Quiet hours after the last simulated day, for what the faults left pending.
constexpr int kHorasFinais = 6;
constexpr char kAplicacaoDriver[] = "soak-driver";

// ------------------------------------------------------------------ the monitor's process

int ExecutaMonitor(const std::string& pasta, double inicio) {
    // Replies go to the original standard output; everything the monitor writes goes to standard
    // error (a file of the driver), as the service's journal would keep it.
    const int respostas = ::dup(1);
    ::dup2(2, 1);
    FILE* out = ::fdopen(respostas, "w");
    if (!out) return 2;

    TManualClock clock{TDateTime(inicio)};
    std::ofstream nada("/dev/null");
    THeadlessUserInterface ui(false, std::cerr);
    THeadlessTimer timer;
    TPrincipalTexto view(nada);
    TMonitor monitor(clock, ui, view, timer, (fs::path(pasta) / "QuelvoMonitorScanntech").string(),
                     kTimeouts);
    monitor.Log().SetEspelho([](const std::string& linha) { std::cerr << linha << '\n'; });
    monitor.SetProgresso([] { return true; });
    if (!monitor.Inicia()) {
        std::fprintf(out, "sembanco\n");
        std::fflush(out);
        return 1;
    }
    std::fprintf(out, "pronto\n");
    std::fflush(out);
    std::string linha;
    while (std::getline(std::cin, linha)) {
        if (linha.rfind("tick ", 0) != 0) break;
        clock.AdvanceMilliseconds(std::stoll(linha.substr(5)));
        const auto t0 = Relogio::now();
        const std::optional<TFalha> falha = monitor.ExecutaTick();
        const long long us =
            std::chrono::duration_cast<std::chrono::microseconds>(Relogio::now() - t0).count();
        if (falha) RelataFalhaServico(monitor.Log(), std::cerr, *falha);
        std::fprintf(out, "%s %lld\n", falha ? "falha" : "ok", us);
        std::fflush(out);
    }
    return 0;
}

// The child as the driver sees it: a line in, a line out.
class TProcessoMonitor {
public:
    TProcessoMonitor(const fs::path& pasta, TDateTime inicio) {
        int entrada[2], saida[2];
        if (::pipe(entrada) != 0 || ::pipe(saida) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args = {fs::read_symlink("/proc/self/exe").string(), "--monitor",
                                         pasta.string(), std::to_string(inicio.Value)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string erros = (pasta / "monitor.stderr").string();
        FPid = ::fork();
        if (FPid == 0) {
            const int e = ::open(erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(entrada[0], 0);
            ::dup2(saida[1], 1);
            ::dup2(e, 2);
            ::close(entrada[1]);
            ::close(saida[0]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(entrada[0]);
        ::close(saida[1]);
        FEscreve = entrada[1];
        FLe = saida[0];
        const std::string primeira = Linha(120s);
        if (primeira != "pronto") throw std::runtime_error("the monitor did not start: " + primeira);
    }
    ~TProcessoMonitor() { Termina(); }

    // One timer event after `ms` of simulated time; the tick's duration in microseconds and
    // whether a failure escaped it.
    std::pair<long long, bool> Tick(long long ms) {
        const std::string cmd = "tick " + std::to_string(ms) + "\n";
        if (::write(FEscreve, cmd.data(), cmd.size()) != static_cast<ssize_t>(cmd.size()))
            throw std::runtime_error("the monitor is gone");
        const std::string r = Linha(120s);
        const auto espaco = r.find(' ');
        if (espaco == std::string::npos) throw std::runtime_error("the monitor answered: " + r);
        return {std::stoll(r.substr(espaco + 1)), r.rfind("falha", 0) == 0};
    }

    int Pid() const { return FPid; }

    int Termina() {
        if (FPid <= 0) return 0;
        const std::string sair = "sair\n";
        [[maybe_unused]] const auto w = ::write(FEscreve, sair.data(), sair.size());
        ::close(FEscreve);
        int status = 0;
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(FPid, &status, WNOHANG) == FPid) break;
            if (i == 299) {
                ::kill(FPid, SIGKILL);
                ::waitpid(FPid, &status, 0);
            }
            std::this_thread::sleep_for(100ms);
        }
        ::close(FLe);
        FPid = 0;
        return status;
    }

private:
    std::string Linha(std::chrono::milliseconds limite) {
        const auto fim = Relogio::now() + limite;
        for (;;) {
            if (const auto nl = FBuffer.find('\n'); nl != std::string::npos) {
                std::string linha = FBuffer.substr(0, nl);
                FBuffer.erase(0, nl + 1);
                return linha;
            }
            const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now());
            if (resta.count() <= 0) throw std::runtime_error("the monitor did not answer within the limit");
            pollfd p{FLe, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(resta.count())) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(FLe, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("the monitor ended");
            FBuffer.append(buf, static_cast<std::size_t>(n));
        }
    }

    int FPid = 0, FEscreve = -1, FLe = -1;
    std::string FBuffer;
};

// ------------------------------------------------------------------ measuring the child

long long CampoStatus(int pid, const std::string& nome) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string linha;
    while (std::getline(in, linha))
        if (linha.rfind(nome + ":", 0) == 0) return std::stoll(linha.substr(nome.size() + 1));
    return -1;
}

long long Descritores(int pid) {
    std::error_code ec;
    long long n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// ------------------------------------------------------------------ the database, from the driver

long long Numero(db::TConnection& conn, const std::string& sql) {
    db::TQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    if (q.IsEmpty() || q.Fields()[0].IsNull()) return 0;
    return std::stoll(q.Fields()[0].AsString());
}

std::string Texto(db::TConnection& conn, const std::string& sql) {
    db::TQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? "" : q.Fields()[0].AsString();
}

std::vector<std::vector<std::string>> Linhas(db::TConnection& conn, const std::string& sql) {
    db::TQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    std::vector<std::vector<std::string>> out;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> l;
        for (db::TField& f : q.Fields()) l.push_back(f.IsNull() ? "" : f.AsString());
        out.push_back(std::move(l));
    }
    return out;
}

// Two years of a store's history (test::CarregaHistoria), with what it holds and how long it took.
void CarregaHistoria(db::TConnection& conn, long long vendas, int idadeMinima, const std::string& base) {
    const auto t0 = Relogio::now();
    test::CarregaHistoria(conn, vendas, idadeMinima, base);
    std::cout << "history: " << Numero(conn, "select count(*) from venda") << " sales, "
              << Numero(conn, "select count(*) from produtovenda") << " items, "
              << Numero(conn, "select count(*) from pgtomovimentoecf") << " payments, "
              << Numero(conn, "select count(*) from logst") << " logst rows, "
              << Numero(conn, "select count(*) from movimentoacumulado") << " register movements, loaded in "
              << std::chrono::duration_cast<std::chrono::seconds>(Relogio::now() - t0).count() << " s"
              << std::endl;
}

// ------------------------------------------------------------------ the schedule of faults

enum class TFalhaScanntech { Nenhuma, Inalcancavel, Erro500, Segurando, Fechando, Lixo };

const char* Nome(TFalhaScanntech f) {
    switch (f) {
        case TFalhaScanntech::Nenhuma:
            return "-";
        case TFalhaScanntech::Inalcancavel:
            return "unreachable";
        case TFalhaScanntech::Erro500:
            return "500";
        case TFalhaScanntech::Segurando:
            return "holding";
        case TFalhaScanntech::Fechando:
            return "closing";
        case TFalhaScanntech::Lixo:
            return "garbage";
    }
    return "?";
}

// The first simulated day is quiet (it gives the values the end is compared with), and so are the
// hours after the last; between them two days alternate.
struct TAgenda {
    int Dias = 30;

    int Padrao(int dia) const { return dia >= 1 && dia < Dias ? (dia - 1) % 2 : -1; }
    TFalhaScanntech Scanntech(int dia, int hora) const {
        switch (Padrao(dia)) {
            // While the store sells (08:00 to 22:00), so that sales wait behind each fault.
            case 0:
                if (hora >= 7 && hora < 12) return TFalhaScanntech::Erro500;        // a morning
                if (hora >= 15 && hora < 19) return TFalhaScanntech::Inalcancavel;  // for hours
                break;
            case 1:
                if (hora == 9) return TFalhaScanntech::Segurando;
                if (hora == 15) return TFalhaScanntech::Fechando;
                if (hora == 20) return TFalhaScanntech::Lixo;
                break;
        }
        return TFalhaScanntech::Nenhuma;
    }
    bool BancoReinicia(int dia, int hora) const { return Padrao(dia) == 0 && hora == 14; }
    bool BancoFora(int dia, int hora) const { return Padrao(dia) == 1 && hora == 10; }
    bool PedeReenvio(int dia, int hora) const { return Padrao(dia) == 0 && hora == 20; }
};

// ------------------------------------------------------------------ the soak

struct TOpcoesSoak {
    int Dias = 30;
    int VendasDia = 300;
    long long Historia = 0;
    int LimiteSegundos = 3600;
};

struct TLinhaHora {
    int Dia = 0, Hora = 0;
    std::string Falha;
    long long RssKiB = -1, Descritores = -1, Threads = -1, Sessoes = -1, Logst = -1, LogBytes = -1;
    long long Postagens = 0, TickMaxMs = 0;
};

// A post as Scanntech received it: the sale's number (negative: its cancellation), or a closing's
// register and day.
struct TChave {
    std::string Tipo;  // "venda", "cancelamento", "fechamento"
    std::string Id;
    auto operator<=>(const TChave&) const = default;
};

class TSoak {
public:
    explicit TSoak(TOpcoesSoak opcoes) : FOp(opcoes), FAgenda{opcoes.Dias} {}

    int Executa();

private:
    db::TConnection& Banco();
    void Reconecta();
    void AplicaFalha(TFalhaScanntech f);
    void CriaSimulador();
    void InsereLote(int dia, int hora);
    void Recolhe(TFalhaScanntech falha);
    std::string DataDoDia(int dia) const;
    std::string ListaReenvio(bool movimentos) const;
    void Planos(bool comIndices, bool exigeIndices);
    bool Apura(const TLinhaHora& base, const TLinhaHora& fim);

    TOpcoesSoak FOp;
    TAgenda FAgenda;
    std::unique_ptr<test::TClusterPostgres> FCluster;
    db::TConnectionParams FParams;
    std::unique_ptr<db::TConnection> FConn;
    bool FBancoFora = false;
    std::unique_ptr<sim::TScanntechSimulator> FSim;
    int FPortaSim = 0;
    TFalhaScanntech FFalha = TFalhaScanntech::Nenhuma;
    std::string FBase;  // the server's day at the start, YYYY-MM-DD
    long long FUltimaHistoria = 0, FLogstHistoria = 0, FUltimoLogstHistoria = 0, FUltimoMovimentoHistoria = 0;
    long long FProximaVenda = 0, FProximoMovimento = 0;
    std::vector<std::pair<int, int>> FLotesAtrasados;  // (day, hour) whose inserts wait for the database
    // Every post Scanntech took in (answered or held past the client's patience), and under which
    // fault it came.
    std::map<TChave, std::vector<TFalhaScanntech>> FAceitos;
    // The body of every closing Scanntech took in, as it came.
    std::map<TChave, std::vector<std::string>> FCorposFechamento;
    long long FPostagensHora = 0;
    long long FRecusadas = 0;                   // posts that met a failing Scanntech
    std::optional<std::string> FReenvioArmado;  // the day the lists ask for, until fetched
    bool FReenvioVendasFeito = false, FReenvioFechamentosFeito = false;
    std::set<std::string> FDiasReenviados, FDiasFechamentoReenviados;
    std::vector<std::string> FFalhasPlanos;
    std::vector<std::string> FFalhasChecagem;
};

db::TConnection& TSoak::Banco() {
    if (!FConn) Reconecta();
    return *FConn;
}

void TSoak::Reconecta() {
    db::TConnectionParams p = FParams;
    p.ClientOptions["application_name"] = kAplicacaoDriver;
    FConn = std::make_unique<db::TConnection>(p);
    FConn->Connect();
}

void TSoak::CriaSimulador() {
    sim::TSimulatorOptions o;
    o.Threads = 16;
    o.Port = FPortaSim;
    FSim = std::make_unique<sim::TScanntechSimulator>(o);
    FPortaSim = FSim->Port();
    if (FReenvioArmado) {
        if (!FReenvioVendasFeito) FSim->SetResendMovements({200, ListaReenvio(true)});
        if (!FReenvioFechamentosFeito) FSim->SetResendClosings({200, ListaReenvio(false)});
    }
}

// The lists ask for yesterday, whose sales and closings were all sent, and the movements list also
// for the server's day, where the day in progress keeps its sales until it comes due: those go out
// now and enter the programme before the rest of their day.
std::string TSoak::ListaReenvio(bool movimentos) const {
    const auto entrada = [](const std::string& dia) {
        return R"({"codigoCaja":0,"fecha":")" + dia + R"(T00:00:00.000Z","tipo":"VENTA"})";
    };
    return "[" + entrada(*FReenvioArmado) + (movimentos ? "," + entrada(FBase) : std::string()) + "]";
}

void TSoak::AplicaFalha(TFalhaScanntech f) {
    if (f == FFalha) return;
    if (FFalha == TFalhaScanntech::Inalcancavel) CriaSimulador();
    if (FSim) FSim->ClearRules();
    FFalha = f;
    switch (f) {
        case TFalhaScanntech::Nenhuma:
            break;
        case TFalhaScanntech::Inalcancavel:
            // Nothing listens on Scanntech's port: every connection is refused.
            FSim.reset();
            break;
        case TFalhaScanntech::Erro500:
            FSim->AddRule({"*", ".*", {500, R"({"status":500,"error":"internal"})"}, 0});
            break;
        case TFalhaScanntech::Segurando:
            FSim->AddRule({"*", ".*", sim::Delayed(kSegura), 0});
            break;
        case TFalhaScanntech::Fechando:
            FSim->AddRule({"*", ".*", sim::CloseWithoutAnswer(), 0});
            break;
        case TFalhaScanntech::Lixo:
            FSim->AddRule({"*", ".*", sim::Garbage(), 0});
            break;
    }
}

std::string TSoak::DataDoDia(int dia) const {
    // Day 0 the oldest, the last simulated day two days before the server's day.
    return "(date '" + FBase + "' - " + std::to_string(2 + FOp.Dias - 1 - dia) + ")";
}

// The sales of one simulated hour of the store's opening (08:00 to 21:59), the cancellation of
// some sales of two hours before, and at 22:00 the day's register movements (two shifts each), with
// which the day's sales take their day and come due.
void TSoak::InsereLote(int dia, int hora) {
    db::TConnection& c = Banco();
    const std::string d = DataDoDia(dia);
    // Where the day's sales wait until the day comes due: the server's day, too recent to sweep.
    const std::string espera = "date '" + FBase + "'";
    if (hora >= 8 && hora <= 21) {
        const int porHora = std::max(1, FOp.VendasDia / 14);
        const long long a = FProximaVenda, b = FProximaVenda + porHora - 1;
        FProximaVenda = b + 1;
        const std::string g = " from generate_series(" + std::to_string(a) + ", " + std::to_string(b) + ") g";
        c.ExecuteDirect(
            "insert into venda (codvenda, codmodeloserie, codcaixa, numeronf, dataemisao, datasaida, "
            "horasaida,"
            " valortotalproduto, valortotalnf, scanntech_promocaoativa) select g, 1, 7 + g % 2, g, " +
            espera + ", " + espera + ", '" + (hora < 10 ? "0" : "") + std::to_string(hora) +
            ":30:00', 10.00, 10.00, g % 5 = 0" + g);
        c.ExecuteDirect(
            "insert into produtovenda (codvenda, codproduto, codcfop, quantidade, valorunitario, valortotal)"
            " select g, 1, 1, 1, 10.00, 10.00" +
            g);
        // One in five applied one of Scanntech's promotions, and the register took it into the
        // programme. One in 29 is cancelled before anything was sent; one in 7 pays with two
        // payments.
        c.ExecuteDirect(
            "insert into nfce (codvenda, status) select g, case when g % 29 = 0 then 'Cancelada'"
            " else 'Transmitida' end" +
            g);
        c.ExecuteDirect(
            "insert into pgtomovimentoecf (codvenda, codformapagamento, valorpago) select g,"
            " 1 + (g % 7 = 0)::int, case when g % 7 = 0 then 5.00 else 10.00 end" +
            g + ", generate_series(1, 1 + (g % 7 = 0)::int) p");
        // One in 17 of two hours ago is cancelled now, before the day comes due.
        if (hora >= 10) {
            const long long a2 = a - 2 * porHora, b2 = a - porHora - 1;
            c.ExecuteDirect("update nfce set status = 'Cancelada' where codvenda between " +
                            std::to_string(a2) + " and " + std::to_string(b2) + " and codvenda % 17 = 0");
        }
    }
    if (hora == 22) {
        for (const int caixa : {7, 8})
            for (const auto& [i, f] : {std::pair{"07:00", "14:00"}, std::pair{"14:00", "22:00"}})
                c.ExecuteDirect(
                    "insert into movimentoacumulado (codmovimentoacumulado, codcaixa, datainicial,"
                    " datafinal) values (" +
                    std::to_string(FProximoMovimento++) + ", " + std::to_string(caixa) + ", " + d +
                    " + time '" + i + "', " + d + " + time '" + f + "')");
        c.ExecuteDirect("update venda set dataemisao = " + d + ", datasaida = " + d + " where dataemisao = " +
                        espera + " and codvenda > " + std::to_string(FUltimaHistoria));
    }
}

// What reached Scanntech during the tick that just ran.
void TSoak::Recolhe(TFalhaScanntech falha) {
    if (!FSim) return;
    const std::vector<sim::TRecordedRequest> pedidos = FSim->Requests();
    if (pedidos.empty()) return;
    FSim->ClearRequests();
    // Taken in: answered normally, or held and answered after the monitor stopped waiting.
    const bool aceita = falha == TFalhaScanntech::Nenhuma || falha == TFalhaScanntech::Segurando;
    for (const sim::TRecordedRequest& r : pedidos) {
        // A list the monitor got is asked once: Scanntech empties it afterwards.
        if (r.Method == "GET" && falha == TFalhaScanntech::Nenhuma && FReenvioArmado) {
            if (r.Path.ends_with("/solicitudes/movimientos") && !FReenvioVendasFeito) {
                FDiasReenviados.insert(*FReenvioArmado);
                FSim->SetResendMovements({200, "[]"});
                FReenvioVendasFeito = true;
            } else if (r.Path.ends_with("/solicitudes/cierresDiarios") && !FReenvioFechamentosFeito) {
                FDiasFechamentoReenviados.insert(*FReenvioArmado);
                FSim->SetResendClosings({200, "[]"});
                FReenvioFechamentosFeito = true;
            }
            if (FReenvioVendasFeito && FReenvioFechamentosFeito) FReenvioArmado.reset();
        }
        if (r.Method != "POST") continue;
        ++FPostagensHora;
        if (!aceita) ++FRecusadas;
        TChave k;
        try {
            const nlohmann::json corpo = nlohmann::json::parse(r.Body);
            if (r.Path.ends_with("/movimientos")) {
                std::string numero = corpo.at("numero").get<std::string>();
                k.Tipo = numero.starts_with("-") ? "cancelamento" : "venda";
                k.Id = numero.starts_with("-") ? numero.substr(1) : numero;
            } else if (r.Path.ends_with("/cierresDiarios")) {
                const auto p = r.Path.find("/cajas/");
                const std::string caixa = r.Path.substr(p + 7, r.Path.find('/', p + 7) - (p + 7));
                k.Tipo = "fechamento";
                k.Id = caixa + " " + corpo.at("fechaVentas").get<std::string>().substr(0, 10);
            } else {
                continue;
            }
        } catch (const std::exception& e) {
            FFalhasChecagem.push_back("a post Scanntech could not read: " + std::string(e.what()));
            continue;
        }
        if (!aceita) continue;
        FAceitos[k].push_back(falha);
        if (k.Tipo == "fechamento") FCorposFechamento[k].push_back(r.Body);
    }
}

// Every closing Scanntech took in against its day as the database holds it at the end, when every
// sale of the day is in the programme: the figures it had to carry whatever order the passes took.
// Returns what differs, one line per closing posted.
std::vector<std::string> ConfereFechamentos(db::TConnection& c, long long ultimaHistoria,
                                            const std::map<TChave, std::vector<std::string>>& corpos) {
    std::map<std::string, std::vector<std::string>> devidos;
    for (auto& l : Linhas(c,
                          "select ca.numerocaixa || ' ' || v.dataemisao::text, count(*),"
                          " count(*) filter (where n.status = 'Cancelada'),"
                          " coalesce(sum(v.valortotalnf) filter (where n.status = 'Transmitida'), 0),"
                          " coalesce(sum(v.valortotalnf) filter (where n.status = 'Cancelada'), 0)"
                          " from venda v join nfce n using (codvenda) join caixa ca using (codcaixa)"
                          " where v.codvenda > " +
                              std::to_string(ultimaHistoria) +
                              " and exists (select 1 from pgtomovimentoecf pg where pg.codvenda = v.codvenda"
                              " and pg.cancelado is false) group by 1"))
        devidos[l[0]] = {l[1], l[2], l[3], l[4]};
    std::vector<std::string> erros;
    for (const auto& [k, lista] : corpos) {
        const auto it = devidos.find(k.Id);
        for (const std::string& corpo : lista) {
            const nlohmann::json f = nlohmann::json::parse(corpo);
            const auto igual = [](const nlohmann::json& v, const std::string& devido) {
                return std::abs(v.get<double>() - std::stod(devido)) < 0.005;
            };
            if (it != devidos.end() && igual(f.at("cantidadMovimientos"), it->second[0]) &&
                igual(f.at("cantidadCancelaciones"), it->second[1]) &&
                igual(f.at("montoVentaLiquida"), it->second[2]) &&
                igual(f.at("montoCancelaciones"), it->second[3]))
                continue;
            erros.push_back("closing " + k.Id + " delivered as " + corpo + "; its day has " +
                            (it == devidos.end()
                                 ? std::string("no sale")
                                 : it->second[0] + " sales (" + it->second[1] + " cancelled), " +
                                       it->second[2] + " sold, " + it->second[3] + " cancelled"));
        }
    }
    return erros;
}

// A table read once per row of another (a scan under a loop): the fault that makes a tick's cost grow
// with the window times the table. Parallel scans count their workers as loops.
bool LeTabelaPorLinha(const std::string& plano) {
    static const std::regex varredura(R"((Parallel )?Seq Scan on (\w+).*loops=(\d+)\))");
    std::istringstream in(plano);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, varredura) && !m[1].matched && std::stoi(m[3]) > 1) return true;
    }
    return false;
}

void TSoak::Planos(bool comIndices, bool exigeIndices) {
    db::TConnection& c = Banco();
    // As the monitor's session runs them.
    PreparaSessaoLoja(c);
    const std::vector<std::pair<std::string, std::string>> consultas = {
        {"sales selection (QVendasReenviar)", sql_pendentes::QVendasReenviar},
        {"closings selection (QMovimentoReenviar)", sql_pendentes::QMovimentoReenviar},
    };
    std::string indices;
    for (const TIndiceLoja& i : IndicesDaLoja()) indices += std::string(indices.empty() ? "" : ", ") + i.Nome;
    std::cout << "\n==== plans " << (comIndices ? "with the store's indexes" : "without " + indices)
              << " ====\n";
    if (!comIndices) {
        c.StartTransaction();
        c.ExecuteDirect("set local lock_timeout = '10s'");
        c.ExecuteDirect("set local statement_timeout = '120s'");
        c.ExecuteDirect("drop index " + indices);
    }
    for (const auto& [nome, sql] : consultas) {
        std::string plano;
        try {
            for (const auto& l : Linhas(c, "explain (analyze, buffers) " + sql)) plano += l[0] + "\n";
        } catch (const std::exception& e) {
            plano = std::string("(failed: ") + e.what() + ")\n";
        }
        const bool todaVenda = plano.find("Seq Scan on venda") != std::string::npos;
        const bool todoLogst = plano.find("Seq Scan on logst") != std::string::npos;
        const bool porLinha = LeTabelaPorLinha(plano);
        std::cout << "-- " << nome << (todaVenda ? "  [reads the whole venda table]" : "")
                  << (todoLogst ? "  [reads the whole logst table]" : "")
                  << (porLinha ? "  [reads a table once per row]" : "") << "\n"
                  << plano;
        if (comIndices && exigeIndices && (todaVenda || todoLogst))
            FFalhasPlanos.push_back(nome + " reads a whole table");
        if (porLinha || plano.find("failed") != std::string::npos)
            FFalhasPlanos.push_back(nome + (comIndices ? "" : " without the indexes") +
                                    " reads a table once per row or did not finish");
    }
    if (!comIndices) c.Rollback();
}

int TSoak::Executa() {
    const auto inicio = Relogio::now();
    const auto prazo = inicio + std::chrono::seconds(FOp.LimiteSegundos);
    FCluster = std::make_unique<test::TClusterPostgres>();
    FParams = FCluster->CriaBancoDaSuite("loja");
    db::TConnection& c = Banco();
    test::PreparaLoja(c);
    FBase = Texto(c, "select current_date::text");
    if (FOp.Historia > 0) CarregaHistoria(c, FOp.Historia, 2 + FOp.Dias, FBase);
    FUltimaHistoria = Numero(c, "select coalesce(max(codvenda), 0) from venda");
    FUltimoLogstHistoria = Numero(c, "select coalesce(max(id), 0) from logst");
    FLogstHistoria = Numero(c, "select count(*) from logst");
    FUltimoMovimentoHistoria =
        Numero(c, "select coalesce(max(codmovimentoacumulado), 0) from movimentoacumulado");
    FProximaVenda = FUltimaHistoria + 1;
    FProximoMovimento = FUltimoMovimentoHistoria + 1;
    if (FUltimoMovimentoHistoria > 0)
        c.ExecuteDirect("select setval('movimentoacumulado_codmovimentoacumulado_seq', " +
                        std::to_string(FUltimoMovimentoHistoria + 100000) + ")");

    CriaSimulador();
    test::GravaContaLoja(c, FSim->BaseURL());

    char tmpl[] = "/tmp/quelvo-soak-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    const fs::path pasta = tmpl;
    test::TArquivoIni::Do(FParams).Grava(pasta);
    const fs::path arquivoLog = pasta / "QuelvoMonitorScanntech.log";
    TProcessoMonitor monitor(pasta, TSystemClock().Now());
    std::cout << "soak: " << FOp.Dias << " simulated days, " << FOp.VendasDia << " sales a day, monitor pid "
              << monitor.Pid() << ", folder " << pasta.string() << ", database port " << FCluster->Porta()
              << ", Scanntech on port " << FPortaSim << std::endl;

    std::vector<TLinhaHora> tabela;
    std::vector<long long> ticksMs;
    long long falhasTick = 0;
    const int horas = FOp.Dias * 24 + kHorasFinais;
    for (int h = 0; h < horas; ++h) {
        const int dia = h / 24, hora = h % 24;
        if (Relogio::now() > prazo)
            throw std::runtime_error("time limit reached at simulated hour " + std::to_string(h));
        // The database's faults, at the hour's start.
        if (FBancoFora && !FAgenda.BancoFora(dia, hora)) {
            FCluster->Inicia();
            FBancoFora = false;
        }
        if (FAgenda.BancoFora(dia, hora) && !FBancoFora) {
            FConn.reset();
            FCluster->Para();
            FBancoFora = true;
        }
        if (FAgenda.BancoReinicia(dia, hora)) {
            FConn.reset();
            FCluster->Para();
            FCluster->Inicia();
        }
        // Scanntech's.
        const TFalhaScanntech falha = FAgenda.Scanntech(dia, hora);
        AplicaFalha(falha);
        if (FAgenda.PedeReenvio(dia, hora) && dia >= 1) {
            FReenvioArmado = Texto(Banco(), "select " + DataDoDia(dia - 1) + "::text");
            FReenvioVendasFeito = FReenvioFechamentosFeito = false;
            if (FSim) {
                FSim->SetResendMovements({200, ListaReenvio(true)});
                FSim->SetResendClosings({200, ListaReenvio(false)});
            }
        }
        // The store's day goes on; while its database is down the registers keep their sales.
        if (dia < FOp.Dias) FLotesAtrasados.emplace_back(dia, hora);
        if (!FBancoFora) {
            try {
                for (const auto& [d, hh] : FLotesAtrasados) InsereLote(d, hh);
                FLotesAtrasados.clear();
            } catch (const db::EDatabaseError& e) {
                FConn.reset();
                std::cout << "driver: inserts of hour " << h << " wait: " << e.what() << std::endl;
            }
        }

        long long tickMax = 0;
        for (int m = 0; m < 60; ++m) {
            const auto [us, falhou] = monitor.Tick(60000);
            ticksMs.push_back(us / 1000);
            tickMax = std::max(tickMax, us / 1000);
            falhasTick += falhou;
            Recolhe(falha);
        }

        TLinhaHora l;
        l.Dia = dia;
        l.Hora = hora + 1;
        l.Falha = FBancoFora ? "db down" : FAgenda.BancoReinicia(dia, hora) ? "db restart" : Nome(falha);
        if (FAgenda.PedeReenvio(dia, hora)) l.Falha += " +resend";
        l.Postagens = FPostagensHora;
        FPostagensHora = 0;
        l.TickMaxMs = tickMax;
        l.RssKiB = CampoStatus(monitor.Pid(), "VmRSS");
        l.Threads = CampoStatus(monitor.Pid(), "Threads");
        l.Descritores = Descritores(monitor.Pid());
        std::error_code ec;
        const auto tamanho = fs::file_size(arquivoLog, ec);
        l.LogBytes = ec ? 0 : static_cast<long long>(tamanho);
        if (!FBancoFora) {
            try {
                db::TConnection& b = Banco();
                // The monitor's two connections name themselves: the main one after the program and
                // the machine, the shared one after the suite's back office.
                l.Sessoes = Numero(b,
                                   "select count(*) from pg_stat_activity where datname = current_database()"
                                   " and application_name in ('" +
                                       NomeAplicacaoMonitor() + "', '" + kApplicationNameRetaguarda + "')");
                l.Logst = FLogstHistoria + Numero(b, "select count(*) from logst where id > " +
                                                         std::to_string(FUltimoLogstHistoria));
            } catch (const db::EDatabaseError&) {
                FConn.reset();
            }
        }
        tabela.push_back(l);
    }
    AplicaFalha(TFalhaScanntech::Nenhuma);

    // A due tick with nothing pending: each of these is 31 minutes after the last.
    std::vector<long long> devidos;
    for (int i = 0; i < 9; ++i) {
        const auto [us, falhou] = monitor.Tick(31 * 60000);
        devidos.push_back(us);
        falhasTick += falhou;
        Recolhe(TFalhaScanntech::Nenhuma);
    }
    const long long pendentesNoFim =
        Numero(Banco(), std::string("select count(*) from (") + sql_pendentes::QVendasReenviar + ") q") +
        Numero(Banco(), std::string("select count(*) from (") + sql_pendentes::QMovimentoReenviar + ") q");
    const int statusMonitor = monitor.Termina();

    // ---------------------------------------------------------------- the report
    const auto cel = [](long long v) { return v < 0 ? std::string("-") : std::to_string(v); };
    std::cout << "\n==== every simulated hour ====\n";
    std::cout << std::left << std::setw(5) << "day" << std::setw(6) << "hour" << std::setw(20) << "fault"
              << std::right << std::setw(9) << "rss_kib" << std::setw(5) << "fds" << std::setw(8) << "threads"
              << std::setw(9) << "sessions" << std::setw(10) << "logst" << std::setw(11) << "log_bytes"
              << std::setw(7) << "posts" << std::setw(12) << "max_tick_ms"
              << "\n";
    for (const TLinhaHora& l : tabela)
        std::cout << std::left << std::setw(5) << l.Dia << std::setw(6) << l.Hora << std::setw(20) << l.Falha
                  << std::right << std::setw(9) << cel(l.RssKiB) << std::setw(5) << cel(l.Descritores)
                  << std::setw(8) << cel(l.Threads) << std::setw(9) << cel(l.Sessoes) << std::setw(10)
                  << cel(l.Logst) << std::setw(11) << cel(l.LogBytes) << std::setw(7) << l.Postagens
                  << std::setw(12) << l.TickMaxMs << "\n";

    // The value after the first simulated day, and at the end.
    const TLinhaHora& base = tabela.at(23);
    const TLinhaHora& fim = tabela.back();
    std::cout << "\n==== each simulated day's last hour ====\n";
    std::cout << "day  rss_kib  fds threads sessions     logst  log_bytes  posts_in_day  max_rss_kib\n";
    for (int d = 0; d * 24 < static_cast<int>(tabela.size()); ++d) {
        long long posts = 0, maxRss = 0;
        const TLinhaHora* ultima = nullptr;
        for (std::size_t i = d * 24; i < std::min(tabela.size(), std::size_t(d * 24 + 24)); ++i) {
            posts += tabela[i].Postagens;
            maxRss = std::max(maxRss, tabela[i].RssKiB);
            ultima = &tabela[i];
        }
        std::cout << std::setw(3) << d << std::setw(9) << cel(ultima->RssKiB) << std::setw(5)
                  << cel(ultima->Descritores) << std::setw(8) << cel(ultima->Threads) << std::setw(9)
                  << cel(ultima->Sessoes) << std::setw(10) << cel(ultima->Logst) << std::setw(11)
                  << cel(ultima->LogBytes) << std::setw(14) << posts << std::setw(13) << maxRss << "\n";
    }

    std::sort(devidos.begin(), devidos.end());
    std::sort(ticksMs.begin(), ticksMs.end());
    std::cout << "\n==== ticks ====\n"
              << ticksMs.size() << " ticks in " << horas
              << " simulated hours; failures that escaped a tick: " << falhasTick << "; median tick "
              << ticksMs[ticksMs.size() / 2] << " ms, 99th percentile " << ticksMs[ticksMs.size() * 99 / 100]
              << " ms, longest " << ticksMs.back() << " ms\n"
              << "due tick with nothing pending (" << devidos.size()
              << " ticks, each with the promotions query"
              << "): median " << devidos[devidos.size() / 2] / 1000.0 << " ms, fastest "
              << devidos.front() / 1000.0 << " ms, slowest " << devidos.back() / 1000.0
              << " ms; pending when measured: " << pendentesNoFim << "\n";

    const bool exigeIndices = FOp.Historia >= 200000;
    Planos(true, exigeIndices);
    if (FOp.Historia > 0) Planos(false, false);

    const bool ok = Apura(base, fim) && statusMonitor == 0 && pendentesNoFim == 0;
    if (statusMonitor != 0)
        std::cout << "FAIL: the monitor's process ended with status " << statusMonitor << "\n";
    if (pendentesNoFim != 0) std::cout << "FAIL: " << pendentesNoFim << " items still pending at the end\n";
    std::cout << "\nsoak: " << (ok ? "PASS" : "FAIL") << " in "
              << std::chrono::duration_cast<std::chrono::seconds>(Relogio::now() - inicio).count()
              << " s of wall time" << std::endl;
    FSim.reset();
    FConn.reset();
    FCluster.reset();
    if (ok) fs::remove_all(pasta);
    return ok ? 0 : 1;
}

bool TSoak::Apura(const TLinhaHora& base, const TLinhaHora& fim) {
    db::TConnection& c = Banco();
    const std::string novas = "codvenda > " + std::to_string(FUltimaHistoria);
    const long long vendas = Numero(c, "select count(*) from venda where " + novas);
    // What Scanntech must have taken: every sale, every cancelled sale's cancellation, and each
    // register's closing of every simulated day.
    std::set<TChave> devidas;
    for (const auto& l : Linhas(
             c, "select v.codvenda, n.status from venda v join nfce n using (codvenda) where v." + novas)) {
        devidas.insert({"venda", l[0]});
        if (l[1] == "Cancelada") devidas.insert({"cancelamento", l[0]});
    }
    long long fechamentosDevidos = 0;
    for (const auto& l :
         Linhas(c,
                "select distinct ca.numerocaixa, m.datafinal::date::text from movimentoacumulado m"
                " join caixa ca using (codcaixa) where m.codmovimentoacumulado > " +
                    std::to_string(FUltimoMovimentoHistoria))) {
        devidas.insert({"fechamento", l[0] + " " + l[1]});
        ++fechamentosDevidos;
    }
    std::map<std::string, long long> entregues, perdidas, repetidas;
    std::map<std::string, long long> porCausa;
    std::vector<std::string> semCausa;
    std::set<std::string> vendasReenviadas;
    for (const std::string& d : FDiasReenviados)
        for (const auto& l :
             Linhas(c, "select codvenda from venda where dataemisao = date '" + d + "' and " + novas))
            vendasReenviadas.insert(l[0]);
    for (const TChave& k : devidas) {
        const auto it = FAceitos.find(k);
        if (it == FAceitos.end()) {
            ++perdidas[k.Tipo];
            if (perdidas[k.Tipo] <= 5) std::cout << "lost: " << k.Tipo << " " << k.Id << "\n";
            continue;
        }
        ++entregues[k.Tipo];
        const std::vector<TFalhaScanntech>& v = it->second;
        if (v.size() < 2) continue;
        ++repetidas[k.Tipo];
        // Why it went twice: Scanntech asked again; a cancelled sale is posted again with its
        // cancellation; an answer held past the read time-out was taken in by Scanntech while the
        // monitor counted it unanswered.
        std::string causa;
        if (std::count(v.begin(), v.end(), TFalhaScanntech::Segurando) > 0)
            causa = "answer held past the monitor's read time-out, posted again";
        else if (k.Tipo != "fechamento" && vendasReenviadas.count(k.Id))
            causa = "its day asked for again by the movements re-send list";
        else if (k.Tipo == "fechamento" && FDiasFechamentoReenviados.count(k.Id.substr(k.Id.find(' ') + 1)))
            causa = "its day asked for again by the closings re-send list";
        else if (k.Tipo == "venda" && devidas.count({"cancelamento", k.Id}))
            causa = "sale posted again together with its cancellation";
        if (causa.empty()) {
            semCausa.push_back(k.Tipo + " " + k.Id + " (" + std::to_string(v.size()) + " times)");
        } else {
            ++porCausa[k.Tipo + ": " + causa];
        }
    }
    long long aceitosForaDoDevido = 0;
    for (const auto& [k, v] : FAceitos)
        if (!devidas.count(k)) ++aceitosForaDoDevido;
    const long long semDuzentos = Numero(
        c,
        "select count(*) from venda v where v." + novas +
            " and ((v.scanntech_enviado and not exists (select 1 from logst l where l.codvenda = v.codvenda"
            " and l.tipo = 'EnviarVenda' and l.codigoresposta = 200)) or (v.scanntech_cancelamento and"
            " (select count(*) from logst l where l.codvenda = v.codvenda and l.tipo = 'EnviarVenda'"
            " and l.codigoresposta = 200) < 2))");
    const long long movimentosSemDuzentos = Numero(
        c,
        "select count(*) from movimentoacumulado m where m.codmovimentoacumulado > " +
            std::to_string(FUltimoMovimentoHistoria) +
            " and m.scanntech_enviado and not exists (select 1 from logst l where l.tipo = 'EnviarFechamento'"
            " and l.codcaixafechamento = m.codcaixa and l.datafechamento = m.datafinal::date"
            " and l.codigoresposta = 200)");
    const std::vector<std::string> fechamentosErrados =
        ConfereFechamentos(c, FUltimaHistoria, FCorposFechamento);
    const long long naoMarcadas = Numero(
        c, "select count(*) from venda v join nfce n using (codvenda) where v." + novas +
               " and (not v.scanntech_enviado or (n.status = 'Cancelada' and not v.scanntech_cancelamento))");

    std::cout << "\n==== tally ====\n"
              << "sales inserted " << vendas << " (cancellations due "
              << devidas.size() - vendas - fechamentosDevidos << "), register days closed "
              << fechamentosDevidos << "\n";
    for (const char* t : {"venda", "cancelamento", "fechamento"})
        std::cout << std::left << std::setw(14) << t << std::right << " delivered " << std::setw(6)
                  << entregues[t] << "   lost " << perdidas[t] << "   posted more than once " << repetidas[t]
                  << "\n";
    std::cout << "sales flagged sent without a logged 200: " << semDuzentos
              << "; closings flagged sent without a logged 200: " << movimentosSemDuzentos
              << "\nsales or cancellations delivered but not flagged: " << naoMarcadas
              << "\nclosings delivered with figures other than their day's: " << fechamentosErrados.size()
              << "\nposts met by a failing Scanntech (refused, 500, closed, garbage): " << FRecusadas
              << "; items taken in that were never due: " << aceitosForaDoDevido
              << "\ndays asked for again by the re-send lists: movements " << FDiasReenviados.size()
              << ", closings " << FDiasFechamentoReenviados.size() << "\n";
    for (const auto& [causa, n] : porCausa)
        std::cout << "  posted more than once, " << causa << ": " << n << "\n";
    for (const auto& l : Linhas(c, "select tipo, codigoresposta, count(*) from logst where id > " +
                                       std::to_string(FUltimoLogstHistoria) + " group by 1, 2 order by 1, 2"))
        std::cout << "  logst " << std::left << std::setw(22) << l[0] << std::right << std::setw(4) << l[1]
                  << std::setw(8) << l[2] << "\n";

    bool ok = true;
    const auto falha = [&](const std::string& m) {
        ok = false;
        std::cout << "FAIL: " << m << "\n";
    };
    for (const auto& [t, n] : perdidas)
        if (n) falha(std::to_string(n) + " " + t + " lost");
    if (semDuzentos || movimentosSemDuzentos) falha("flagged sent without a logged 200");
    if (naoMarcadas) falha(std::to_string(naoMarcadas) + " sales not flagged at the end");
    for (std::size_t i = 0; i < fechamentosErrados.size() && i < 5; ++i) falha(fechamentosErrados[i]);
    if (fechamentosErrados.size() > 5)
        falha(std::to_string(fechamentosErrados.size() - 5) +
              " more closings with figures other than their day's");
    for (const std::string& s : semCausa) falha("posted more than once for no known reason: " + s);
    for (const std::string& s : FFalhasChecagem) falha(s);
    for (const std::string& s : FFalhasPlanos) falha(s);
    // Back near the value after the first simulated day.
    std::cout << "after day 1 / at the end: rss " << base.RssKiB << " / " << fim.RssKiB << " KiB, fds "
              << base.Descritores << " / " << fim.Descritores << ", threads " << base.Threads << " / "
              << fim.Threads << ", sessions " << base.Sessoes << " / " << fim.Sessoes << "\n";
    // Under AddressSanitizer freed memory waits in its quarantine (256 MiB) before it is reused, so
    // the resident size climbs by design there; the plain build judges it.
    if (!kSobSanitizador && fim.RssKiB > base.RssKiB + std::max(4096LL, base.RssKiB / 10))
        falha("resident memory grew");
    if (fim.Descritores > base.Descritores + 2) falha("descriptors grew");
    if (fim.Threads > base.Threads + 1) falha("threads grew");
    if (fim.Sessoes != base.Sessoes) falha("the monitor's database sessions changed");
    return ok;
}

}  // namespace
}  // namespace quelvo

int main(int argc, char** argv) {
    using namespace quelvo;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--monitor") return ExecutaMonitor(args[1], std::stod(args[2]));
    TOpcoesSoak op;
    const char* uso = "usage: soak_monitor [--dias N] [--vendas-dia N] [--historia N] [--limite SECONDS]\n";
    if (args.size() % 2 != 0) {
        std::cerr << uso;
        return 2;
    }
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--dias")
            op.Dias = std::stoi(args[i + 1]);
        else if (args[i] == "--vendas-dia")
            op.VendasDia = std::stoi(args[i + 1]);
        else if (args[i] == "--historia")
            op.Historia = std::stoll(args[i + 1]);
        else if (args[i] == "--limite")
            op.LimiteSegundos = std::stoi(args[i + 1]);
        else {
            std::cerr << uso;
            return 2;
        }
    }
    if (op.Dias < 2 || op.Dias > 57) {
        std::cerr << "soak_monitor: --dias goes from 2 to 57 (each simulated day is a day of the server's "
                     "window)\n";
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return TSoak(op).Executa();
    } catch (const std::exception& e) {
        std::cout << "soak: FAIL: " << e.what() << std::endl;
        return 1;
    }
}
