#pragma once
// A test suite with a PostgreSQL database of its own and a Scanntech simulator of its own, both
// made before the suite's first test and gone after its last: what the tests of the Scanntech
// exchange (promotions, sales, re-send lists, the sweep) stand on.

#include <gtest/gtest.h>

#include <memory>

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
    static inline std::unique_ptr<sim::TScanntechSimulator> Sim;
};

}  // namespace quelvo::test
