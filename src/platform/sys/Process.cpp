#include "platform/sys/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/Exception.h"
#include "platform/Text.h"

extern char** environ;

namespace quelvo {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file that running `name` would start, looking in PATH for a bare name as exec does.
std::optional<std::string> FindExecutable(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (IsExecutableFile(name)) return name;
        return std::nullopt;
    }
    const char* pathVar = std::getenv("PATH");
    const std::string dirs = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry means the current folder, as for exec.
        const std::string dir = end > start ? dirs.substr(start, end - start) : std::string(".");
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// argv as exec wants it; the strings must outlive the returned pointers.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

void WaitFor(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A program started on its own must not stay our child (nobody would reap it) nor share our
// session, so it is started by a short-lived intermediate child and left to the system. Between
// fork and exec only async-signal-safe calls are made; everything else is prepared before. A pipe
// closed on exec carries the error number of a failed exec back through the intermediate child:
// 0 when the program runs.
int StartDetached(const std::string& file, std::vector<std::string> args) {
    std::vector<char*> argv = ArgvOf(args);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        return error;
    }
    if (child == 0) {
        close(fds[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            sigprocmask(SIG_SETMASK, &noSignals, nullptr);
            signal(SIGPIPE, SIG_DFL);
            execve(file.c_str(), argv.data(), environ);
            const int error = errno;
            (void)!write(fds[1], &error, sizeof error);
            _exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            (void)!write(fds[1], &error, sizeof error);
        }
        _exit(0);
    }
    close(fds[1]);
    WaitFor(child);
    int error = 0;
    ssize_t n;
    while ((n = read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

void RunAndWait(std::vector<std::string> args) {
    std::vector<char*> argv = ArgvOf(args);
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) return;
    sigset_t noSignals, pipeSignal;
    sigemptyset(&noSignals);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &noSignals);
    posix_spawnattr_setsigdefault(&attr, &pipeSignal);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error == 0) WaitFor(pid);
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                current += c;
        } else if (quote == '"') {
            if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
                current += text[++i];
            else if (c == '"')
                quote = 0;
            else
                current += c;
        } else if (IsBlank(c)) {
            if (inArg) args.push_back(std::move(current));
            current.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == '"' || c == '\'')
                quote = c;
            else
                current += c;
        }
    }
    if (inArg) args.push_back(std::move(current));
    return args;
}

void ExecutaPrograma(std::string_view path, std::string_view parameters, bool wait, std::uint16_t) {
    const std::string program = Trim(path);
    if (program.empty()) return;
    std::vector<std::string> args = SplitCommandLine(Trim(parameters));
    args.insert(args.begin(), program);
    if (wait) {
        RunAndWait(std::move(args));
        return;
    }
    if (const auto file = FindExecutable(program)) {
        (void)StartDetached(*file, std::move(args));
    } else if (const auto opener = FindExecutable("xdg-open")) {
        (void)StartDetached(*opener, {"xdg-open", program});
    }
}

void StartProgramDetached(const std::string& path) {
    if (const int error = StartDetached(path, {path}))
        throw Exception("cannot start " + path + ": " + std::strerror(error));
}

std::string HostName() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0 || nome[0] == '\0') return "localhost";
    return nome;
}

}  // namespace quelvo
