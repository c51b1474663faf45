#pragma once
// How a test program tells ctest what happened. GoogleTest prints "[  SKIPPED ]" also for the tests
// of a suite whose set-up failed, and ctest would take that for a skip; so ctest is told to take a
// test as skipped only on the line this prints, and only a run that failed nothing and whose every
// skip says why prints it.

namespace quelvo::test {

// The line that marks a test skipped on purpose: "quelvo-skipped: Suite.Test: why".
inline constexpr char kMarcaPulado[] = "quelvo-skipped: ";

// The program's exit status after RUN_ALL_TESTS returned `rc`: a failure (also a suite's set-up
// or tear-down) stays a failure; a skip without a reason becomes one; otherwise each skip is
// printed with its reason after kMarcaPulado.
int ConcluiTestes(int rc);

}  // namespace quelvo::test
