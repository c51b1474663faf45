#pragma once
// The application object: the composition root that creates the data modules in the program's
// order, owns them to the end, and holds the start-up connection steps (CriaDM, ConectarBanco,
// AtivarDB, ReabreConfiguracao).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "platform/sys/Clock.h"
#include "platform/ui/UserInterface.h"

namespace quelvo {

class TDM1;
class TDMConexao;
class TDMUteis;
class TFPrincipal;
class IPrincipalView;
class ITimer;

// The settings file beside the program, and what it holds.
inline constexpr const char* kArquivoIni = "arquivo.ini";
struct TParametrosBanco {
    std::string Host, Senha, Login, Porta, Nome;
};
// Reads bd/host, dadosbanco/senha, dadosbanco/login, dadosbanco/porta and bd/nome, in that order,
// with their defaults.
TParametrosBanco LeParametrosBanco(const std::string& arquivoIni);

// The port as a whole number: optional blanks before it, an optional sign, decimal digits;
// anything else raises EConvertError.
int PortaComoInteiro(std::string_view porta);

inline constexpr const char* kMensagemFalhaConexao =
    "Não foi possível estabelecer conexão com o Banco de dados!";
inline constexpr const char* kTextoConectando = "Conectando ao banco de dados...";

// The steps that other areas add to window creation and to the cycle. A step left empty is
// skipped; without a promotions step the tick enables the timer again itself.
struct TEtapasMonitor {
    // Window creation, before the connection: the self-update check.
    std::function<void()> VerificaAtualizacao;
    // The promotions step; it must enable the cycle's timer at its end, success or failure.
    std::function<void()> ConsultaPromocoes;
    // The sending sweep, run after the promotions step on every due tick.
    std::function<void()> EnviaNaoEnviados;
};

class TAplicacao {
public:
    // `programPath`: the program file; arquivo.ini and the failure log live beside it.
    TAplicacao(const IClock& clock, IUserInterface& ui, std::string programPath);
    ~TAplicacao();
    TAplicacao(const TAplicacao&) = delete;
    TAplicacao& operator=(const TAplicacao&) = delete;

    const IClock& Clock() const { return FClock; }
    IUserInterface& UI() { return FUI; }
    TFileLog& Log() { return FLog; }
    const std::string& ProgramPath() const { return FProgramPath; }
    // The full path of arquivo.ini.
    std::string ArquivoIni() const;
    TEtapasMonitor& Etapas() { return FEtapas; }

    // Creates TDM1 if missing; a failure is logged ("CriaDM"), shown, and not passed on.
    void CriaDM();
    // Creates TDMUteis on the shared connection (creating TDMConexao, unopened, for it).
    void CriaDMUteis();
    // Creates the main window's logic on its view and timer; FormCreate is the caller's next step.
    TFPrincipal& CriaPrincipal(IPrincipalView& view, ITimer& timer);

    // Reads arquivo.ini and opens the main connection, the shared one (AtivarDB), the issuer and
    // the schedule; fills the issuer labels. False after a failure that was logged and shown.
    bool ConectarBanco();
    // Opens the shared connection from the main connection's parameters and reads the employee
    // and the settings. Failures are logged ("AtivarDB") and shown, never passed on.
    void AtivarDB(int codFuncionario);
    // Closes and reopens QConfiguracao and then TabEmitente of TDMConexao.
    void ReabreConfiguracao();
    // Opens again, with the same parameters, a connection that was opened before and is now lost,
    // and reopens what was open on it. A main connection that cannot be reopened raises; the
    // shared one is left closed, and the steps that need it fail and report in their own way.
    void RestabeleceConexoes();

    // The modules; raise when they have not been created.
    TDM1& DM1();
    TDMConexao& DMConexao();
    TDMUteis& DMUteis();
    TFPrincipal& Principal();
    bool DM1Criado() const { return FDM1 != nullptr; }
    bool DMConexaoCriado() const { return FDMConexao != nullptr; }

    // The module of type T of a later area (the Scanntech data module, the update modules),
    // created by `fabrica` on first use and owned to the end; modules are destroyed in reverse
    // order of creation, before the data modules they work on.
    template <class T, class F>
    T& Modulo(F&& fabrica) {
        const std::type_index key(typeid(T));
        auto it = FIndiceModulos.find(key);
        if (it != FIndiceModulos.end()) return *static_cast<T*>(it->second);
        std::unique_ptr<T> modulo = fabrica();
        T& ref = *modulo;
        FModulos.push_back(std::make_unique<TModulo<T>>(std::move(modulo)));
        FIndiceModulos.emplace(key, &ref);
        return ref;
    }
    // The module of type T when it exists, else nullptr.
    template <class T>
    T* ModuloExistente() const {
        auto it = FIndiceModulos.find(std::type_index(typeid(T)));
        return it == FIndiceModulos.end() ? nullptr : static_cast<T*>(it->second);
    }

    // How a failure that escapes a tick is reported: set by the run mode (the file log when running
    // as a service, an alert in the tray). It must not raise.
    std::function<void(const std::string& mensagem)> RelataFalhaTick;

private:
    struct IModulo {
        virtual ~IModulo() = default;
    };
    template <class T>
    struct TModulo final : IModulo {
        explicit TModulo(std::unique_ptr<T> p) : Ptr(std::move(p)) {}
        std::unique_ptr<T> Ptr;
    };

    TDMConexao& CriaDMConexao();
    // The employee (by code) and the settings on the open shared connection.
    void AbreDadosConexaoCompartilhada();
    void RelataFalhaNoLog(const std::string& mensagem);

    const IClock& FClock;
    IUserInterface& FUI;
    std::string FProgramPath;
    TFileLog FLog;
    TEtapasMonitor FEtapas;

    // Declared in the order of creation, so they are destroyed in reverse.
    std::unique_ptr<TDM1> FDM1;
    std::unique_ptr<TDMConexao> FDMConexao;
    std::unique_ptr<TDMUteis> FDMUteis;
    std::unique_ptr<TFPrincipal> FPrincipal;
    std::vector<std::unique_ptr<IModulo>> FModulos;
    std::map<std::type_index, void*> FIndiceModulos;

    bool FPrincipalConectada = false;  // the main connection was opened once
    bool FAtivado = false;             // AtivarDB gave the shared connection its parameters
    int FCodFuncionario = 0;           // the employee AtivarDB was given
};

}  // namespace quelvo
