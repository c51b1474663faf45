#include "common/uValidaDocumento.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvo {
namespace {

TEST(ApenasNumeros, KeepsTheDigitsInOrder) {
    EXPECT_EQ(ApenasNumeros("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(ApenasNumeros("CEP 01310-100, São Paulo (nº 9)"), "013101009");
    EXPECT_EQ(ApenasNumeros("sem números"), "");
    EXPECT_EQ(ApenasNumeros(""), "");
}

struct TDocumentCase {
    const char* Label;
    std::string Text;
    bool Valid;
};

// Valid numbers are widely published samples (and their check digits were worked by hand);
// invalid ones are those numbers with one digit changed, cut or lengthened.
TEST(ValidaCpfCnpj, ChecksTheDigitsOfCpfAndCnpj) {
    const std::vector<TDocumentCase> cases = {
        {"CPF, bare", "52998224725", true},
        {"CPF, formatted", "529.982.247-25", true},
        {"CPF, formatted, blanks around", " 111.444.777-35 ", true},
        {"CPF whose first check digit comes from remainder 1", "12345678909", true},
        {"CPF whose first check digit comes from remainder 0, leading zeros", "000.000.014-06", true},
        {"CPF, last check digit changed", "52998224726", false},
        {"CPF, first check digit changed", "529.982.247-35", false},
        {"CPF, a middle digit changed", "529.992.247-25", false},
        {"CPF, a leading zero lost: not padded", "0000001406", false},
        {"CPF with a digit too many (12 digits)", "529982247250", false},
        {"CNPJ, bare", "11222333000181", true},
        {"CNPJ, formatted", "11.222.333/0001-81", true},
        {"CNPJ whose first check digit comes from remainder 0", "33.000.167/0001-01", true},
        {"CNPJ with leading zeros", "00.000.000/0001-91", true},
        {"CNPJ, another sample", "00.360.305/0001-04", true},
        {"CNPJ, last check digit changed", "11.222.333/0001-82", false},
        {"CNPJ, a middle digit changed", "11.322.333/0001-81", false},
        {"13 digits", "1122233300018", false},
        {"12 digits", "112223330001", false},
        {"15 digits", "112223330001810", false},
        {"empty", "", false},
        {"separators only", "../-", false},
        {"no digits", "abc", false},
    };
    for (const TDocumentCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ValidaCpfCnpj(c.Text), c.Valid) << c.Text;
    }
}

// Every one of these passes the check-digit arithmetic; the rule rejects them by name.
TEST(ValidaCpfCnpj, RejectsCpfOfElevenEqualDigits) {
    for (char digit = '0'; digit <= '9'; ++digit) {
        const std::string cpf(11, digit);
        SCOPED_TRACE(cpf);
        EXPECT_FALSE(ValidaCpfCnpj(cpf));
    }
}

}  // namespace
}  // namespace quelvo
