#pragma once
// The monitor's health at a glance: whether sales are reaching Scanntech. The facts are kept by the
// monitor from what each tick already did (or, for the status report, from what FatosStatus
// collected); AvaliaSaude turns them into one of three states, the reason for it and the one line
// the tray's tooltip and the service manager's status show.
//
// The states, the first rule that holds deciding:
//   com falha   the database cannot be reached or refuses writes, or the last 3 exchanges with Scanntech (or
//   more)
//               were not answered 200: no answer at all, or any other status (refused);
//   aguardando  the Scanntech account is not configured; sales or closings are overdue; no
//               exchange is known yet; the last exchange was not answered 200; or what is overdue
//               has not been counted yet;
//   em dia      otherwise: the last exchange was answered 200 and nothing is overdue.
// A file log that cannot be written is said in the reason and the line, whatever the state.
//
// Overdue is what the sweep's two selections return: a sale from the second day after it was issued
// (the first day the sweep takes it) until it is 60 days old, a register's daily closing from the
// second day after that day, while Scanntech has not accepted it. The monitor counts them from the
// selections its sweep read, less the items that pass got accepted (every post of the item answered
// 200) or that needed no post (nothing of them goes to Scanntech now); the status report counts the
// selections as they stand.

#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "scanntech/uDMScanntech.h"

namespace quelvo {

struct TFatosStatus;
struct TTroca;

enum class TEstadoSaude { EmDia, Aguardando, ComFalha };

// Exchanges in a row without a 200 that make the state "com falha".
inline constexpr int kTrocasSem200ParaFalha = 3;

struct TFatosSaude {
    bool BancoAcessivel = true;
    // The store has a Scanntech account (config_scanntech with urlbase).
    bool Configurada = true;
    std::optional<TTrocaScanntech> UltimaTroca;
    // Exchanges in a row, up to the last one, not answered 200.
    int TrocasSem200Seguidas = 0;
    // Overdue and not accepted; empty while not counted.
    std::optional<int> Vendas, Fechamentos;
    // The next promotions query; empty: none scheduled (due now).
    std::optional<TDateTime> Proxima;
    // Why the store database refuses writes; empty while it takes them.
    std::string RecusaGravacoes;
    // Why the file log cannot be written, and how many entries went to standard error instead
    // (the status report, which writes none, knows only why). The state stays what the sends
    // make it; the reason and the line say it.
    std::string ErroLog;
    int EntradasLogNaoGravadas = 0;
};

struct TSaude {
    TEstadoSaude Estado = TEstadoSaude::Aguardando;
    // Why, in a few words: "as últimas 3 trocas com a Scanntech ficaram sem resposta ou foram recusadas".
    std::string Motivo;
    // "Última troca com a Scanntech: 200 às 10:42 · 3 vendas e 1 fechamento aguardando · próxima
    // consulta às 11:00"
    std::string Linha;

    bool operator==(const TSaude&) const = default;
};

// The state, its reason and its line; `agora` decides whether a time needs its day.
TSaude AvaliaSaude(const TFatosSaude& fatos, TDateTime agora);

// "em dia", "aguardando", "com falha".
const char* NomeEstado(TEstadoSaude estado);
// The line the service manager shows: the state first, "Com falha · " + the line.
std::string LinhaStatusServico(const TSaude& saude);

// What a pass is doing, for the tray's tooltip: "Enviando à Scanntech: 120 de 3.400 vendas" (item
// `atual`, from 1, of the pass's sales and closings).
std::string TextoEnvioEmAndamento(std::size_t atual, std::size_t vendas, std::size_t fechamentos);

// The last exchange and how many in a row up to it were not answered 200, from logst's last
// exchanges, newest first.
void FatosDasTrocas(const std::vector<TTroca>& trocas, TFatosSaude& fatos);

// The facts as the status report found them: the last exchanges of logst, the selections counted
// now, the schedule read.
TFatosSaude FatosSaudeDoStatus(const TFatosStatus& fatos);

}  // namespace quelvo
