#include "monitor/uAplicacao.h"

#include <cctype>
#include <climits>
#include <filesystem>

#include "common/uDMUteis.h"
#include "monitor/IniFile.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uPrincipal.h"
#include "platform/db/Connection.h"

namespace quelvo {
namespace {

// The suite's preset password: only ever the default of dadosbanco/senha, never logged or shown.
constexpr char kSenhaPadrao[] = "K62TRAVONE38";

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

}  // namespace

TParametrosBanco LeParametrosBanco(const std::string& arquivoIni) {
    const TIniFile ini(arquivoIni);
    TParametrosBanco p;
    p.Host = ini.ReadString("bd", "host", "127.0.0.1");
    p.Senha = ini.ReadString("dadosbanco", "senha", kSenhaPadrao);
    p.Login = ini.ReadString("dadosbanco", "login", "postgres");
    p.Porta = ini.ReadString("dadosbanco", "porta", "5432");
    p.Nome = ini.ReadString("bd", "nome", "quelvo");
    return p;
}

int PortaComoInteiro(std::string_view porta) {
    std::size_t i = 0;
    while (i < porta.size() && (porta[i] == ' ' || porta[i] == '\t')) ++i;
    bool negativo = false;
    if (i < porta.size() && (porta[i] == '+' || porta[i] == '-')) negativo = porta[i++] == '-';
    long long valor = 0;
    const std::size_t inicio = i;
    for (; i < porta.size() && std::isdigit(static_cast<unsigned char>(porta[i])); ++i) {
        valor = valor * 10 + (porta[i] - '0');
        if (valor > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (i == inicio || i != porta.size() || valor > static_cast<long long>(INT_MAX) + (negativo ? 1 : 0))
        throw EConvertError("'" + std::string(porta) + "' is not a valid integer value");
    return static_cast<int>(negativo ? -valor : valor);
}

TAplicacao::TAplicacao(const IClock& clock, IUserInterface& ui, std::string programPath)
    : FClock(clock), FUI(ui), FProgramPath(std::move(programPath)), FLog(FProgramPath, clock, ui) {
    RelataFalhaTick = [this](const std::string& mensagem) { RelataFalhaNoLog(mensagem); };
}

TAplicacao::~TAplicacao() {
    // A module may use those made before it; a vector would destroy them first to last.
    while (!FModulos.empty()) FModulos.pop_back();
}

std::string TAplicacao::ArquivoIni() const {
    return (std::filesystem::path(FProgramPath).parent_path() / kArquivoIni).string();
}

void TAplicacao::CriaDM() {
    try {
        if (!FDM1) FDM1 = std::make_unique<TDM1>();
    } catch (const std::exception& e) {
        FLog.GravaLogErro("", "", "CriaDM", e, true);
    }
}

TDMConexao& TAplicacao::CriaDMConexao() {
    if (!FDMConexao) FDMConexao = std::make_unique<TDMConexao>();
    return *FDMConexao;
}

void TAplicacao::CriaDMUteis() {
    // The utility module's queries are bound to the shared connection, which it needs to exist
    // (closed) from now on; AtivarDB opens it.
    if (!FDMUteis) FDMUteis = std::make_unique<TDMUteis>(CriaDMConexao().DBPostgres);
}

TFPrincipal& TAplicacao::CriaPrincipal(IPrincipalView& view, ITimer& timer) {
    if (!FPrincipal) FPrincipal = std::make_unique<TFPrincipal>(*this, view, timer);
    return *FPrincipal;
}

bool TAplicacao::ConectarBanco() {
    CriaDM();
    ExibeCarregando(FUI, false);
    AtualizaCarregando(FUI, kTextoConectando);
    const TParametrosBanco ini = LeParametrosBanco(ArquivoIni());
    try {
        TDM1& dm = DM1();
        dm.ZConnection1.Disconnect();
        db::TConnectionParams& p = dm.ZConnection1.Params();
        p.Server = ini.Host;
        p.Password = ini.Senha;
        p.Username = ini.Login;
        p.Database = ini.Nome;
        p.Port = PortaComoInteiro(ini.Porta);
        dm.ZConnection1.Connect();
        FPrincipalConectada = true;

        AtivarDB(0);

        Reabre(dm.TabEmitente);
        Reabre(dm.QConfigScannTech);

        std::string razaoSocial, cnpj;
        if (!dm.TabEmitente.IsEmpty()) {
            razaoSocial = dm.TabEmitente.FieldByName("razaosocial").AsString();
            cnpj = dm.TabEmitente.FieldByName("cnpjcpf").AsString();
        }
        if (FPrincipal) {
            FPrincipal->View().SetRazaoSocial(razaoSocial);
            FPrincipal->View().SetCnpj(cnpj);
        }
        ExibeCarregando(FUI, true);
        return true;
    } catch (const std::exception& e) {
        ExibeCarregando(FUI, true);
        FLog.GravaLogErro("", "", "ConectarBanco", e, false);
        ExibeAlerta(FUI, kMensagemFalhaConexao, TTipoAlerta::TAPressioneESC);
        return false;
    }
}

void TAplicacao::AtivarDB(int codFuncionario) {
    try {
        TDMConexao& dm = CriaDMConexao();
        dm.DBPostgres.Disconnect();
        const db::TConnectionParams& principal = DM1().ZConnection1.Params();
        db::TConnectionParams& p = dm.DBPostgres.Params();
        p.Database = principal.Database;
        p.Port = principal.Port;
        p.Password = principal.Password;
        p.Server = principal.Server;
        // The settings file's login, like the main connection: the preset "postgres" fails for
        // stores that have a login of their own.
        p.Username = principal.Username;
        FAtivado = true;
        FCodFuncionario = codFuncionario;
        dm.DBPostgres.Connect();
        AbreDadosConexaoCompartilhada();
    } catch (const std::exception& e) {
        FLog.GravaLogErro("ConexaoBanco", "", "AtivarDB", e, true);
    }
}

void TAplicacao::ReabreConfiguracao() {
    TDMConexao& dm = DMConexao();
    Reabre(dm.QConfiguracao);
    Reabre(dm.TabEmitente);
}

void TAplicacao::AbreDadosConexaoCompartilhada() {
    TDMConexao& dm = DMConexao();
    dm.QFuncionarioLogado.Close();
    dm.QFuncionarioLogado.DeleteWhere();
    dm.QFuncionarioLogado.AddWhere("codfuncionario = " + std::to_string(FCodFuncionario));
    dm.QFuncionarioLogado.Open();
    ReabreConfiguracao();
}

void TAplicacao::RestabeleceConexoes() {
    if (FDM1 && FPrincipalConectada && !ConexaoViva(FDM1->ZConnection1)) {
        FDM1->ZConnection1.Connect();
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

TDM1& TAplicacao::DM1() {
    if (!FDM1) throw Exception("The main data module has not been created");
    return *FDM1;
}

TDMConexao& TAplicacao::DMConexao() {
    if (!FDMConexao) throw Exception("The shared connection data module has not been created");
    return *FDMConexao;
}

TDMUteis& TAplicacao::DMUteis() {
    if (!FDMUteis) throw Exception("The utility data module has not been created");
    return *FDMUteis;
}

TFPrincipal& TAplicacao::Principal() {
    if (!FPrincipal) throw Exception("The main window has not been created");
    return *FPrincipal;
}

void TAplicacao::RelataFalhaNoLog(const std::string& mensagem) {
    try {
        FLog.GravaLogErro("", "", "tmImportaPromocaoTimer", mensagem, false);
    } catch (const std::exception&) {
        // A log that cannot be written must not stop the cycle; the run mode also prints it.
    }
}

}  // namespace quelvo
