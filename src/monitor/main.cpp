// QuelvoMonitorScanntech: the tray program when a display is there (its windows come from the tray
// module beside it), otherwise, or with --headless, the service.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "monitor/CarregaBandeja.h"
#include "monitor/Configura.h"
#include "monitor/ModoServico.h"
#include "monitor/Opcoes.h"
#include "monitor/RelatorioStatus.h"
#include "platform/sys/Memory.h"
#include "platform/sys/ProgramFolder.h"

int main(int argc, char** argv) {
    using namespace quelvo;
    RetainFreedMemory();
    const TOpcoes opcoes = LeOpcoes(argc, argv);
    if (!opcoes.Desconhecidas.empty()) {
        std::cerr << "Opção desconhecida: " << opcoes.Desconhecidas.front() << '\n' << TextoAjuda();
        return kSaidaUso;
    }
    if (!opcoes.SemValor.empty()) {
        std::cerr << "Falta o valor de " << opcoes.SemValor.front() << '\n' << TextoAjuda();
        return kSaidaUso;
    }
    if (opcoes.Json && !opcoes.Status) {
        std::cerr << "--json só vale com --status\n" << TextoAjuda();
        return kSaidaUso;
    }
    if (opcoes.Ajuda) {
        std::cout << TextoAjuda();
        return kSaidaOk;
    }
    if (opcoes.Versao) {
        std::cout << TextoVersao();
        return kSaidaOk;
    }
    if (opcoes.Configura || opcoes.Status) {
        // --configura ends with the status report.
        const int status = opcoes.Configura ? ExecutaConfigura(ProgramPath(), opcoes.ValoresConfigura,
                                                               std::cin, std::cout, std::cerr)
                                            : RelatorioStatus(ProgramPath(), opcoes.Json, std::cout);
        // A database step that missed the report's time limit may still be running on its thread:
        // the program ends without the exit-time clean-up that thread could be caught in.
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
    }
    try {
        if (!opcoes.Headless && DisplayDisponivel()) {
            std::string erro;
            if (TExecutaBandeja executa = CarregaBandeja(erro)) return executa(&argc, argv, &opcoes);
            std::cerr << "Sem janelas (" << erro << "); rodando como serviço." << std::endl;
        }
        return ExecutaServico(opcoes);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return kSaidaSemBanco;
    }
}
