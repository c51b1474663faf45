// Suites that go wrong on purpose, for the test of the harness (tests/harness): never part of the
// whole run.

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class SetUpQueFalha : public ::testing::Test {
protected:
    static void SetUpTestSuite() { throw std::runtime_error("the suite's set-up fails on purpose"); }
};
TEST_F(SetUpQueFalha, NaoChegaARodar) {
    SUCCEED();
}

class TearDownQueFalha : public ::testing::Test {
protected:
    static void TearDownTestSuite() { throw std::runtime_error("the suite's tear-down fails on purpose"); }
};
TEST_F(TearDownQueFalha, Roda) {
    SUCCEED();
}

TEST(Pulos, ComMotivo) {
    GTEST_SKIP() << "a reason given";
}
TEST(Pulos, SemMotivo) {
    GTEST_SKIP();
}

TEST(Passa, Passa) {
    SUCCEED();
}

}  // namespace
