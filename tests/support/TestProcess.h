#pragma once
// Starting a program of ours the way a store's machine would: its own environment, its output
// into files, nothing on its input.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quelvo::test {

// Starts `program` with `args` and this process's environment changed by `env` (a name without a
// value is removed). Its standard output goes to `out`, its standard error to `err` (/dev/null
// when empty), its input comes from /dev/null; it runs in `folder` when one is given. Returns the
// child's pid; a program that cannot be started exits with 127.
inline pid_t StartProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& env,
                          const std::filesystem::path& out, const std::filesystem::path& err = {},
                          const std::filesystem::path& folder = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) environment.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value) environment.push_back(name + "=" + *value);
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Everything the child needs is made before the fork.
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : environment) e.push_back(s.data());
    e.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nothing = ::open("/dev/null", O_RDWR);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int r = err.empty() ? nothing : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(nothing, 0);
        ::dup2(o, 1);
        ::dup2(r, 2);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
        ::execve(a[0], a.data(), e.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace quelvo::test
