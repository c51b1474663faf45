/*
 * Drives a private PostgreSQL server through its own tools, initdb and pg_ctl, each run and waited
 * for by Executa. Once constructed, the object keeps its folder and port, so a server stopped by
 * Para comes back from Inicia with the same data and address. The data folder's postmaster.pid
 * tells whether the server runs and which process leads it. Processes stopped by Congela are
 * remembered in FCongelados and must be continued before a shutdown can finish.
 */
#include "ClusterPostgres.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Rede.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "TestProcess.h"

namespace quelvo::test {
namespace {

namespace fs = std::filesystem;

// Version 15 wins when installed; otherwise the folder holding pg_ctl whose path sorts last. A
// missing /usr/lib/postgresql leaves the loop empty and ends in the raise.
fs::path PastaBinarios() {
    if (fs::exists("/usr/lib/postgresql/15/bin/pg_ctl")) return "/usr/lib/postgresql/15/bin";
    std::error_code ec;
    fs::path escolhida;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin/pg_ctl") && e.path() > escolhida) escolhida = e.path();
    if (escolhida.empty()) throw std::runtime_error("PostgreSQL server binaries not found");
    return escolhida / "bin";
}

fs::path Runuser() {
    for (const char* p : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"})
        if (fs::exists(p)) return p;
    throw std::runtime_error("runuser not found");
}

}  // namespace

TClusterPostgres::TClusterPostgres() : FBin(PastaBinarios()) {
    char tmpl[] = "/tmp/quelvo-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    FPasta = tmpl;
    try {
        if (::geteuid() == 0) {
            const passwd* pg = ::getpwnam("postgres");
            if (!pg) throw std::runtime_error("system user 'postgres' is missing");
            // mkdtemp opens the folder to its owner alone (mode 0700), so tools running as
            // postgres could not enter it while root owns it.
            if (::chown(FPasta.c_str(), pg->pw_uid, pg->pw_gid) != 0)
                throw std::runtime_error("cannot give " + FPasta.string() + " to postgres");
        }
        Executa("initdb", {"-D", (FPasta / "data").string(), "-A", "trust", "-U", "postgres", "-E", "UTF8",
                           "--locale=C", "--no-sync"});
        // Appended after initdb's own lines, because the last setting of a name wins. The port is
        // not set here: TentaIniciar passes it at each start.
        std::ofstream(FPasta / "data/postgresql.conf", std::ios::app)
            << "\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = '" << FPasta.string()
            << "'\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
        // Another process can take a free port before the server binds it, so each attempt asks
        // for a new one.
        for (int tentativa = 0; tentativa < 5; ++tentativa) {
            FPorta = PortaLivre();
            if (TentaIniciar()) return;
        }
        throw std::runtime_error("the private PostgreSQL cluster did not start:\n" +
                                 ReadFile(FPasta / "server.log"));
    } catch (...) {
        // No destructor runs for an object whose constructor raised, so the folder is removed
        // here; ec keeps a failed removal from replacing the first error.
        std::error_code ec;
        fs::remove_all(FPasta, ec);
        throw;
    }
}

TClusterPostgres::~TClusterPostgres() {
    Descongela();
    try {
        Para();
    } catch (const std::exception&) {
        // A server that will not stop is reported by the folder left behind.
        return;
    }
    std::error_code ec;
    fs::remove_all(FPasta, ec);
}

void TClusterPostgres::Executa(const std::string& ferramenta, const std::vector<std::string>& args) const {
    const fs::path saida = FPasta / (ferramenta + ".out");
    std::vector<std::string> argv;
    fs::path programa = FBin / ferramenta;
    if (::geteuid() == 0) {
        // As root, "pg_ctl -D x" becomes "runuser -u postgres -- FBin/pg_ctl -D x"; the "--" keeps
        // runuser from reading -D as its own option.
        argv = {"-u", "postgres", "--", programa.string()};
        programa = Runuser();
    }
    argv.insert(argv.end(), args.begin(), args.end());
    // Started as root, the child opens its output files before it becomes the server's user.
    const fs::path erros = FPasta / (ferramenta + ".err");
    const pid_t pid = StartProgram(programa, argv, {}, saida, erros, FPasta);
    // The pid is tested first because waitpid(-1) would wait for any child. The message carries
    // the raw wait status: exit code 1 reads as 256.
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(ferramenta + " failed (status " + std::to_string(status) + "):\n" +
                                 ReadFile(saida) + ReadFile(erros));
}

bool TClusterPostgres::TentaIniciar() {
    try {
        // -w -t: pg_ctl itself bounds the wait for the server to accept connections.
        Executa("pg_ctl", {"-D", (FPasta / "data").string(), "-l", (FPasta / "server.log").string(), "-o",
                           "-p " + std::to_string(FPorta), "-w", "-t", "30", "start"});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TClusterPostgres::Inicia() {
    if (!TentaIniciar())
        throw std::runtime_error("the private PostgreSQL cluster did not start again:\n" +
                                 ReadFile(FPasta / "server.log"));
}

void TClusterPostgres::Para() {
    // Without the pid file there is nothing to stop, so the destructor may call this after a
    // test's own Para.
    if (!fs::exists(FPasta / "data/postmaster.pid")) return;
    Executa("pg_ctl", {"-D", (FPasta / "data").string(), "-m", "fast", "-w", "-t", "30", "stop"});
}

int TClusterPostgres::PidServidor() const {
    std::ifstream pid(FPasta / "data/postmaster.pid");
    int n = 0;
    return pid >> n ? n : 0;
}

std::vector<int> TClusterPostgres::Processos() const {
    std::ifstream in(FPasta / "data/postmaster.pid");
    int postmaster = 0;
    if (!(in >> postmaster) || postmaster <= 0)
        throw std::runtime_error("the private PostgreSQL cluster is not running");
    std::vector<int> out = {postmaster};
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string nome = e.path().filename().string();
        if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
        // /proc/PID/stat: "pid (comm) state ppid ..."; comm may hold blanks and parentheses.
        const std::string stat = ReadFile(e.path() / "stat");
        // The last parenthesis ends comm: "812 (a) b) S 700" leaves " S 700", so the state is S
        // and the parent 700.
        const std::size_t fecha = stat.rfind(')');
        if (fecha == std::string::npos) continue;
        std::istringstream campos(stat.substr(fecha + 1));
        char estado = 0;
        int ppid = 0;
        if (campos >> estado >> ppid && ppid == postmaster) out.push_back(std::stoi(nome));
    }
    return out;
}

void TClusterPostgres::Congela() {
    for (int pid : Processos())
        if (::kill(pid, SIGSTOP) == 0) FCongelados.push_back(pid);
}

void TClusterPostgres::Descongela() {
    for (int pid : FCongelados) ::kill(pid, SIGCONT);
    // Cleared so that a later call, such as the destructor's, signals no process number the system
    // has since given to another program.
    FCongelados.clear();
}

db::TConnectionParams TClusterPostgres::Params(const std::string& banco) const {
    db::TConnectionParams p;
    p.ProviderName = "PostgreSQL";
    p.Server = "127.0.0.1";
    p.Port = FPorta;
    p.Username = "postgres";
    p.Database = banco;
    return p;
}

// Tables are created over a connection to their own database, hence the second one. The name goes
// in unquoted and PostgreSQL folds it to lower case, so pass it in lower case or Params(banco)
// names another database.
db::TConnectionParams TClusterPostgres::CriaBancoDaSuite(const std::string& banco) {
    {
        db::TConnection admin(Params());
        admin.Connect();
        admin.ExecuteDirect("create database " + banco);
    }
    db::TConnection conn(Params(banco));
    conn.Connect();
    conn.ExecuteDirect(ReadFixture("suite-schema.sql"));
    return Params(banco);
}

}  // namespace quelvo::test
