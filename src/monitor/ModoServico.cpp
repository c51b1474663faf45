#include "monitor/ModoServico.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <optional>

#include "monitor/uAplicacao.h"
#include "monitor/uEtapas.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/HeadlessUserInterface.h"

namespace quelvo {
namespace {

// A signal handler can reach nothing but these.
volatile std::sig_atomic_t gSinalRecebido = 0;
int gPipeSinal[2] = {-1, -1};
struct sigaction gAnteriorTerm, gAnteriorInt;

void AoSinal(int) {
    const int saved = errno;
    gSinalRecebido = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gPipeSinal[1], &byte, 1);
    errno = saved;
}

}  // namespace

void THeadlessTimer::SetEnabled(bool enabled) {
    if (enabled && !FEnabled) Rearma();
    FEnabled = enabled;
}

void THeadlessTimer::SetInterval(int milliseconds) {
    FInterval = milliseconds;
    if (FEnabled) Rearma();
}

void TPrincipalTexto::Esconde() {
    if (FImpresso) return;
    FImpresso = true;
    FOut << Caption << '\n'
         << "Razão social: " << RazaoSocial << '\n'
         << "CNPJ: " << Cnpj << '\n'
         << Status << ": " << Intervalo << '\n';
    FOut.flush();
}

TSinaisTermino::TSinaisTermino() {
    gSinalRecebido = 0;
    if (::pipe2(gPipeSinal, O_CLOEXEC | O_NONBLOCK) != 0) gPipeSinal[0] = gPipeSinal[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = AoSinal;
    sigemptyset(&sa.sa_mask);
    // Database and HTTP calls of the tick in progress go on as if nothing happened.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &gAnteriorTerm);
    sigaction(SIGINT, &sa, &gAnteriorInt);
}

TSinaisTermino::~TSinaisTermino() {
    sigaction(SIGTERM, &gAnteriorTerm, nullptr);
    sigaction(SIGINT, &gAnteriorInt, nullptr);
    for (int& fd : gPipeSinal) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

bool TSinaisTermino::Recebido() const {
    return gSinalRecebido != 0;
}

int TSinaisTermino::Descritor() const {
    return gPipeSinal[0];
}

void TSinaisTermino::Espera(std::chrono::milliseconds limite) const {
    if (Recebido()) return;
    pollfd fd{gPipeSinal[0], POLLIN, 0};
    const long long ms = limite.count() < 0 ? -1 : limite.count();
    ::poll(&fd, 1, static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
}

void ExecutaLaco(THeadlessTimer& timer, const std::function<void()>& tick, const TSinaisTermino& sinais,
                 const std::function<bool()>& terminado) {
    using namespace std::chrono;
    while (!sinais.Recebido() && !terminado()) {
        const auto agora = THeadlessTimer::TClock::now();
        if (timer.Enabled() && agora >= timer.Proximo()) {
            timer.Rearma();
            tick();
            continue;
        }
        sinais.Espera(timer.Enabled() ? ceil<milliseconds>(timer.Proximo() - agora) : milliseconds(-1));
    }
}

int ExecutaServico(const TOpcoes& opcoes) {
    TSystemClock clock;
    THeadlessUserInterface ui(opcoes.AssumeYes, std::cerr);
    TAplicacao aplicacao(clock, ui, ProgramPath());
    aplicacao.RelataFalhaTick = [&aplicacao](const std::string& mensagem) {
        std::cerr << "tmImportaPromocaoTimer: " << mensagem << std::endl;
        try {
            aplicacao.Log().GravaLogErro("", "", "tmImportaPromocaoTimer", mensagem, false);
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
        }
    };

    aplicacao.CriaDM();
    aplicacao.CriaDMUteis();
    InstalaEtapas(aplicacao);

    THeadlessTimer timer;
    TPrincipalTexto view(std::cout);
    TFPrincipal& principal = aplicacao.CriaPrincipal(view, timer);
    // A stop asked for during the start-up takes effect when the start-up is done.
    std::optional<TSinaisTermino> sinais;
    if (!opcoes.Once) sinais.emplace();
    if (!principal.FormCreate()) return 1;
    if (opcoes.Once) return principal.ExecutaTick() ? 0 : 2;

    ExecutaLaco(
        timer, [&principal] { principal.ExecutaTick(); }, *sinais, [&view] { return view.Terminado; });
    return 0;
}

}  // namespace quelvo
