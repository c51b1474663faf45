#include "common/uValidaDocumento.h"

#include <algorithm>

namespace quelvo {

namespace {

// The modulo-11 check digit: weights rise from 2 at the rightmost digit up to `maxWeight`, then
// start again at 2; a remainder below 2 gives 0.
char CheckDigit(std::string_view digits, int maxWeight) {
    int sum = 0;
    int weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == maxWeight ? 2 : weight + 1;
    }
    const int remainder = sum % 11;
    return static_cast<char>('0' + (remainder < 2 ? 0 : 11 - remainder));
}

// The last two digits are the check digits of what precedes them.
bool CheckDigitsMatch(const std::string& digits, int maxWeight) {
    std::string number = digits.substr(0, digits.size() - 2);
    number += CheckDigit(number, maxWeight);
    number += CheckDigit(number, maxWeight);
    return number == digits;
}

bool ValidaCpf(const std::string& digits) {
    if (digits.size() != 11) return false;
    if (std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits.front(); })) return false;
    return CheckDigitsMatch(digits, 11);
}

bool ValidaCnpj(const std::string& digits) {
    return CheckDigitsMatch(digits, 9);
}

}  // namespace

std::string ApenasNumeros(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

bool ValidaCpfCnpj(std::string_view documento) noexcept {
    try {
        const std::string digits = ApenasNumeros(documento);
        if (digits.empty()) return false;
        if (digits.size() <= 11) return ValidaCpf(digits);
        if (digits.size() == 14) return ValidaCnpj(digits);
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace quelvo
