#pragma once
// The facts of the status report: what the monitor would work with now, read from the same
// arquivo.ini, database (on a thread of its own, within a deadline), Scanntech addresses, file log
// and program folder, changing nothing. RelatorioStatus writes them and says what is missing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/ArquivoIni.h"
#include "monitor/IndicesLoja.h"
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

// The report comes in sections, in the order it shows them. Each is read by one reader into its
// struct below; RelatorioStatus writes each one's text, JSON and what it lacks side by side.

// arquivo.ini is there and could not be read: every other section was read with the defaults.
struct TSecaoArquivoIni {
    std::string Erro;
};

// The server and the two connections.
struct TSecaoBanco {
    std::string Servidor;  // host:port/database, user
    TConexao Principal, Compartilhada;
    std::string PassoSemResposta;  // the database step that did not end in time
    long long Segundos = 0;        // the time it was given
    TEsperasBanco Esperas;         // the monitor's, from arquivo.ini
    bool GravacaoLida = false;     // whether the database takes writes was looked at
    std::string RecusaGravacoes;   // why it refuses them; empty: it takes them
};

struct TRespostaScanntech {
    std::string Url;
    int Status = 0;  // 0: no answer
    std::string Erro;
};

// The store's Scanntech account in config_scanntech, and whether its addresses answer.
struct TSecaoScanntech {
    bool Lida = false;
    bool Tem = false;  // the table has its row
    std::string UrlBase[3];
    std::string IdEmpresa, IdLocal;
    bool SenhaDefinida = false;
    std::string Erro;
    std::vector<TRespostaScanntech> Respostas;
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

// The schedule of the promotions query.
struct TSecaoAgenda {
    bool Lida = false;
    std::optional<TDateTime> Proxima;  // empty: due now
    int Minutos = 0;                   // the interval between two queries
    bool AlemDoIntervalo = false;      // Proxima lies further ahead than the interval allows
    std::string Erro;
};

// What the sweep would walk now.
struct TSecaoPendentes {
    bool Lida = false;
    int Vendas = 0, Cancelamentos = 0, Fechamentos = 0;
    std::string Erro;
};

// The indexes the monitor's statements rely on that the store database lacks.
struct TSecaoIndices {
    bool Lida = false;
    std::vector<TIndiceLoja> Faltando;
    std::vector<TIndiceLoja> Recomendados;  // those the store lacks
    std::string Erro;
};

// The last exchanges of logst.
struct TSecaoTrocas {
    bool Lida = false;
    std::vector<TTroca> Trocas;
    std::string Erro;
};

// Sessions idle inside a transaction that hold locks on the monitor's tables.
struct TSecaoSessoes {
    bool Lida = false;
    std::vector<TSessaoTravando> Paradas;
    std::string Erro;
};

// The file log: whether the monitor can write it, and its last entries.
struct TSecaoLog {
    std::string Caminho;
    std::string Erro;  // why an entry could not be written there; empty: it can
    std::vector<std::vector<std::string>> Entradas;
};

// Free space in the program's folder: the failure log and the self-update's package are written there.
struct TSecaoEspaco {
    std::string Pasta;
    std::optional<std::uintmax_t> Livre;  // bytes free for the program
    std::string Erro;
    std::uintmax_t Minimo = 0;  // below it the folder counts as full
};

struct TSecaoAtualizacao {
    std::string Url;  // empty: not configured
};

struct TFatosStatus {
    TSecaoArquivoIni ArquivoIni;
    TSecaoBanco Banco;
    TSecaoScanntech Scanntech;
    TFusoLoja Fuso;
    TSecaoAgenda Agenda;
    TSecaoPendentes Pendentes;
    TSecaoIndices Indices;
    TSecaoTrocas Trocas;
    TSecaoSessoes Sessoes;
    TSecaoLog Log;
    TSecaoEspaco Espaco;
    TSecaoAtualizacao Atualizacao;
};

// Calls `f` with each section of `fatos`, in the report's order.
template <class Fatos, class F>
void ParaCadaSecao(Fatos& fatos, F&& f) {
    f(fatos.ArquivoIni);
    f(fatos.Banco);
    f(fatos.Scanntech);
    f(fatos.Fuso);
    f(fatos.Agenda);
    f(fatos.Pendentes);
    f(fatos.Indices);
    f(fatos.Trocas);
    f(fatos.Sessoes);
    f(fatos.Log);
    f(fatos.Espaco);
    f(fatos.Atualizacao);
}

// Collects the facts of the monitor at `programPath` (arquivo.ini and the file log beside it), within
// the limits. Never raises for what it reports on.
TFatosStatus ColetaFatosStatus(const std::string& programPath, const TLimitesStatus& limites = {});

// The address without any user or password written into it.
std::string SemCredenciais(const std::string& url);
// "UTC-03:00"
std::string TextoDeslocamento(int minutos);

}  // namespace quelvo
