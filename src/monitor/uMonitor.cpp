#include "monitor/uMonitor.h"

#include <filesystem>

#include "common/uDMUteis.h"
#include "monitor/ArquivoIni.h"
#include "monitor/IniFile.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uTravaMonitor.h"
#include "platform/db/Connection.h"

namespace quelvo {
namespace {

// False when the connection is closed or gone; a server error of another kind leaves it as usable.
bool ConexaoViva(db::TConnection& connection) {
    try {
        return connection.CheckConnection();
    } catch (const db::EDatabaseError& e) {
        return !e.ConnectionLost();
    }
}

void Reabre(db::TQuery& query) {
    query.Close();
    query.Open();
}

// Enables the timer again when the scope ends, however it ends.
class TReligaTimer {
public:
    explicit TReligaTimer(ITimer& timer) : FTimer(timer) {}
    ~TReligaTimer() { FTimer.SetEnabled(true); }
    TReligaTimer(const TReligaTimer&) = delete;
    TReligaTimer& operator=(const TReligaTimer&) = delete;

private:
    ITimer& FTimer;
};

}  // namespace

TMonitor::TMonitor(const IClock& clock, IUserInterface& ui, IPrincipalView& view, ITimer& timer,
                   std::string programPath, TScanntechTimeouts timeouts, TFabricaDownloadMonitor downloads)
    : FClock(clock),
      FUI(ui),
      FProgramPath(std::move(programPath)),
      FTimeouts(timeouts),
      FFabricaDownload(std::move(downloads)),
      FLog(FProgramPath, clock, ui),
      FPrincipal(view, timer) {}

TMonitor::~TMonitor() = default;

std::string TMonitor::ArquivoIni() const {
    return (std::filesystem::path(FProgramPath).parent_path() / kArquivoIni).string();
}

// ------------------------------------------------------------------ start-up

bool TMonitor::Inicia() {
    CriaDM();
    CriaDMUteis();

    // The main window's creation.
    IPrincipalView& view = FPrincipal.View();
    ITimer& timer = FPrincipal.tmImportaPromocao;
    view.SetCaption(kCaptionPrincipal);
    VerificaAtualizacao();
    view.SetStatus("Consulta de Promoções");
    if (!ConectarBanco()) return false;

    db::TQuery& config = DM1().QConfigScannTech;
    const std::string minutos =
        config.IsEmpty() ? std::string() : config.FieldByName("minutosentreconsultapromocao").AsString();
    view.SetIntervalo(TextoIntervalo(minutos));
    timer.SetInterval(static_cast<int>(MinutosParaMilissegundos(1)));
    view.SetImportarHabilitado(false);
    timer.SetEnabled(true);
    view.Esconde();
    return true;
}

// ------------------------------------------------------------------ the cycle

std::optional<TFalha> TMonitor::ExecutaTick() {
    ITimer& timer = FPrincipal.tmImportaPromocao;
    if (!timer.Enabled()) return std::nullopt;
    try {
        RestabeleceConexoes();
        tmImportaPromocaoTimer();
        return std::nullopt;
    } catch (const EOutroMonitor& e) {
        // Another monitor took the database while the connection was away: going on would post
        // every sale twice. The cycle stays off and the run mode ends the program.
        FOutroMonitor = true;
        timer.SetEnabled(false);
        FDM1->ZConnection1.Disconnect();
        if (FDMConexao) FDMConexao->DBPostgres.Disconnect();
        return TFalha(e);
    } catch (const std::exception& e) {
        // The cycle must outlive any failure: a disabled timer would never tick again.
        if (!timer.Enabled()) timer.SetEnabled(true);
        return TFalha(e);
    }
}

void TMonitor::tmImportaPromocaoTimer() {
    // Another program may have changed the schedule or the interval since the last tick.
    db::TQuery& config = DM1().QConfigScannTech;
    Reabre(config);
    // Without a settings row the next time reads as null, as a field of an empty result does.
    bool devida = true;
    if (!config.IsEmpty()) {
        const db::TField& proxima = config.FieldByName("dataproximaconsultapromocao");
        devida = proxima.IsNull() || proxima.AsDateTime() <= FClock.Now();
    }
    if (!devida) return;

    ITimer& timer = FPrincipal.tmImportaPromocao;
    timer.SetEnabled(false);
    {
        // On again when the promotions step ends, whether it succeeded or failed, so that a tick
        // that falls due while a sweep's alert waits for the user still runs.
        const TReligaTimer religa(timer);
        ConsultaPromocoes();
    }
    if (!Continua()) return;
    EnviaNaoEnviados();
}

void TMonitor::SetProgresso(std::function<bool()> progresso) {
    FProgresso = std::move(progresso);
    if (FDMScanntech) FDMScanntech->Progresso = FProgresso;
}

void TMonitor::VerificaAtualizacao() {
    const TIniFile ini(ArquivoIni());
    TConfigAtualizacao config;
    config.Url = ini.ReadString("atualizacao", "url", "");
    config.Senha = ini.ReadString("atualizacao", "senha", kSenhaAtualizacaoPadrao);
    config.ChavePublica = ini.ReadString("atualizacao", "chavepublica", "");
    const std::string pasta = std::filesystem::path(FProgramPath).parent_path().string();
    TFabricaDownload fabrica = [pasta]() -> std::unique_ptr<iDownload> {
        return std::make_unique<TCDownloadSincrono>(pasta);
    };
    if (FFabricaDownload) fabrica = [pasta, f = FFabricaDownload] { return f(pasta); };
    FAtualizacao = std::make_unique<TAtualizacao>(config, FUI, FLog, std::move(fabrica), FProgramPath);
    // When the setting cannot be read the user is asked, and the service mode answers as its
    // command line says.
    FAtualizacao->SetLePerguntarParaAtualizar([this] { return LePerguntarParaAtualizar(); });
    FAtualizacao->OnSituacao = FSituacaoAtualizacao;
    FAtualizacao->VerificaAtualizacao();
}

std::optional<bool> TMonitor::LePerguntarParaAtualizar() {
    TDMConexao& dm = CriaDMConexao();
    // The connection step opens the shared connection with its own parameters afterwards; until
    // then nothing of this read may stay open.
    struct TFecha {
        TDMConexao& Dm;
        ~TFecha() {
            try {
                Dm.QConfiguracao.Close();
                Dm.DBPostgres.Disconnect();
            } catch (...) {
            }
        }
    } fecha{dm};
    dm.DBPostgres.Disconnect();
    AplicaParametrosBanco(LeParametrosBanco(ArquivoIni()), dm.DBPostgres.Params());
    dm.DBPostgres.Connect();
    Reabre(dm.QConfiguracao);
    if (dm.QConfiguracao.IsEmpty()) return false;
    const db::TField& perguntar = dm.QConfiguracao.FieldByName("perguntarparaatualizar");
    return !perguntar.IsNull() && perguntar.AsBoolean();
}

void TMonitor::ConsultaPromocoes() {
    db::TQuery& agenda = DM1().QConfigScannTech;
    // What failed, for the file log; empty when the step went through.
    std::optional<TFalha> falha;
    try {
        CriaDMScanntech();
        DMScanntech().ImportaPromocoes();
        PassoReenvio();
        agenda.Edit();
        const int64_t segundos = int64_t{agenda.FieldByName("minutosentreconsultapromocao").AsInteger()} * 60;
        agenda.FieldByName("dataproximaconsultapromocao")
            .SetValue(IncMilliSecond(FClock.Now(), segundos * 1000));
        agenda.ApplyUpdates();
    } catch (const std::exception& e) {
        falha.emplace(e);
    } catch (...) {
        falha.emplace("Unknown failure");
    }
    if (!falha) return;
    try {
        // A schedule change that could not be written is dropped, not left to be applied later.
        agenda.CancelUpdates();
        FLog.GravaLogErro("", "", "ConsultaPromocoes", *falha, false);
    } catch (...) {
        // A log file that cannot be written must not stop the cycle.
    }
}

void TMonitor::PassoReenvio() {
    TFPrincipal& p = FPrincipal;
    if (p.qtdenvio == 0) {
        ProcessaReenvios();
        ++p.qtdenvio;
        p.ultimogetReenvio = FClock.Now();
    }
    if (p.qtdenvio > 0 && ReenvioVencido()) {
        ProcessaReenvios();
        ++p.qtdenvio;
        p.ultimogetReenvio = FClock.Now();
    }
}

bool TMonitor::ReenvioVencido() const {
    return IncMinute(FPrincipal.ultimogetReenvio, kMinutosEntreReenvios) < FClock.Now();
}

void TMonitor::ProcessaReenvios() {
    CriaDMScanntech();
    DMScanntech().ProcessaReenvios();
}

// ------------------------------------------------------------------ start-up steps

void TMonitor::CriaDM() {
    try {
        if (!FDM1) FDM1 = std::make_unique<TDM1>();
    } catch (const std::exception& e) {
        FLog.GravaLogErro("", "", "CriaDM", e, true);
    }
}

TDMConexao& TMonitor::CriaDMConexao() {
    if (!FDMConexao) FDMConexao = std::make_unique<TDMConexao>();
    return *FDMConexao;
}

void TMonitor::CriaDMUteis() {
    // The utility module's queries are bound to the shared connection, which must exist (closed)
    // from now on; AtivarDB opens it.
    if (!FDMUteis) FDMUteis = std::make_unique<TDMUteis>(CriaDMConexao().DBPostgres);
}

bool TMonitor::ConectarBanco() {
    CriaDM();
    ExibeCarregando(FUI, false);
    AtualizaCarregando(FUI, kTextoConectando);
    const TParametrosBanco ini = LeParametrosBanco(ArquivoIni());
    try {
        TDM1& dm = DM1();
        dm.ZConnection1.Disconnect();
        AplicaParametrosBanco(ini, dm.ZConnection1.Params());
        dm.ZConnection1.Connect();
        FSessaoTrava = TomaTravaMonitor(dm.ZConnection1);
        FPrincipalConectada = true;

        AtivarDB(0);

        Reabre(dm.TabEmitente);
        Reabre(dm.QConfigScannTech);

        std::string razaoSocial, cnpj;
        if (!dm.TabEmitente.IsEmpty()) {
            razaoSocial = dm.TabEmitente.FieldByName("razaosocial").AsString();
            cnpj = dm.TabEmitente.FieldByName("cnpjcpf").AsString();
        }
        FPrincipal.View().SetRazaoSocial(razaoSocial);
        FPrincipal.View().SetCnpj(cnpj);
        ExibeCarregando(FUI, true);
        return true;
    } catch (const EOutroMonitor& e) {
        ExibeCarregando(FUI, true);
        DM1().ZConnection1.Disconnect();
        FOutroMonitor = true;
        FLog.GravaLogErro("", "", "ConectarBanco", e, false);
        ExibeAlerta(FUI, e.what(), TTipoAlerta::TAPressioneESC);
        return false;
    } catch (const std::exception& e) {
        ExibeCarregando(FUI, true);
        FLog.GravaLogErro("", "", "ConectarBanco", e, false);
        ExibeAlerta(FUI, kMensagemFalhaConexao, TTipoAlerta::TAPressioneESC);
        return false;
    }
}

void TMonitor::AtivarDB(int codFuncionario) {
    try {
        TDMConexao& dm = CriaDMConexao();
        dm.DBPostgres.Disconnect();
        // The settings file's login too, like the main connection: the preset "postgres" fails
        // for stores that have a login of their own.
        CopiaParametrosBanco(DM1().ZConnection1.Params(), dm.DBPostgres.Params());
        FAtivado = true;
        FCodFuncionario = codFuncionario;
        dm.DBPostgres.Connect();
        AbreDadosConexaoCompartilhada();
    } catch (const std::exception& e) {
        FLog.GravaLogErro("ConexaoBanco", "", "AtivarDB", e, true);
    }
}

void TMonitor::ReabreConfiguracao() {
    TDMConexao& dm = DMConexao();
    Reabre(dm.QConfiguracao);
    Reabre(dm.TabEmitente);
}

void TMonitor::AbreDadosConexaoCompartilhada() {
    TDMConexao& dm = DMConexao();
    dm.QFuncionarioLogado.Close();
    dm.QFuncionarioLogado.DeleteWhere();
    dm.QFuncionarioLogado.AddWhere("codfuncionario = " + std::to_string(FCodFuncionario));
    dm.QFuncionarioLogado.Open();
    ReabreConfiguracao();
}

void TMonitor::CriaDMScanntech() {
    try {
        if (!FDMScanntech) {
            FDMScanntech =
                std::make_unique<TDMScanntech>(DMConexao().DBPostgres, DM1().ZConnection1, FClock, FTimeouts);
            FDMScanntech->Progresso = FProgresso;
        }
        FDMScanntech->ReabreConfigScanntech();
    } catch (...) {
        // Whoever uses the module next fails and reports there.
    }
}

void TMonitor::RestabeleceConexoes() {
    if (FDM1 && FPrincipalConectada && !ConexaoViva(FDM1->ZConnection1)) {
        FDM1->ZConnection1.Connect();
        // The lock went with the old session, or goes with it now. Without the lock nothing may
        // be sent: a failure to take it leaves the connection closed, to be tried on the next tick.
        try {
            FSessaoTrava = TomaTravaMonitor(FDM1->ZConnection1, FSessaoTrava);
        } catch (...) {
            FDM1->ZConnection1.Disconnect();
            throw;
        }
        Reabre(FDM1->TabEmitente);
        Reabre(FDM1->QConfigScannTech);
    }
    if (FDMConexao && FAtivado && !ConexaoViva(FDMConexao->DBPostgres)) {
        try {
            FDMConexao->DBPostgres.Connect();
            AbreDadosConexaoCompartilhada();
        } catch (const std::exception&) {
            // Left closed: the Scanntech steps fail on it and report; the next tick tries again.
            FDMConexao->DBPostgres.Disconnect();
        }
    }
}

// ------------------------------------------------------------------ modules

TDM1& TMonitor::DM1() {
    if (!FDM1) throw Exception("The main data module has not been created");
    return *FDM1;
}

TDMConexao& TMonitor::DMConexao() {
    if (!FDMConexao) throw Exception("The shared connection data module has not been created");
    return *FDMConexao;
}

TDMUteis& TMonitor::DMUteis() {
    if (!FDMUteis) throw Exception("The utility data module has not been created");
    return *FDMUteis;
}

TDMScanntech& TMonitor::DMScanntech() {
    if (!FDMScanntech) throw Exception("The Scanntech data module has not been created");
    return *FDMScanntech;
}

}  // namespace quelvo
