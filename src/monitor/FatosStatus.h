#pragma once
// The facts of the status report: what the monitor would work with now, read from the same
// arquivo.ini, database (on a thread of its own, within a deadline), Scanntech addresses, file log
// and program folder, changing nothing; and what of it is missing. RelatorioStatus writes them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/SessoesLoja.h"
#include "platform/DateTime.h"

namespace quelvo {

namespace db {
class TConnection;
}

struct TLimitesStatus {
    // The whole report, Scanntech's check included.
    std::chrono::milliseconds Total{10000};
    // The database part; past it the report says which step did not answer.
    std::chrono::milliseconds Banco{7000};
    // Each connection's attempt; a server that accepts but never answers fails here.
    int ConexaoSegundos = 3;
    // A session idle inside its transaction this long, holding locks on the monitor's tables, is
    // listed: the monitor skips what it has locked.
    std::chrono::seconds TransacaoParada{300};
    // The longest wait for one Scanntech address, connection and answer together.
    std::chrono::milliseconds Scanntech{2000};
    // Free space below which the program's folder counts as full: the failure log and the
    // self-update's package are written there.
    std::uintmax_t EspacoMinimo = 10u * 1024 * 1024;
};

struct TConexao {
    bool Tentada = false;
    bool Aberta = false;
    std::string Erro;
};

struct TTroca {
    std::string Tipo;
    std::optional<int> Codigo, TempoGasto;
    std::optional<TDateTime> DataHora;
    std::string Base;
    // The start of the answer of an exchange that failed: Scanntech's words or why none came.
    std::optional<std::string> Resposta;
};

// The last `quantidade` exchanges of logst, newest first: the report's and the health's one reading
// of them. An answer other than 2xx comes on one line and cut short.
std::vector<TTroca> LeUltimasTrocas(db::TConnection& conexao, int quantidade);

// What the database part found; filled step by step, so that a step that never ends still leaves
// what came before it.
struct TDadosBanco {
    TConexao Principal, Compartilhada;
    bool ConfigLida = false;
    bool TemConfig = false;
    std::string UrlBase[3];
    std::string IdEmpresa, IdLocal;
    bool SenhaDefinida = false;
    std::string ErroConfig;
    bool AgendaLida = false;
    std::optional<TDateTime> Proxima;  // empty: due now
    int Minutos = 0;                   // the interval between two queries
    bool AlemDoIntervalo = false;      // Proxima lies further ahead than the interval allows
    std::string ErroAgenda;
    std::optional<int> Vendas, Cancelamentos, Fechamentos;
    std::string ErroPendentes;
    bool TrocasLidas = false;
    std::vector<TTroca> Trocas;
    std::string ErroTrocas;
    bool SessoesLidas = false;
    std::vector<TSessaoTravando> SessoesParadas;
    std::string ErroSessoes;
    std::string Passo;  // the step in progress
    bool Terminado = false;
};

struct TRespostaScanntech {
    std::string Url;
    int Status = 0;  // 0: no answer
    std::string Erro;
};

// The zone the monitor would take its local time from: arquivo.ini's, else the host's.
struct TFusoLoja {
    std::string Nome;
    bool DoArquivo = false;  // [loja] fusohorario names it
    bool Conhecido = true;
    std::optional<int> Deslocamento;  // minutes east of UTC now
    std::string Erro;

    // An offset outside Brazil's, from Acre (-5 h) to Fernando de Noronha (-2 h).
    bool ForaDoBrasil() const;
    // The store's clock now: the monitor keeps its schedule and the exchange log in the store's
    // zone, which need not be this machine's. This machine's clock when the offset is unknown.
    TDateTime Agora() const;
};

struct TFatosStatus {
    TDadosBanco Banco;
    TFusoLoja Fuso;
    std::string Servidor;          // host:port/database, user
    std::string PassoSemResposta;  // the database step that did not end in time
    long long SegundosBanco = 0;
    std::vector<TRespostaScanntech> Scanntech;
    std::string CaminhoLog;
    std::vector<std::vector<std::string>> EntradasLog;
    std::string Pasta;                          // the program's folder
    std::optional<std::uintmax_t> EspacoLivre;  // bytes free for the program there
    std::string ErroEspaco;
    std::string UrlAtualizacao;
    std::string ErroArquivoIni;  // arquivo.ini is there and could not be read
    std::vector<std::string> Faltas;
};

// Collects the facts of the monitor at `programPath` (arquivo.ini and the file log beside it) and
// what is missing, within the limits. Never raises for what it reports on.
TFatosStatus ColetaFatosStatus(const std::string& programPath, const TLimitesStatus& limites = {});

// The address without any user or password written into it.
std::string SemCredenciais(const std::string& url);
// "UTC-03:00"
std::string TextoDeslocamento(int minutos);

}  // namespace quelvo
