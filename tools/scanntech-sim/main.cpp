// The Scanntech simulator as a command, for the demo: prints its port on the first line of
// standard output and serves until SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ScanntechSimulator.h"

namespace {

const char kUsage[] =
    "usage: scanntech-sim [options]\n"
    "  --port N                  listen on 127.0.0.1:N (default: any free port)\n"
    "  --rules FILE              rules and answers as JSON (see README, \"Scanntech simulator\")\n"
    "  --promotions STATE=FILE   answer the promotions of STATE with the file's content\n"
    "  --resend-movements FILE   the movements re-send list\n"
    "  --resend-closings FILE    the closings re-send list\n"
    "  --sale-status N           status of the answer to a sale (default 200)\n"
    "  --closing-status N        status of the answer to a closing (default 200)\n"
    "  --record FILE             append every request received to FILE, one JSON object a line\n"
    "  --port-file FILE          also write the port to FILE\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int ToInt(const std::string& text) {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used != text.size()) throw std::invalid_argument(text);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quelvo::sim;
    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        TSimulatorOptions options;
        std::string rulesFile, recordFile, portFile, movementsFile, closingsFile;
        std::vector<std::pair<std::string, std::string>> promotions;
        int saleStatus = 0, closingStatus = 0;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return 0;
            }
            if (i + 1 >= argc) {
                std::cerr << "scanntech-sim: " << arg << " needs a value\n" << kUsage;
                return 2;
            }
            const std::string value = argv[++i];
            if (arg == "--port") {
                options.Port = ToInt(value);
            } else if (arg == "--rules") {
                rulesFile = value;
            } else if (arg == "--record") {
                recordFile = value;
            } else if (arg == "--port-file") {
                portFile = value;
            } else if (arg == "--promotions") {
                const std::size_t eq = value.find('=');
                if (eq == std::string::npos || eq == 0)
                    throw std::invalid_argument("--promotions STATE=FILE");
                promotions.emplace_back(value.substr(0, eq), value.substr(eq + 1));
            } else if (arg == "--resend-movements") {
                movementsFile = value;
            } else if (arg == "--resend-closings") {
                closingsFile = value;
            } else if (arg == "--sale-status") {
                saleStatus = ToInt(value);
            } else if (arg == "--closing-status") {
                closingStatus = ToInt(value);
            } else {
                std::cerr << "scanntech-sim: unknown option " << arg << '\n' << kUsage;
                return 2;
            }
        }

        TScanntechSimulator sim(options);
        if (!rulesFile.empty()) sim.Configure(ReadFile(rulesFile));
        for (const auto& [state, file] : promotions) sim.SetPromotions(state, TAnswer{200, ReadFile(file)});
        if (!movementsFile.empty()) sim.SetResendMovements(TAnswer{200, ReadFile(movementsFile)});
        if (!closingsFile.empty()) sim.SetResendClosings(TAnswer{200, ReadFile(closingsFile)});
        if (saleStatus) sim.SetSaleAnswer(TAnswer{saleStatus, "{}"});
        if (closingStatus) sim.SetClosingAnswer(TAnswer{closingStatus, "{}"});
        if (!recordFile.empty()) sim.SetRecordFile(recordFile);
        if (!portFile.empty()) {
            std::ofstream out(portFile, std::ios::trunc);
            out << sim.Port() << '\n';
            if (!out) throw std::runtime_error("cannot write " + portFile);
        }
        std::cout << sim.Port() << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);
        sim.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "scanntech-sim: " << e.what() << '\n';
        return 1;
    }
}
