// The main of every test program but the windows': GoogleTest's, with the result told to ctest by
// ConcluiTestes.

#include <gtest/gtest.h>

#include "ResultadoTestes.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return quelvo::test::ConcluiTestes(RUN_ALL_TESTS());
}
