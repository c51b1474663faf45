#pragma once
// A copy of the monitor program in a folder of its own, started the way a store's machine would
// start it, with standard output and error in files of that folder.

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "TestProcess.h"

namespace quelvo::test {

namespace fs = std::filesystem;

struct TResultado {
    int Status = -1;  // exit status; -1 when it did not end by itself
    std::string Saida, Erros;
};

// A copy of the program in a folder of its own, run with standard output and error in files.
class TPrograma {
public:
    // `programa` and, when given, the tray module `modulo` are copied into a new folder.
    explicit TPrograma(const fs::path& programa, const fs::path& modulo = {}) {
        char tmpl[] = "/tmp/quelvo-monitor-e2e-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
        FPasta = tmpl;
        FExe = FPasta / "QuelvoMonitorScanntech";
        fs::copy_file(programa, FExe);
        if (!modulo.empty()) fs::copy_file(modulo, FPasta / modulo.filename());
    }
    // The program already in `pasta` (an installed copy), run where it lies; the folder is kept.
    struct TNaPasta {};
    TPrograma(TNaPasta, const fs::path& pasta)
        : FPasta(pasta), FExe(pasta / "QuelvoMonitorScanntech"), FPropria(false) {}
    ~TPrograma() {
        Encerra();
        if (FPropria) fs::remove_all(FPasta);
    }

    const fs::path& Pasta() const { return FPasta; }
    std::string Log() const { return ReadFile(FPasta / "QuelvoMonitorScanntech.log"); }
    bool TemLog() const { return fs::exists(FPasta / "QuelvoMonitorScanntech.log"); }
    void Ini(const std::string& text) const {
        std::ofstream out(FPasta / "arquivo.ini", std::ios::binary);
        out << text;
    }

    // Starts the program; `env` adds or (with nullopt) removes variables of this process's
    // environment. No display unless one is given.
    void Inicia(const std::vector<std::string>& args,
                std::map<std::string, std::optional<std::string>> env = {}) {
        for (const char* n : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.try_emplace(n, std::nullopt);
        // A file of an earlier run must not be taken for this one's.
        fs::remove(FPasta / "stdout.txt");
        fs::remove(FPasta / "stderr.txt");
        FPid = StartProgram(FExe, args, env, FPasta / "stdout.txt", FPasta / "stderr.txt", "/");
    }

    // Waits for the end, at most `limite`; past it the program is killed and Status is -1.
    TResultado Espera(std::chrono::milliseconds limite = std::chrono::seconds(60)) {
        TResultado r;
        int status = 0;
        if (AguardaFim(limite) && ::waitpid(FPid, &status, 0) == FPid) {
            r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            FPid = -1;
        } else {
            Encerra();
        }
        r.Saida = ReadFile(FPasta / "stdout.txt");
        r.Erros = ReadFile(FPasta / "stderr.txt");
        return r;
    }

    TResultado Executa(const std::vector<std::string>& args,
                       std::map<std::string, std::optional<std::string>> env = {}) {
        Inicia(args, std::move(env));
        return Espera();
    }

    // Waits until standard output holds `texto`.
    bool AguardaSaida(const std::string& texto,
                      std::chrono::milliseconds limite = std::chrono::seconds(30)) const {
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (std::chrono::steady_clock::now() < fim) {
            if (ReadFile(FPasta / "stdout.txt").find(texto) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void Sinal(int sinal) const { ::kill(FPid, sinal); }
    bool Rodando() const { return FPid > 0 && ::waitpid(FPid, nullptr, WNOHANG) == 0; }

private:
    // True once the program has ended (not yet reaped), false when `limite` passed first. The
    // process's descriptor turns readable at its end; kernels without one are asked every 10 ms.
    bool AguardaFim(std::chrono::milliseconds limite) const {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            int n;
            do {
                n = ::poll(&p, 1, static_cast<int>(limite.count()));
            } while (n < 0 && errno == EINTR);
            ::close(pidfd);
            return n > 0;
        }
        const auto fim = std::chrono::steady_clock::now() + limite;
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid != FPid) {
            if (std::chrono::steady_clock::now() > fim) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    void Encerra() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }

    fs::path FPasta, FExe;
    bool FPropria = true;  // the folder was made for this copy and goes with it
    pid_t FPid = -1;
};

}  // namespace quelvo::test
