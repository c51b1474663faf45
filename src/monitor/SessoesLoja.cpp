#include "monitor/SessoesLoja.h"

#include <chrono>

#include "monitor/uTravaMonitor.h"

namespace quelvo {
namespace {

// False when the connection is closed or gone; a server error of another kind leaves it as usable.
bool ConexaoViva(db::TConnection& connection) {
    try {
        return connection.CheckConnection();
    } catch (const db::EConnectionLost&) {
        return false;
    } catch (const db::EDatabaseError&) {
        return true;
    }
}

}  // namespace

TPreparoSessoes PreparoMonitor() {
    using namespace std::chrono_literals;
    TPreparoSessoes p;
    p.Ajustes.KeepalivesIdle = 60s;
    p.Ajustes.KeepalivesInterval = 10s;
    p.Ajustes.KeepalivesCount = 6;
    return p;
}

void PreparaSessaoLoja(db::TConnection& connection) {
    // Through pg_settings: a server without JIT (before 11) has no such setting, and setting it
    // would fail.
    connection.ExecuteDirect("select set_config('jit', 'off', false) from pg_settings where name = 'jit'");
}

TSessoesLoja::TSessoesLoja(db::TConnection& principal, db::TConnection& compartilhada, TPreparoSessoes preparo)
    : FPrincipal(principal), FCompartilhada(compartilhada), FPreparo(preparo) {}

void TSessoesLoja::Abre(db::TConnection& connection) {
    db::TConnectionParams& p = connection.Params();
    p.Session = FPreparo.Ajustes;
    if (FPreparo.SegundosConexao > 0) p.ConnectTimeoutSeconds = FPreparo.SegundosConexao;
    connection.Connect();
    try {
        PreparaSessaoLoja(connection);
    } catch (...) {
        connection.Disconnect();
        throw;
    }
}

void TSessoesLoja::AbrePrincipal(const TParametrosBanco& ini) {
    FPrincipal.Disconnect();
    AplicaParametrosBanco(ini, FPrincipal.Params());
    Abre(FPrincipal);
    if (FPreparo.TomaTrava) {
        try {
            FSessaoTrava = TomaTravaMonitor(FPrincipal);
        } catch (...) {
            FPrincipal.Disconnect();
            throw;
        }
    }
    FPrincipalAberta = true;
}

void TSessoesLoja::AbreCompartilhada() {
    FCompartilhada.Disconnect();
    // The settings file's login too, like the main connection: the preset "postgres" fails for
    // stores that have a login of their own.
    CopiaParametrosBanco(FPrincipal.Params(), FCompartilhada.Params());
    FCompartilhadaPedida = true;
    Abre(FCompartilhada);
}

void TSessoesLoja::AbreCompartilhadaDe(const TParametrosBanco& ini) {
    FCompartilhada.Disconnect();
    AplicaParametrosBanco(ini, FCompartilhada.Params());
    Abre(FCompartilhada);
}

bool TSessoesLoja::ReabrePrincipal() {
    if (!FPrincipalAberta || ConexaoViva(FPrincipal)) return false;
    Abre(FPrincipal);
    if (FPreparo.TomaTrava) {
        // The lock went with the old session, or goes with it now.
        try {
            FSessaoTrava = TomaTravaMonitor(FPrincipal, FSessaoTrava);
        } catch (...) {
            FPrincipal.Disconnect();
            throw;
        }
    }
    return true;
}

bool TSessoesLoja::ReabreCompartilhada() {
    if (!FCompartilhadaPedida || ConexaoViva(FCompartilhada)) return false;
    Abre(FCompartilhada);
    return true;
}

}  // namespace quelvo
