#pragma once
// The main window: its texts, its events, the cycle's timer and the re-send step's counters. The
// window itself is a view behind IPrincipalView (the Qt window in tray mode, a text summary in
// service mode), and the timer is behind ITimer, so the monitor runs and is tested without a
// toolkit. The start-up and the tick that run in the window's name are TMonitor's.

#include <functional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/Versao.h"

namespace quelvo {

inline constexpr const char* kCaptionPrincipal = "Monitor de Promoções Scanntech Versão: " QUELVO_VERSAO;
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
    // The view and the timer outlive the window logic.
    TFPrincipal(IPrincipalView& view, ITimer& timer) : tmImportaPromocao(timer), FView(view) {}
    TFPrincipal(const TFPrincipal&) = delete;
    TFPrincipal& operator=(const TFPrincipal&) = delete;

    // Window events.
    void ApplicationEvents1Minimize();
    void RxTrayIcon1DblClick();
    void PMSAbrirClick();
    void Sair1Click();
    void FormClose();

    // Closed ("Sair", a termination signal): the tick in progress ends after its item.
    bool Fechada() const { return FFechada; }

    IPrincipalView& View() { return FView; }
    ITimer& tmImportaPromocao;

    // The re-send step's count and the end of its last run (zero at start).
    int qtdenvio = 0;
    TDateTime ultimogetReenvio;

private:
    IPrincipalView& FView;
    bool FFechada = false;
};

}  // namespace quelvo
