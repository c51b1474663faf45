#include "monitor/uMonitor.h"

#include <filesystem>

#include "common/uDMUteis.h"
#include "monitor/ArquivoIni.h"
#include "monitor/FatosStatus.h"
#include "monitor/IndicesLoja.h"
#include "monitor/IniFile.h"
#include "monitor/SessoesLoja.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uTravaMonitor.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "scanntech/Pendentes.h"

namespace quelvo {

std::string MensagemFusoDesconhecido(const std::string& nome) {
    return "O fuso horário \"" + nome +
           "\" de arquivo.ini ([loja] fusohorario) não existe na base de fusos do sistema. Use um nome "
           "como America/Sao_Paulo, ou apague a linha para usar o fuso do computador.";
}

namespace {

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
    if (const std::string erro = ErroArquivoIni(ArquivoIni()); !erro.empty()) {
        FLog.GravaLogErro("", "", "ConectarBanco", erro, false);
        ExibeAlerta(FUI, erro, TTipoAlerta::TAPressioneESC);
        return false;
    }
    if (!AplicaFusoHorario()) return false;
    CriaDM();
    CriaDMUteis();

    // The main window's creation.
    IPrincipalView& view = FPrincipal.View();
    ITimer& timer = FPrincipal.tmImportaPromocao;
    view.SetCaption(kCaptionPrincipal);
    VerificaAtualizacao();
    view.SetStatus("Consulta de Promoções");
    if (!ConectarBanco()) return false;

    MostraIntervalo();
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
    FConexaoPerdida = false;
    // The health after the tick, however it ended.
    struct TDepois {
        TMonitor& M;
        ~TDepois() { M.AtualizaSaude(!M.FConexaoPerdida); }
    } depois{*this};
    const auto falha = [&timer](const std::exception& e) {
        // The cycle must outlive any failure: a disabled timer would never tick again.
        if (!timer.Enabled()) timer.SetEnabled(true);
        return std::optional<TFalha>(TFalha(e));
    };
    try {
        try {
            RestabeleceConexoes();
        } catch (...) {
            FConexaoPerdida = true;
            throw;
        }
        if (!BancoAceitaGravacoes()) return std::nullopt;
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
    } catch (const db::EConnectionLost& e) {
        FConexaoPerdida = true;
        return falha(e);
    } catch (const std::exception& e) {
        return falha(e);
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
        devida = proxima.IsNull() || proxima.AsDateTime() <= FClock.Now() || AgendaNoFuturo();
    }
    if (!devida) return;
    if (!ScanntechConfigurada()) return;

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
    Sessoes().AbreCompartilhadaDe(LeParametrosBanco(ArquivoIni()));
    Reabre(dm.QConfiguracao);
    if (dm.QConfiguracao.IsEmpty()) return false;
    const db::TField& perguntar = dm.QConfiguracao.FieldByName("perguntarparaatualizar");
    return !perguntar.IsNull() && perguntar.AsBoolean();
}

void TMonitor::ConsultaPromocoes() {
    db::TQuery& agenda = DM1().QConfigScannTech;
    // Runs one part of the step; false after a failure, which went to the file log.
    const auto parte = [&](auto&& trabalho) {
        std::optional<TFalha> falha;
        try {
            trabalho();
        } catch (const std::exception& e) {
            falha.emplace(e);
        } catch (...) {
            falha.emplace("Unknown failure");
        }
        if (!falha) return true;
        try {
            // A schedule change that could not be written is dropped, not left to be applied later.
            agenda.CancelUpdates();
            FLog.GravaLogErro("", "", "ConsultaPromocoes", *falha, false);
        } catch (...) {
            // A log file that cannot be written must not stop the cycle.
        }
        return false;
    };
    const bool importadas = parte([&] {
        CriaDMScanntech();
        DMScanntech().ImportaPromocoes();
    });
    if (!importadas) return;
    // A re-send step that fails is tried again with the next promotions step (its counters did not
    // move); holding the schedule back for it would import the promotions and post every sale ahead
    // of the failure again on every tick.
    parte([&] { PassoReenvio(); });
    parte([&] {
        agenda.Edit();
        const int64_t segundos = int64_t{agenda.FieldByName("minutosentreconsultapromocao").AsInteger()} * 60;
        agenda.FieldByName("dataproximaconsultapromocao")
            .SetValue(IncMilliSecond(FClock.Now(), segundos * 1000));
        agenda.ApplyUpdates();
    });
}

void TMonitor::PassoReenvio() {
    TFPrincipal& p = FPrincipal;
    const auto processa = [&] {
        ProcessaReenvios();
        ++p.qtdenvio;
        p.ultimogetReenvio = FClock.Now();
        FUltimoReenvio = FClock.Monotonic();
    };
    if (p.qtdenvio == 0) processa();
    if (p.qtdenvio > 0 && ReenvioVencido()) processa();
}

bool TMonitor::ReenvioVencido() const {
    // On the clock that only moves forward: after the date was set back, the wall clock would not
    // pass the last run's time again for as long as it was set back.
    return FClock.Monotonic() - FUltimoReenvio > std::chrono::minutes(kMinutosEntreReenvios);
}

bool TMonitor::AgendaNoFuturo() {
    db::TQuery& config = DM1().QConfigScannTech;
    const TDateTime proxima = config.FieldByName("dataproximaconsultapromocao").AsDateTime();
    const int minutos = config.FieldByName("minutosentreconsultapromocao").AsInteger();
    const bool alem = ProximaAlemDoIntervalo(proxima, minutos, FClock.Now());
    if (alem && !FAgendaNoFuturoAvisada)
        FLog.GravaLogErro("", "", "tmImportaPromocaoTimer",
                          "A próxima consulta de promoções estava marcada para " +
                              FormatDateTimeRegional(proxima) + ", além do intervalo de " +
                              std::to_string(minutos) + " minutos a partir de agora (" +
                              FormatDateTimeRegional(FClock.Now()) +
                              "): o relógio estava adiantado quando ela foi marcada, ou foi atrasado "
                              "depois. A consulta é feita agora e a agenda é refeita pelo relógio atual.",
                          false);
    FAgendaNoFuturoAvisada = alem;
    return alem;
}

bool ProximaAlemDoIntervalo(TDateTime proxima, int minutos, TDateTime agora) {
    return proxima > IncMinute(agora, int64_t{minutos < 0 ? 0 : minutos} + 1);
}

void TMonitor::ProcessaReenvios() {
    CriaDMScanntech();
    DMScanntech().ProcessaReenvios();
}

// ------------------------------------------------------------------ start-up steps

bool TMonitor::AplicaFusoHorario() {
    const std::string nome = LeFusoHorario(ArquivoIni());
    if (nome.empty()) return true;
    if (IsKnownTimeZone(nome)) {
        SetLocalTimeZone(nome);
        return true;
    }
    // A zone the C library does not find silently becomes UTC: every sale would go three hours off.
    const std::string mensagem = MensagemFusoDesconhecido(nome);
    FLog.GravaLogErro("", "", "FusoHorario", mensagem, false);
    ExibeAlerta(FUI, mensagem, TTipoAlerta::TAPressioneESC);
    return false;
}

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

TSessoesLoja& TMonitor::Sessoes() {
    if (!FSessoes)
        FSessoes = std::make_unique<TSessoesLoja>(DM1().ZConnection1, CriaDMConexao().DBPostgres,
                                                  PreparoMonitor(LeEsperasBanco(ArquivoIni())));
    return *FSessoes;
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
        Sessoes().AbrePrincipal(ini);
        dm.AjustaAoServidor();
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
        AvisaIndicesFaltando();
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

void TMonitor::AvisaIndicesFaltando() {
    try {
        const std::string aviso = MensagemIndicesFaltando(IndicesFaltando(DM1().ZConnection1));
        if (!aviso.empty()) FLog.GravaLogErro("", "", "ConectarBanco", aviso, false);
    } catch (const std::exception&) {
        // Advice only: a start-up that connected goes on without it.
    }
}

void TMonitor::AtivarDB(int codFuncionario) {
    try {
        FCodFuncionario = codFuncionario;
        Sessoes().AbreCompartilhada();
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
            FDMScanntech->FalhaItem = [this](const char* funcao, const std::string& nome,
                                             const std::exception& e) { RegistraFalhaItem(funcao, nome, e); };
        }
        FDMScanntech->ReabreConfigScanntech();
    } catch (...) {
        // Whoever uses the module next fails and reports there.
    }
}

void TMonitor::MostraIntervalo() {
    db::TQuery& config = DM1().QConfigScannTech;
    if (!FConfigurada || config.IsEmpty()) {
        FPrincipal.View().SetIntervalo(kTextoNaoConfigurada);
        return;
    }
    FPrincipal.View().SetIntervalo(
        TextoIntervalo(config.FieldByName("minutosentreconsultapromocao").AsString()));
}

bool TMonitor::ScanntechConfigurada() {
    CriaDMScanntech();
    std::string falta;
    try {
        db::TQuery& config = DMScanntech().QConfig_Scanntech;
        if (!config.Active()) return true;  // not read: the step fails and reports in its own way
        if (config.IsEmpty())
            falta = "a tabela config_scanntech não tem registro";
        else if (config.FieldByName("urlbase").AsString().empty())
            falta = "o campo urlbase da tabela config_scanntech está vazio";
    } catch (const std::exception&) {
        return true;
    }
    const bool configurada = falta.empty();
    if (configurada != FConfigurada) {
        FConfigurada = configurada;
        MostraIntervalo();
        // Once when the settings go missing, not every minute until somebody fills them in.
        if (!configurada)
            FLog.GravaLogErro("", "", "ConsultaPromocoes",
                              "A Scanntech não está configurada nesta loja: " + falta +
                                  ". Nada é consultado nem enviado até que seja preenchida.",
                              false);
    }
    return configurada;
}

bool TMonitor::BancoAceitaGravacoes() {
    const std::string recusa = RecusaGravacoes(DM1().ZConnection1);
    if (!recusa.empty() && recusa != FRecusaGravacoes)
        FLog.GravaLogErro("", "", "tmImportaPromocaoTimer",
                          "O banco de dados recusa gravações: " + recusa +
                              ". Nada é consultado nem enviado à Scanntech até que ele volte a aceitá-las; o "
                              "monitor confere a cada minuto e volta ao trabalho sozinho.",
                          false);
    FRecusaGravacoes = recusa;
    return recusa.empty();
}

void TMonitor::RestabeleceConexoes() {
    if (!FSessoes) return;
    if (FSessoes->ReabrePrincipal()) {
        FDM1->AjustaAoServidor();
        Reabre(FDM1->TabEmitente);
        Reabre(FDM1->QConfigScannTech);
    }
    try {
        if (FSessoes->ReabreCompartilhada()) AbreDadosConexaoCompartilhada();
    } catch (const std::exception&) {
        // Left closed: the Scanntech steps fail on it and report; the next tick tries again.
        FDMConexao->DBPostgres.Disconnect();
    }
}

// ------------------------------------------------------------------ health

void TMonitor::AtualizaSaude(bool banco) {
    if (!FSaude) return;
    try {
        TFatosSaude& f = FFatosSaude;
        f.BancoAcessivel = banco && FDM1 && FDM1->ZConnection1.Connected();
        f.Configurada = FConfigurada;
        if (FDMScanntech && FDMScanntech->UltimaTroca()) {
            f.UltimaTroca = FDMScanntech->UltimaTroca();
            f.TrocasSem200Seguidas = FDMScanntech->TrocasSem200Seguidas();
        }
        // The schedule as the tick read or wrote it.
        if (FDM1 && FDM1->QConfigScannTech.Active() && !FDM1->QConfigScannTech.IsEmpty()) {
            const db::TField& proxima = FDM1->QConfigScannTech.FieldByName("dataproximaconsultapromocao");
            f.Proxima = proxima.IsNull() ? std::nullopt : std::optional<TDateTime>(proxima.AsDateTime());
        }
        if (f.BancoAcessivel && !FFatosSaudeIniciados) IniciaFatosSaude();
        f.RecusaGravacoes = FRecusaGravacoes;
        f.ErroLog = FLog.ErroGravacao();
        f.EntradasLogNaoGravadas = FLog.EntradasNaoGravadas();
        FSaude(AvaliaSaude(f, FClock.Now()));
    } catch (...) {
        // What shows the health must never stop the cycle.
    }
}

void TMonitor::IniciaFatosSaude() {
    TFatosSaude& f = FFatosSaude;
    try {
        if (!f.UltimaTroca) FatosDasTrocas(LeUltimasTrocas(DM1().ZConnection1, kTrocasSem200ParaFalha), f);
        if (!f.Vendas || !f.Fechamentos) {
            f.Vendas = static_cast<int>(LeVendasPendentes(DM1().QVendasReenviar).size());
            f.Fechamentos = static_cast<int>(LeMovimentosPendentes(DM1().QMovimentoReenviar).size());
        }
        FFatosSaudeIniciados = true;
    } catch (...) {
        // Tried again after the next tick.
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

TDMScanntech& TMonitor::DMScanntech() {
    if (!FDMScanntech) throw Exception("The Scanntech data module has not been created");
    return *FDMScanntech;
}

}  // namespace quelvo
