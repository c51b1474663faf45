#pragma once
// The main window's logic: the start-up sequence and the one-minute cycle. The window itself is a
// view behind IPrincipalView (the Qt window in tray mode, a text summary in service mode), and the
// cycle's timer is behind ITimer, so the cycle runs and is tested without a toolkit.

#include <functional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace quelvo {

class TAplicacao;

inline constexpr const char* kVersaoMonitor = "27";
inline constexpr const char* kCaptionPrincipal = "Monitor de Promoções Scanntech Versão: 27";
inline constexpr const char* kHintBandeja = "Monitor de Promoções Scanntech";
inline constexpr const char* kTituloAplicacao = "Quelvo Importação de pedidos";

// The timer of the cycle. Enabling (re)starts the count of the interval.
class ITimer {
public:
    virtual ~ITimer() = default;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual int Interval() const = 0;
    virtual void SetInterval(int milliseconds) = 0;
};

// What the main window shows. Texts are UTF-8.
class IPrincipalView {
public:
    virtual ~IPrincipalView() = default;
    virtual void SetCaption(std::string_view text) = 0;
    virtual void SetRazaoSocial(std::string_view text) = 0;  // edtRazaoSocial
    virtual void SetCnpj(std::string_view text) = 0;         // edtCnpj
    virtual void SetStatus(std::string_view text) = 0;       // lbStatus
    virtual void SetIntervalo(std::string_view text) = 0;    // lbIntervalo
    virtual void SetImportarHabilitado(bool enabled) = 0;    // btnImportar
    // Hides the window and sets its state to minimised.
    virtual void Esconde() = 0;
    // Shows the window in its normal state, in front.
    virtual void Mostra() = 0;
    // Ends the program's message loop.
    virtual void Termina() = 0;
};

// The minutes in milliseconds (minutes × 60000).
long long MinutosParaMilissegundos(long long minutos);

// "Será feita a consulta de promoções a cada " + the interval text + " minutos.".
std::string TextoIntervalo(std::string_view minutos);

class TFPrincipal {
public:
    // The application object, the view and the timer outlive the window logic.
    TFPrincipal(TAplicacao& aplicacao, IPrincipalView& view, ITimer& timer);
    TFPrincipal(const TFPrincipal&) = delete;
    TFPrincipal& operator=(const TFPrincipal&) = delete;

    // Window creation: caption, update check, status, ConectarBanco, interval, timer armed, window
    // hidden. False when the database connection failed: the program must end, with no cycle.
    bool FormCreate();

    // The timer's event: refreshes the schedule and, when the promotions query is due, disables the
    // timer and runs the promotions step (which enables it again) and then the sweep. Failures
    // outside the steps' own guards reach the caller.
    void tmImportaPromocaoTimer();

    // What the event loop runs for a posted tick: nothing when the timer was disabled meanwhile;
    // otherwise the lost connections are opened again, then tmImportaPromocaoTimer runs, and a
    // failure that escapes it is reported and leaves the timer enabled. False when a failure was
    // reported.
    bool ExecutaTick();

    // Window events.
    void ApplicationEvents1Minimize();
    void RxTrayIcon1DblClick();
    void PMSAbrirClick();
    void Sair1Click();
    void FormClose();

    IPrincipalView& View() { return FView; }
    ITimer& tmImportaPromocao;

    // The re-send step's count and the end of its last run (zero at start).
    int qtdenvio = 0;
    TDateTime ultimogetReenvio;

private:
    TAplicacao& FAplicacao;
    IPrincipalView& FView;
    bool FFechada = false;
};

}  // namespace quelvo
