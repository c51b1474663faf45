#pragma once
// The shared connection data module: the connection that the Scanntech exchange, the utilities
// module and the update confirmation work on, and the settings read at connection time.

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace quelvo {

// The name the server shows for the shared connection.
inline constexpr const char* kApplicationNameRetaguarda = "QuelvoRetaguarda";

class TDMConexao {
public:
    // Nothing is opened here: AtivarDB gives the connection the main connection's parameters.
    TDMConexao();
    TDMConexao(const TDMConexao&) = delete;
    TDMConexao& operator=(const TDMConexao&) = delete;

    db::TConnection DBPostgres;
    // The logged-in employee; its usual condition matches login and password (parameters
    // login, senha), which AtivarDB replaces by the employee code.
    db::TQuery QFuncionarioLogado;
    // One row of configuration flags from configuracao and configuracao2
    // (perguntarparaatualizar among them).
    db::TQuery QConfiguracao;
    // The issuer with its city, tax regime and CRT.
    db::TQuery TabEmitente;
};

}  // namespace quelvo
