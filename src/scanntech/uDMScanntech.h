#pragma once
// The Scanntech data module: the account settings, the one request shared by every exchange with
// Scanntech (prepare, execute with fail-over over three base addresses, log), the exchange log, and
// the promotions import.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Versao.h"
#include "platform/db/Query.h"
#include "platform/http/RestClient.h"
#include "platform/sys/Clock.h"
#include "scanntech/uScannTechPromocao.h"

namespace quelvo {

// The version the monitor announces in the "pdv-version" and "backEnd-version" headers.
inline constexpr const char* kVersaoScanntech = QUELVO_VERSAO;

struct TScanntechTimeouts {
    std::chrono::milliseconds Connect{5000};
    std::chrono::milliseconds Read{5000};  // without any data arriving
};

namespace uScannTechVenda {
class TVenda;
}
namespace uScannTechReenvio {
struct TReenvio;
}

// One exchange with Scanntech as the health of the monitor sees it: the status of its answer
// (0: none) and when it ended.
struct TTrocaScanntech {
    int Status = 0;
    TDateTime DataHora;
};

class TDMScanntech {
public:
    // Works on the shared connection it is given; "now" comes from the clock. The sale
    // recalculation before a cancellation runs on `principal` (the main connection), or on the
    // shared one when none is given.
    TDMScanntech(db::TConnection& connection, const IClock& clock, TScanntechTimeouts timeouts = {});
    TDMScanntech(db::TConnection& connection, db::TConnection& principal, const IClock& clock,
                 TScanntechTimeouts timeouts = {});
    TDMScanntech(const TDMScanntech&) = delete;
    TDMScanntech& operator=(const TDMScanntech&) = delete;

    // Called on the cycle's thread after every exchange and before each sale or closing a re-send
    // list names: its sign of life. False ends the re-send step before the next item. Empty: none.
    std::function<bool()> Progresso;
    // Told of a failure that belongs to one item (`nome`: "Promoção 7 (ACEPTADA)", "Venda 12", a
    // re-send entry's day and register), under the step's function name; the walk then goes on
    // with the next item. Empty: the failure is raised and ends the walk. A lost connection is
    // raised either way.
    std::function<void(const char* funcao, const std::string& nome, const std::exception& erro)> FalhaItem;
    // Runs the work of one item (a promotion, a re-send entry, a sale or closing of the sweep): a
    // failure of its own goes to FalhaItem and false comes back, so the caller goes on with the next
    // item; a lost connection, or a write the database refuses (SQLSTATE 25006), is raised, since
    // every item behind it would fail the same way.
    bool GuardaItem(const char* funcao, const std::string& nome, const std::function<void()>& trabalho);

    db::TQuery QConfig_Scanntech;
    http::TRestClient RESTClient1;
    http::TRestResponse RESTResponse1;
    http::TRestRequest RESTRequest1;
    db::TQuery TabLog;
    // One promotion by its Scanntech number (:id), edited or appended.
    db::TQuery TabPromocao;

    // Sales: the sale's fiscal state and flags (its row is edited to set them), header, payments
    // and active items, and the two flag updates.
    db::TQuery QDadosVenda;
    db::TQuery QVendas;
    db::TQuery QPagamento;
    db::TQuery QProdutos;
    db::TQuery QMarcaVendaScanntech;
    db::TQuery QMarcaVendaNaoEnviada;
    // Why a sale cannot be sent: its register, series model, active items and their products.
    db::TQuery QFaltaVenda;
    // Daily closings: the movement, the register's day, and the movement flags.
    db::TQuery QMovimento;
    db::TQuery QFechamento;
    // The day's sales that the sweep has still to take into the programme: the closing waits.
    db::TQuery QVendasForaDoPrograma;
    db::TQuery QAtualizaMovimento;
    db::TQuery QMarcaMovimentoEnviado;
    db::TQuery QMarcaMovimentoEnviadoPorData;
    db::TQuery QMarcaMovimentoScanntech;
    db::TQuery QMarcaMovimentoScanntechData;
    // Re-send requests: the sales of the day and register a list names (not the sweep's 60-day
    // selection of the same name, which is TDM1's), the last movement of each register's day.
    db::TQuery QVendasReenviar;
    db::TQuery QFechamentoReenviar;

    // Closes and reopens the settings, so the next preparation sees the record as it is now.
    void ReabreConfigScanntech();
    // Back to an empty request and response; both time-outs set; base address `urlbase`.
    void ReiniciaRequisicao();
    // The template with {idEmpresa}, {idLocal}, {estado} and {idCaja} (any letter case) filled,
    // values inserted as they are.
    std::string MontaURL(const std::string& modelo, const std::string& estado, const std::string& idCaja);
    // "Basic " and the Base64 of usuario:senha in Windows-1252.
    std::string MontaAutorizacao();

    void PreparaEnvioVenda(const std::string& numeroCaixa, const std::string& mensagem);
    void PreparaEnvioFechamento(const std::string& numeroCaixa, const std::string& mensagem);
    void PreparaConsultaPromocoes(const std::string& estado);
    void PreparaReenvioMovimento();
    void PreparaReenvioFechamento();

    // Sends the prepared request from base address `base` on (1 = urlbase, 2 = urlbase2,
    // 3 = urlbase3), moving to the next one only when a host is not resolved, a connection cannot
    // be made or a time-out passes. Never raises: without an answer the response has status 0.
    void ExecutaRequisicao(int base = 1);
    // Why the last ExecutaRequisicao got no answer, every base address tried in order and joined
    // with "; ", after the marker "[sem resposta] " that no server's body starts with; empty when an
    // answer arrived. For the exchange log and the file log, where a person looks.
    std::string FalhaTransporte() const;
    // Exchanges in a row, up to the last one, that show Scanntech failing rather than refusing one
    // message: no answer from any base address, a server error (5xx) or "too many requests" (429).
    // Any other answer starts the count again.
    int FalhasScanntechSeguidas() const { return FFalhasScanntechSeguidas; }
    // The status of the last exchange counted there (0: no answer).
    int UltimaFalha() const { return FUltimaFalha; }
    void ZeraFalhasScanntech() { FFalhasScanntechSeguidas = 0; }
    // The last exchange made by this module; none before the first.
    const std::optional<TTrocaScanntech>& UltimaTroca() const { return FUltimaTroca; }
    // Exchanges in a row, up to the last one, not answered 200 (no answer, or any other status);
    // ZeraFalhasScanntech leaves it alone.
    int TrocasSem200Seguidas() const { return FTrocasSem200Seguidas; }
    // Exchanges not answered 200 since the module was made: a caller compares two readings to
    // learn whether the work between them had every exchange accepted.
    long long TotalTrocasSem200() const { return FTotalTrocasSem200; }

    // Appends the logst row of the exchange just made; 0 for the values that do not apply.
    // Database failures reach the caller.
    void GravaLogScanntech(const std::string& tipo, int codvenda, TDateTime datafechamento,
                           int codcaixafechamento);

    // Queries the promotions of both states, logging each exchange, and stores every promotion
    // received. The settings are read as the caller's CriaDMScanntech left them. Fails with the
    // message of the first failure; the second state is then not queried. A promotion that cannot
    // be stored goes to FalhaItem, when set, and the others are stored.
    void ImportaPromocoes();

    // Sends what Scanntech has not accepted yet of one sale: the sale when it was issued, and for a
    // cancelled sale (recalculated first) the sale and then its cancellation; each accepted post
    // sets its flag. Nothing when Scanntech is not configured or the sale is not yet due.
    void ProcessaVenda(int codvenda);
    // What ProcessaVenda does to a sale before it posts anything, which is all that a daily closing
    // counts of it: the sale taken into the programme and, cancelled, its stored totals recalculated
    // from its active items. False when the sale is not to be sent (Scanntech not configured, or
    // outside the programme while dataenviartudo is ahead). Doing it again changes nothing.
    bool PreparaVenda(int codvenda);
    // Posts the sale (or its cancellation) and logs the exchange; true on a 200 answer, or when
    // the sale has no active item and nothing was posted. A failure to prepare or log is logged
    // once more and raised again with its message.
    bool EnviarVenda(int codvenda, bool cancelamento);
    // The payments of the message, net of change; always at least one.
    void MontaPagamentos(int codvenda, uScannTechVenda::TVenda& venda);
    void MarcaVendaScanntech(int codvenda);
    void MarcaVendaNaoEnviada(int codvenda);

    // Sends the daily closing of a closed movement's register and day, when `envia`. `dia`, when
    // given, is the day whose closing is sent instead of the day the movement closed: Scanntech's
    // re-send list names the day the register opened, which a register closed after midnight ends
    // on the next.
    void ProcessaMovimento(int codmovimento, bool envia, std::optional<TDate> dia = std::nullopt);
    // Posts the register's closing of that day and logs it; true on a 200 answer, after marking
    // the day's movements as sent. False without posting when the day has no programme sale.
    bool EnviarFechamento(int codcaixa, int codmovimento, TDateTime datafechamento);
    void MarcaMovimentoScanntech(int codmovimento);
    void MarcaMovimentoScanntechData(int codcaixa, TDateTime data);

    // Fetches Scanntech's movements re-send list and then its closings list, logging each exchange,
    // and answers every entry; a failure ends the walk and is raised with its message.
    void ProcessaReenvios();
    // Every sale of the entry's day and register (all registers for 0) sent again, accepted or not.
    void ReenviaVendas(const uScannTechReenvio::TReenvio& entrada);
    // The closing of the entry's day for each NFC-e register (or the one named) sent again.
    void ReenviaFechamentos(const uScannTechReenvio::TReenvio& entrada);

    // Writes the promotion's row of promocaoscanntech (updated when its id is there, else
    // inserted) with `estado` as its status; database failures reach the caller.
    void GravaPromocao(const uScannTechPromocao::TResults& promocao, const std::string& estado);

private:
    void Executa(int base);
    void Prepara(const char* modelo, const std::string& estado, const std::string& idCaja,
                 http::TRestMethod method, const std::string* mensagem);
    std::string Config(const char* column);
    void PreparaConsultasEnvio();
    // Empty when the sale has no active item (nothing to send: it counts as sent); otherwise what
    // keeps it from being sent, for the file log.
    std::string FaltaParaEnviar(int codvenda);
    // One item of a re-send list, guarded; false, without running it, when the run mode asked the
    // walk to stop.
    bool ItemReenvio(const char* funcao, const std::string& nome, const std::function<void()>& trabalho);
    // Reopens the settings as the module's creation does: a failure shows in the next step.
    void ReabreConfigSilencioso();
    // The settings' dataenviartudo is still ahead: sales and closings outside the programme wait.
    bool EnviarTudoNoFuturo();

    db::TConnection& FPrincipal;
    const IClock& FClock;
    TScanntechTimeouts FTimeouts;
    std::vector<std::string> FFalhas;  // of the last execution, one per base address tried
    int FFalhasScanntechSeguidas = 0;
    int FUltimaFalha = 0;
    std::optional<TTrocaScanntech> FUltimaTroca;
    int FTrocasSem200Seguidas = 0;
    long long FTotalTrocasSem200 = 0;
};

// The promotion states queried, in this order; a promotion in both answers ends "RECHAZADA".
inline constexpr const char* kEstadosPromocao[] = {"ACEPTADA", "RECHAZADA"};

}  // namespace quelvo
