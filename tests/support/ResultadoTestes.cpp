/*
 * Turns a finished GoogleTest run into an exit status and, when nothing failed and each skip has a
 * reason, into marker lines on stdout. It walks the suites and their tests once, collecting those
 * lines as it goes, and prints them only after the walk, so a failure found late still leaves
 * stdout without a marker.
 */
#include "ResultadoTestes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace quelvo::test {
namespace {

// The message of the first skip in `r`, without the "Skipped" GoogleTest puts before it.
std::string MotivoDoPulo(const ::testing::TestResult& r) {
    for (int i = 0; i < r.total_part_count(); ++i) {
        const ::testing::TestPartResult& p = r.GetTestPartResult(i);
        if (!p.skipped()) continue;
        std::string m = p.message() ? p.message() : "";
        // "Skipped" is 7 characters: "Skipped\nno server" becomes "no server", and a bare
        // "Skipped" becomes empty, which the caller takes as no reason given.
        if (m.starts_with("Skipped")) m.erase(0, 7);
        while (!m.empty() && (m.front() == '\n' || m.front() == ' ')) m.erase(0, 1);
        return m;
    }
    return {};
}

}  // namespace

int ConcluiTestes(int rc) {
    const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
    if (rc != 0 || u.Failed() || u.ad_hoc_test_result().Failed()) return rc != 0 ? rc : 1;
    std::vector<std::string> pulados;
    bool semMotivo = false;
    for (int i = 0; i < u.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *u.GetTestSuite(i);
        // Failures in a suite's set-up or tear-down belong to no single test, so they are looked
        // up here.
        if (suite.ad_hoc_test_result().Failed()) return 1;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& t = *suite.GetTestInfo(j);
            if (!t.should_run() || !t.result()->Skipped()) continue;
            std::string motivo = MotivoDoPulo(*t.result());
            // A suite's set-up that skips on purpose holds the reason for all of its tests.
            if (motivo.empty()) motivo = MotivoDoPulo(suite.ad_hoc_test_result());
            const std::string nome = std::string(suite.name()) + "." + t.name();
            if (motivo.empty()) {
                std::fprintf(stderr, "%s was skipped without saying why: a skip must give its reason\n",
                             nome.c_str());
                // The walk goes on, so one run names each skip that lacks a reason.
                semMotivo = true;
            }
            pulados.push_back(nome + ": " + motivo);
        }
    }
    if (semMotivo) return 1;
    for (const std::string& p : pulados) std::printf("%s%s\n", kMarcaPulado, p.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace quelvo::test
