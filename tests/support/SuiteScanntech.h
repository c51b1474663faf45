#pragma once
// A test suite with a PostgreSQL database of its own and a Scanntech simulator of its own, both
// made before the suite's first test and gone after its last: what the tests of the Scanntech
// exchange (promotions, sales, re-send lists, the sweep) stand on.

#include <gtest/gtest.h>

#include <memory>

#include "LojaTeste.h"
#include "ScanntechSimulator.h"
#include "TestDatabase.h"

namespace quelvo::test {

// `proposito` names the database. `verificaMensagens`: whether the simulator checks the sales and
// closings posted to it; off for tests of the transport alone, whose bodies need not be messages.
template <const char* proposito, bool verificaMensagens = true, class Base = ::testing::Test>
class TSuiteComBancoESimulador : public TSuiteComBanco<Base, proposito> {
protected:
    static void SetUpTestSuite() {
        TSuiteComBanco<Base, proposito>::SetUpTestSuite();
        Sim = std::make_unique<sim::TScanntechSimulator>(sim::TSimulatorOptions{.CheckMessages = verificaMensagens});
    }
    static void TearDownTestSuite() {
        Sim.reset();
        TSuiteComBanco<Base, proposito>::TearDownTestSuite();
    }
    // The store of the fixture with its Scanntech account on this suite's simulator, which
    // forgets earlier tests and accepts every sale, closing and re-send list query.
    static void LojaComScanntechAceitandoTudo(db::TConnection& conexao) {
        PreparaLoja(conexao);
        GravaContaLoja(conexao, Sim->BaseURL());
        Sim->ClearRules();
        Sim->ClearRequests();
        Sim->SetSaleAnswer({200, "{}"});
        Sim->SetClosingAnswer({200, "{}"});
        Sim->SetResendMovements({200, "[]"});
        Sim->SetResendClosings({200, "[]"});
    }

    static inline std::unique_ptr<sim::TScanntechSimulator> Sim;
};

}  // namespace quelvo::test
