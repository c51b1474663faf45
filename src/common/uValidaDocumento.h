#pragma once
// Brazilian taxpayer documents: CPF (people, 11 digits) and CNPJ (companies, 14 digits).

#include <string>
#include <string_view>

namespace quelvo {

// The characters "0" to "9" of `text`, in order.
std::string ApenasNumeros(std::string_view text);

// Whether the digits of `documento` (everything else dropped) form a CPF or a CNPJ with the right
// check digits; a CPF of eleven equal digits is invalid. Any other count of digits is invalid.
// Never throws.
bool ValidaCpfCnpj(std::string_view documento) noexcept;

}  // namespace quelvo
