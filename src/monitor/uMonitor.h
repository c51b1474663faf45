#pragma once
// The monitor: the composition root that creates the data modules in the program's order and owns
// them to the end, the start-up, and the one-minute cycle with its steps.
//
// Program entry (both run modes): construct, then Inicia(); afterwards the run mode's event loop
// calls ExecutaTick() whenever the cycle's timer fires.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "monitor/Saude.h"
#include "monitor/uPrincipal.h"
#include "platform/sys/Clock.h"
#include "platform/ui/UserInterface.h"
#include "scanntech/uDMScanntech.h"
#include "update/uAtualizacao.h"

namespace quelvo {

class TDM1;
class TDMConexao;
class TDMUteis;
class TSessoesLoja;

inline constexpr const char* kMensagemFalhaConexao =
    "Não foi possível estabelecer conexão com o Banco de dados!";
inline constexpr const char* kTextoConectando = "Conectando ao banco de dados...";
// What the main window shows where the interval goes while the store has no Scanntech account.
inline constexpr const char* kTextoNaoConfigurada =
    "A Scanntech não está configurada nesta loja (tabela config_scanntech).";
// The alert of a time zone in arquivo.ini that does not exist.
std::string MensagemFusoDesconhecido(const std::string& nome);
// Minutes between two runs of Scanntech's re-send lists.
inline constexpr int kMinutosEntreReenvios = 420;
// Exchanges in a row that show Scanntech failing (no answer, 5xx, 429) after which a sweep pass
// gives up until the next due tick.
inline constexpr int kFalhasScanntechParaInterromper = 3;

// Makes the downloader of one update download into `pasta` (the program's folder), together with
// whatever shows its progress in the run mode.
using TFabricaDownloadMonitor = std::function<std::unique_ptr<iDownload>(const std::string& pasta)>;

// The next query time `proxima` lies further ahead of `agora` than an interval of `minutos` and one
// minute more: no step of this clock can have written it.
bool ProximaAlemDoIntervalo(TDateTime proxima, int minutos, TDateTime agora);

class TMonitor {
public:
    // `programPath`: the program file; arquivo.ini and the failure log live beside it. The clock,
    // the user interface, the main window's view and the cycle's timer outlive the monitor.
    // `downloads`: the run mode's downloader; without one an update download runs to its end
    // inside the start-up.
    TMonitor(const IClock& clock, IUserInterface& ui, IPrincipalView& view, ITimer& timer,
             std::string programPath, TScanntechTimeouts timeouts = {},
             TFabricaDownloadMonitor downloads = {});
    virtual ~TMonitor();
    TMonitor(const TMonitor&) = delete;
    TMonitor& operator=(const TMonitor&) = delete;

    // Program entry after the application object: TDM1, TDMUteis, then the main window's creation
    // (caption, update check, connection, interval, timer on, window hidden). False when the
    // database could not be reached: the program must end, and the cycle never starts.
    bool Inicia();

    // What the event loop runs when the timer fires: nothing when the timer was disabled since;
    // otherwise lost connections are opened again and the tick runs. A failure that escapes the
    // tick (the steps catch their own) leaves the timer enabled and is returned for the run mode
    // to report. When another monitor took the store's database after a reconnect, the
    // connections are closed, the timer stays off, OutroMonitor() turns true and the failure says
    // who holds it: the run mode reports it and ends the program.
    std::optional<TFalha> ExecutaTick();
    // Another monitor holds the store's database (found at start-up or after a reconnect): this
    // one must not send anything and ends with status 1.
    bool OutroMonitor() const { return FOutroMonitor; }

    // Called on the cycle's thread between the units of a due tick's work (after each exchange with
    // Scanntech, before each item of the sweep and of a re-send list, before the sweep): the run
    // mode's sign of life. False asks the tick to stop at the next of those points; what is left
    // waits for the next due tick. Empty (the default): the tick always runs to its end.
    void SetProgresso(std::function<bool()> progresso);
    // Where the run mode shows a short state of the self-update (the tray icon's tooltip, a line
    // of the service's output): set before Inicia.
    void SetSituacaoAtualizacao(std::function<void(std::string_view)> situacao) {
        FSituacaoAtualizacao = std::move(situacao);
    }

    // Where the run mode shows the monitor's health (the tray icon and its tooltip, the service
    // manager's status line): called after every tick that ran, with the state the tick left. Set
    // before the first tick; without it the health is neither read nor worked out.
    void SetSaude(std::function<void(const TSaude&)> saude) { FSaude = std::move(saude); }
    // Before each item of a pass that sends: "Enviando à Scanntech: 120 de 3.400 vendas"; empty
    // when the pass ends.
    void SetAndamento(std::function<void(std::string_view)> andamento) { FAndamento = std::move(andamento); }
    // The health facts as the last tick left them.
    const TFatosSaude& FatosSaude() const { return FFatosSaude; }

    // The tick: refreshes the schedule and, when the promotions query is due, runs the promotions
    // step and then the sweep. Failures outside the steps' own guards reach the caller.
    void tmImportaPromocaoTimer();

    // Start-up steps.
    // The store's time zone of arquivo.ini ([loja] fusohorario) made the process's, before anything
    // reads the local time: "fecha" of every sale and every "now" are the store's. False after a
    // logged and shown failure: a name the system's zone database does not know.
    bool AplicaFusoHorario();
    // Creates TDM1 if missing; a failure is logged ("CriaDM"), shown, and not passed on.
    void CriaDM();
    // Reads arquivo.ini and opens the main connection, takes the store database's monitor lock on
    // it, opens the shared one (AtivarDB), the issuer and the schedule; fills the issuer labels.
    // False after a failure that was logged and shown (a lock held by another monitor is shown
    // naming its holder).
    bool ConectarBanco();
    // Opens the shared connection from the main connection's parameters and reads the employee
    // and the settings. Failures are logged ("AtivarDB") and shown, never passed on.
    void AtivarDB(int codFuncionario);
    // Closes and reopens QConfiguracao and then TabEmitente of TDMConexao.
    void ReabreConfiguracao();
    // Creates the Scanntech data module once and re-reads its settings. Swallows every failure:
    // the caller's next step fails and reports in its own way.
    void CriaDMScanntech();
    // Opens again, with the same parameters, a connection that was opened before and is now lost,
    // and reopens what was open on it; a reopened main connection takes the monitor lock again
    // (EOutroMonitor when another monitor has it now). A main connection that cannot be reopened
    // raises; the shared one is left closed, and the steps that need it fail and report in their
    // own way.
    void RestabeleceConexoes();

    // The modules; raise when they have not been created.
    TDM1& DM1();
    TDMConexao& DMConexao();
    TDMScanntech& DMScanntech();
    TFPrincipal& Principal() { return FPrincipal; }

    TFileLog& Log() { return FLog; }
    // The full path of arquivo.ini.
    std::string ArquivoIni() const;
    // The update download started at start-up has not ended yet; its end may still start the
    // updater.
    bool DownloadEmAndamento() const { return FAtualizacao && FAtualizacao->DownloadEmAndamento(); }

protected:
    // The cycle's steps, in the order the start-up and a due tick run them. Virtual only so that
    // tests can watch the order; the program has no other implementation.

    // Window creation, before the connection: asks the update server of arquivo.ini ([atualizacao]
    // url) for a newer version and hands over to the updater, asking first when the store's
    // setting says so. Never raises.
    virtual void VerificaAtualizacao();
    // The promotions step: import, re-send step, next query time. Never raises: a failure is
    // written to the file log and leaves the schedule as it was.
    virtual void ConsultaPromocoes();
    // Fetches Scanntech's two re-send lists and answers them; failures are passed on.
    virtual void ProcessaReenvios();
    // After the promotions step: posts the sales and closings of the last 60 days that Scanntech
    // has not accepted yet. Never raises: failures go to the file log and, once per half, to an
    // alert.
    virtual void EnviaNaoEnviados();

public:
    // The re-send step, inside the promotions step: ProcessaReenvios on the first promotions step
    // after the start and then once the last run is more than 420 minutes old.
    void PassoReenvio();
    bool ReenvioVencido() const;

private:
    // The failure guard of a half: the file log and an alert.
    void GuardaVarredura(const char* funcao, const std::exception& e);
    // A failure that belongs to one sale or closing (`nome`): the file log, under the step's name.
    void RegistraFalhaItem(const char* funcao, const std::string& nome, const std::exception& e);
    // The file log's words for a pass stopped on Scanntech failing; `status` of the last exchange.
    static std::string MensagemInterrupcao(int status);

    // The stored next query time lies further ahead than the interval (and a minute) allows: it was
    // written by a clock that was ahead, or the clock went back since. Such a schedule counts as
    // due, so it is written again from the right clock; the file log says so once.
    bool AgendaNoFuturo();
    // False while the store has no Scanntech account (no config_scanntech row, or no urlbase): the
    // tick then does nothing, and the file log says so once each time the account goes missing.
    bool ScanntechConfigurada();
    // The interval as the main window shows it, from the schedule query.
    void MostraIntervalo();
    // False while the store database refuses writes: nothing is exchanged with Scanntech then, as
    // neither the answers nor what was sent could be recorded. The file log says so once each time
    // it starts refusing; every tick looks again, and work resumes by itself.
    bool BancoAceitaGravacoes();
    // After a tick: the health facts from what it did, handed to the run mode. `banco`: the tick
    // did not find the database gone.
    void AtualizaSaude(bool banco);
    // Once, the first time the database answers: what the exchange log and the sweep's selections
    // say now, so the health means something before the first due tick.
    void IniciaFatosSaude();

    // Once at start-up: the file log names the indexes the store database lacks (IndicesLoja).
    void AvisaIndicesFaltando();
    TDMConexao& CriaDMConexao();
    void CriaDMUteis();
    // The store's sessions on the main and the shared module's connections; raises when the main
    // module was not created.
    TSessoesLoja& Sessoes();
    // The employee (by code) and the settings on the open shared connection.
    void AbreDadosConexaoCompartilhada();
    // configuracao2.perguntarparaatualizar through the settings query of the shared connection,
    // opened from arquivo.ini for this read only and closed again. Null, or no settings row, reads
    // as false; raises when the database or the setting cannot be read.
    std::optional<bool> LePerguntarParaAtualizar();

    const IClock& FClock;
    IUserInterface& FUI;
    const std::string FProgramPath;
    const TScanntechTimeouts FTimeouts;
    const TFabricaDownloadMonitor FFabricaDownload;
    TFileLog FLog;
    TFPrincipal FPrincipal;
    std::function<bool()> FProgresso;
    std::function<void(std::string_view)> FSituacaoAtualizacao;
    std::function<void(const TSaude&)> FSaude;
    std::function<void(std::string_view)> FAndamento;
    TFatosSaude FFatosSaude;
    bool FFatosSaudeIniciados = false;
    bool FConexaoPerdida = false;  // the tick in progress found the database gone
    // Why the store database refused writes at the last tick; empty while it takes them.
    std::string FRecusaGravacoes;

    // True unless the run mode asked the tick to stop.
    bool Continua() const { return !FProgresso || FProgresso(); }

    // Declared in the order of creation, so they are destroyed in reverse.
    std::unique_ptr<TDM1> FDM1;
    std::unique_ptr<TDMConexao> FDMConexao;
    // The two connections above, opened, prepared and reopened alike.
    std::unique_ptr<TSessoesLoja> FSessoes;
    std::unique_ptr<TDMUteis> FDMUteis;
    std::unique_ptr<TDMScanntech> FDMScanntech;
    // Lives to the end: a download started at start-up reports back to it.
    std::unique_ptr<TAtualizacao> FAtualizacao;

    int FCodFuncionario = 0;              // the employee AtivarDB was given
    bool FOutroMonitor = false;           // another monitor holds the store's database
    bool FConfigurada = true;             // the store's Scanntech account was there at the last due tick
    bool FAgendaNoFuturoAvisada = false;  // the file log said the schedule lay too far ahead
    std::chrono::milliseconds FUltimoReenvio{0};  // the monotonic time of the last re-send run
};

}  // namespace quelvo
