#pragma once
// The NFC-e states that decide what Scanntech receives of a sale. The suite's statements that
// select or count sales name the same states in SQL; a test holds them to these lists, so a slip in
// one of them (a sale swept whose flags are cleared and that is then never sent) cannot pass.

#include <string>
#include <string_view>

namespace quelvo {

// Issued: the sale is posted. Compared exactly, accents and letter case included.
inline constexpr std::string_view kStatusEmitidas[] = {"Transmitida", "Contingência", "Fechado"};
// Cancelled: the sale is posted, then its cancellation.
inline constexpr std::string_view kStatusCanceladas[] = {"Cancelada", "Inutilizada", "Contingência Inut.",
                                                         "Cancelado"};

bool VendaEmitida(std::string_view status);
bool VendaCancelada(std::string_view status);

// The group as an SQL list: 'Transmitida', 'Contingência', 'Fechado'.
template <std::size_t N>
std::string ListaSqlStatus(const std::string_view (&grupo)[N]) {
    std::string lista;
    for (std::string_view s : grupo) {
        if (!lista.empty()) lista += ", ";
        lista += '\'';
        lista += s;
        lista += '\'';
    }
    return lista;
}

}  // namespace quelvo
