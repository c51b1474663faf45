#include "monitor/FatosStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "monitor/ArquivoIni.h"
#include "monitor/IniFile.h"
#include "monitor/SessoesLoja.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uMonitor.h"
#include "platform/DateTime.h"
#include "platform/http/RestClient.h"
#include "platform/sys/Clock.h"
#include "platform/ui/HeadlessUserInterface.h"
#include "scanntech/Pendentes.h"
#include "scanntech/uDMScanntech.h"
#include "scanntech/uStatusVenda.h"

namespace quelvo {
namespace {

// The store's clock now, from its offset east of UTC; this machine's when the offset is unknown.
TDateTime AgoraNaLoja(std::optional<int> deslocamento) {
    const TDateTime aqui = TSystemClock().Now();
    if (!deslocamento) return aqui;
    return IncMinute(aqui, *deslocamento - LocalUtcOffsetMinutes(aqui));
}

using Relogio = std::chrono::steady_clock;

constexpr int kLinhasLogst = 10;
// Characters of a failed exchange's answer shown: enough for the cause, not a whole error page.
constexpr int kTamanhoResposta = 160;
constexpr std::size_t kEntradasLog = 5;
// Brazil's offsets, in minutes east of UTC: from Acre (-5 h) to Fernando de Noronha (-2 h).
constexpr int kDeslocamentoMinimo = -300, kDeslocamentoMaximo = -120;

// The report's sessions, prepared as the monitor's are, but a server that is slow to answer a
// statement ends it, and they take no lock: a monitor may be running. They only read: SomenteLeitura
// makes a statement that would write fail on the server, once the database's own refusal of writes
// has been looked at (a session opened read-only could not tell).
TPreparoSessoes PreparoRelatorio(const TEsperasBanco& esperas, const TLimitesStatus& limites) {
    TPreparoSessoes p = PreparoMonitor(esperas);
    p.Ajustes.StatementTimeout = std::chrono::milliseconds(5000);
    // The report has stopped waiting by then; the thread, left behind, ends with it.
    p.Ajustes.ReplyDeadline = std::max(limites.Banco, p.Ajustes.StatementTimeout + std::chrono::seconds(1));
    p.TomaTrava = false;
    p.SegundosConexao = limites.ConexaoSegundos;
    return p;
}

constexpr char kSqlUltimasTrocas[] = R"(select tipo,
       codigoresposta,
       datahorasolicitacao,
       tempogasto,
       baseurl,
       case when codigoresposta between 200 and 299 then null
            else left(resposta, :tamanhoresposta) end as resposta
from logst
order by id desc
limit :quantidade)";

// Line breaks and tabs of a stored answer as blanks, so an entry stays on one line.
std::string UmaLinha(std::string texto) {
    for (char& c : texto)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return texto;
}

// What the database part found; filled step by step, so that a step that never ends still leaves
// what came before it.
struct TDadosBanco {
    TConexao Principal, Compartilhada;
    bool GravacaoLida = false;
    std::string RecusaGravacoes;
    TSecaoScanntech Config;
    TSecaoAgenda Agenda;
    TSecaoPendentes Pendentes;
    TSecaoIndices Indices;
    TSecaoTrocas Trocas;
    TSecaoSessoes Sessoes;
    std::string Passo;  // the step in progress
    bool Terminado = false;
};

// Shared between the report and its database worker, which may outlive the report's wait.
struct TTrabalhoBanco {
    std::mutex Mutex;
    std::condition_variable Fim;
    TDadosBanco Dados;

    void Publica(const std::function<void(TDadosBanco&)>& muda) {
        const std::lock_guard<std::mutex> trava(Mutex);
        muda(Dados);
    }
    void Termina() {
        Publica([](TDadosBanco& d) {
            d.Passo.clear();
            d.Terminado = true;
        });
        Fim.notify_all();
    }
};

std::string Mensagem(const std::exception& e) {
    return TFalha(e).Mensagem;
}

std::string Texto(db::TQuery& q, const char* coluna) {
    return q.IsEmpty() ? std::string() : q.FieldByName(coluna).AsString();
}
std::optional<int> Inteiro(db::TQuery& q, const char* coluna) {
    const db::TField& f = q.FieldByName(coluna);
    if (f.IsNull()) return std::nullopt;
    return f.AsInteger();
}
std::optional<TDateTime> Momento(db::TQuery& q, const char* coluna) {
    const db::TField& f = q.FieldByName(coluna);
    if (f.IsNull()) return std::nullopt;
    return f.AsDateTime();
}

void SomenteLeitura(db::TConnection& conexao) {
    conexao.ExecuteDirect("set default_transaction_read_only = on");
}

// Opens one of the report's connections (`abre`), telling the data that it was tried and how it went.
void Conecta(TTrabalhoBanco& trabalho, TConexao TDadosBanco::*qual, const std::function<void()>& abre) {
    trabalho.Publica([qual](TDadosBanco& d) { (d.*qual).Tentada = true; });
    try {
        abre();
        trabalho.Publica([qual](TDadosBanco& d) { (d.*qual).Aberta = true; });
    } catch (const std::exception& e) {
        const std::string erro = Mensagem(e);
        trabalho.Publica([qual, erro](TDadosBanco& d) {
            (d.*qual).Aberta = false;
            (d.*qual).Erro = erro;
        });
    }
}

// Reads one section, naming the step while it runs; its failure goes to the section's Erro.
template <class Secao, class Leitor>
void Passo(TTrabalhoBanco& trabalho, const char* nome, Secao TDadosBanco::*secao, Leitor&& le) {
    trabalho.Publica([nome](TDadosBanco& d) { d.Passo = nome; });
    Secao lida;
    try {
        lida = le();
        lida.Lida = true;
    } catch (const std::exception& e) {
        lida.Erro = Mensagem(e);
    }
    trabalho.Publica([&](TDadosBanco& d) { d.*secao = std::move(lida); });
}

TSecaoScanntech LeConfigScanntech(TDMScanntech& scanntech) {
    scanntech.ReabreConfigScanntech();
    db::TQuery& c = scanntech.QConfig_Scanntech;
    TSecaoScanntech s;
    s.Tem = !c.IsEmpty();
    s.UrlBase[0] = Texto(c, "urlbase");
    s.UrlBase[1] = Texto(c, "urlbase2");
    s.UrlBase[2] = Texto(c, "urlbase3");
    s.IdEmpresa = Texto(c, "idempresa");
    s.IdLocal = Texto(c, "idlocal");
    s.SenhaDefinida = !Texto(c, "senha").empty();
    return s;
}

TSecaoAgenda LeAgenda(TDM1& dm, std::optional<int> deslocamentoLoja) {
    db::TQuery& agenda = dm.QConfigScannTech;
    agenda.Open();
    TSecaoAgenda s;
    if (!agenda.IsEmpty()) {
        s.Proxima = Momento(agenda, "dataproximaconsultapromocao");
        s.Minutos = Inteiro(agenda, "minutosentreconsultapromocao").value_or(0);
    }
    s.AlemDoIntervalo =
        s.Proxima && ProximaAlemDoIntervalo(*s.Proxima, s.Minutos, AgoraNaLoja(deslocamentoLoja));
    return s;
}

// What the sweep would walk now, read as the sweep reads it.
TSecaoPendentes LePendentes(TDM1& dm) {
    const std::vector<TVendaPendente> vendas = LeVendasPendentes(dm.QVendasReenviar);
    TSecaoPendentes s;
    s.Vendas = static_cast<int>(vendas.size());
    s.Cancelamentos = static_cast<int>(std::count_if(
        vendas.begin(), vendas.end(), [](const TVendaPendente& v) { return VendaCancelada(v.Status); }));
    s.Fechamentos = static_cast<int>(LeMovimentosPendentes(dm.QMovimentoReenviar).size());
    return s;
}

// The database part, on the report's own connections opened as the start-up opens the monitor's:
// the main one from arquivo.ini, the shared one from the main one's parameters.
void LeBanco(const std::shared_ptr<TTrabalhoBanco>& compartilhado, const TParametrosBanco& ini,
             const TPreparoSessoes& preparo, std::optional<int> deslocamentoLoja,
             std::chrono::seconds transacaoParada) {
    TTrabalhoBanco& trabalho = *compartilhado;
    const TSystemClock relogio;
    TDM1 dm;
    TDMConexao dmc;
    TSessoesLoja sessoes(dm.ZConnection1, dmc.DBPostgres, preparo);

    trabalho.Publica([](TDadosBanco& d) { d.Passo = "conexão principal"; });
    std::string recusa;
    Conecta(trabalho, &TDadosBanco::Principal, [&] {
        sessoes.AbrePrincipal(ini);
        dm.AjustaAoServidor();
        recusa = RecusaGravacoes(dm.ZConnection1);
        SomenteLeitura(dm.ZConnection1);
    });
    if (!dm.ZConnection1.Connected()) return trabalho.Termina();
    trabalho.Publica([&recusa](TDadosBanco& d) {
        d.GravacaoLida = true;
        d.RecusaGravacoes = recusa;
    });

    trabalho.Publica([](TDadosBanco& d) { d.Passo = "conexão compartilhada"; });
    Conecta(trabalho, &TDadosBanco::Compartilhada, [&] {
        sessoes.AbreCompartilhada();
        SomenteLeitura(dmc.DBPostgres);
        dmc.QConfiguracao.Open();
    });
    if (dmc.DBPostgres.Connected()) {
        Passo(trabalho, "configurações da Scanntech", &TDadosBanco::Config, [&] {
            TDMScanntech scanntech(dmc.DBPostgres, dm.ZConnection1, relogio);
            return LeConfigScanntech(scanntech);
        });
    }
    Passo(trabalho, "agenda da consulta de promoções", &TDadosBanco::Agenda,
          [&] { return LeAgenda(dm, deslocamentoLoja); });
    Passo(trabalho, "seleção do que falta enviar", &TDadosBanco::Pendentes, [&] { return LePendentes(dm); });
    Passo(trabalho, "índices de que as consultas dependem", &TDadosBanco::Indices, [&] {
        TSecaoIndices s;
        s.Faltando = IndicesFaltando(dm.ZConnection1);
        s.Recomendados = IndicesFaltando(dm.ZConnection1, IndicesRecomendados());
        return s;
    });
    Passo(trabalho, "últimas trocas com a Scanntech", &TDadosBanco::Trocas, [&] {
        TSecaoTrocas s;
        s.Trocas = LeUltimasTrocas(dm.ZConnection1, kLinhasLogst);
        return s;
    });
    Passo(trabalho, "sessões paradas em transação", &TDadosBanco::Sessoes, [&] {
        TSecaoSessoes s;
        s.Paradas = SessoesTravando(dm.ZConnection1, transacaoParada);
        return s;
    });
    trabalho.Termina();
}

// One plain GET of each base address in the monitor's order, no credentials, until one answers:
// any HTTP status shows that the address is reached.
std::vector<TRespostaScanntech> VerificaScanntech(const TSecaoScanntech& config,
                                                  std::chrono::milliseconds limite,
                                                  Relogio::time_point prazo) {
    std::vector<TRespostaScanntech> respostas;
    for (const std::string& url : config.UrlBase) {
        if (url.empty()) continue;
        TRespostaScanntech& r = respostas.emplace_back();
        r.Url = SemCredenciais(url);
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - Relogio::now());
        if (resta < std::chrono::milliseconds(1000)) {
            r.Erro = "não tentado: fim do tempo do relatório";
            continue;
        }
        // The connection may take half the address's time; the answer must be whole within all of
        // it, even one that trickles in. (The transfer library samples the speed once a second, so
        // a shorter wait for data could end an answer that is still arriving.)
        const std::chrono::milliseconds tempo = std::min(limite, resta);
        try {
            http::TRestClient cliente;
            http::TRestResponse resposta;
            http::TRestRequest pedido(cliente, resposta);
            cliente.SetBaseURL(url);
            cliente.SetConnectTimeout(tempo / 2);
            cliente.SetReadTimeout(tempo);
            pedido.SetTotalTimeout(tempo);
            pedido.SetMethod(http::TRestMethod::Get);
            pedido.Execute();
            r.Status = resposta.StatusCode();
        } catch (const std::exception& e) {
            r.Erro = Mensagem(e);
            if (r.Url != url) {
                for (std::size_t at; (at = r.Erro.find(url)) != std::string::npos;)
                    r.Erro.replace(at, url.size(), r.Url);
            }
        }
        if (r.Status != 0) break;
    }
    return respostas;
}

// Why the monitor could not append an entry to the file log at `caminho`, found without writing
// one: a path that is no plain file (a folder, a device such as a full disk's stand-in), a file
// that cannot be opened for appending, a folder where it cannot be created. Empty: it can. A disk
// short of space is the free-space line's.
std::string ErroGravacaoLog(const std::string& caminho) {
    namespace fs = std::filesystem;
    std::error_code erro;
    const fs::file_status estado = fs::status(caminho, erro);
    if (fs::exists(estado)) {
        if (!fs::is_regular_file(estado)) return "não é um arquivo comum";
        const int fd = ::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        ::close(fd);
        return {};
    }
    const std::string pasta = fs::path(caminho).parent_path().string();
    if (::access(pasta.c_str(), W_OK) != 0) return "a pasta " + pasta + ": " + std::strerror(errno);
    return {};
}

TFusoLoja LeFusoLoja(const std::string& arquivoIni) {
    TFusoLoja f;
    f.Nome = LeFusoHorario(arquivoIni);
    f.DoArquivo = !f.Nome.empty();
    try {
        if (!f.DoArquivo) {
            f.Nome = LocalTimeZoneName();
            f.Deslocamento = LocalUtcOffsetMinutes(TSystemClock().Now());
        } else if (IsKnownTimeZone(f.Nome)) {
            f.Deslocamento = UtcOffsetMinutesNowIn(f.Nome);
        } else {
            f.Conhecido = false;
        }
    } catch (const std::exception& e) {
        f.Erro = Mensagem(e);
    }
    return f;
}

}  // namespace

std::vector<TTroca> LeUltimasTrocas(db::TConnection& conexao, int quantidade) {
    db::TQuery q(conexao);
    q.SetSQL(kSqlUltimasTrocas);
    q.ParamByName("quantidade").SetInteger(quantidade);
    q.ParamByName("tamanhoresposta").SetInteger(kTamanhoResposta);
    q.Open();
    std::vector<TTroca> trocas;
    for (q.First(); !q.Eof(); q.Next()) {
        TTroca& t = trocas.emplace_back();
        t.Tipo = q.FieldByName("tipo").AsString();
        t.Codigo = Inteiro(q, "codigoresposta");
        t.TempoGasto = Inteiro(q, "tempogasto");
        t.DataHora = Momento(q, "datahorasolicitacao");
        t.Base = SemCredenciais(q.FieldByName("baseurl").AsString());
        if (!q.FieldByName("resposta").IsNull()) t.Resposta = UmaLinha(q.FieldByName("resposta").AsString());
    }
    return trocas;
}

std::string SemCredenciais(const std::string& url) {
    const std::size_t esquema = url.find("://");
    const std::size_t inicio = esquema == std::string::npos ? 0 : esquema + 3;
    const std::size_t fim = url.find_first_of("/?#", inicio);
    const std::size_t arroba = url.rfind('@', fim == std::string::npos ? std::string::npos : fim);
    if (arroba == std::string::npos || arroba < inicio) return url;
    return url.substr(0, inicio) + url.substr(arroba + 1);
}

std::string TextoDeslocamento(int minutos) {
    const int total = minutos < 0 ? -minutos : minutos;
    char texto[16];
    std::snprintf(texto, sizeof texto, "UTC%c%02d:%02d", minutos < 0 ? '-' : '+', total / 60, total % 60);
    return texto;
}

TDateTime TFusoLoja::Agora() const {
    return AgoraNaLoja(Deslocamento);
}

bool TFusoLoja::ForaDoBrasil() const {
    return Deslocamento && (*Deslocamento < kDeslocamentoMinimo || *Deslocamento > kDeslocamentoMaximo);
}

TFatosStatus ColetaFatosStatus(const std::string& programPath, const TLimitesStatus& limites) {
    const Relogio::time_point inicio = Relogio::now();
    TFatosStatus r;
    const std::filesystem::path pasta = std::filesystem::path(programPath).parent_path();
    const std::string arquivoIni = (pasta / kArquivoIni).string();
    const TParametrosBanco ini = LeParametrosBanco(arquivoIni);
    r.ArquivoIni.Erro = ErroArquivoIni(arquivoIni);
    r.Atualizacao.Url = TIniFile(arquivoIni).ReadString("atualizacao", "url", "");
    // Before the database thread starts: a zone is looked at through the environment.
    r.Fuso = LeFusoLoja(arquivoIni);

    // The database work runs on a thread of its own, so that a server that never answers costs the
    // report its time limit and no more; the thread is left to end on its own.
    r.Banco.Servidor = ini.Host + ":" + ini.Porta + "/" + ini.Nome + " (usuário " + ini.Login + ")";
    auto trabalho = std::make_shared<TTrabalhoBanco>();
    r.Banco.Esperas = LeEsperasBanco(arquivoIni);
    std::thread(LeBanco, trabalho, ini, PreparoRelatorio(r.Banco.Esperas, limites), r.Fuso.Deslocamento,
                limites.TransacaoParada)
        .detach();
    {
        std::unique_lock<std::mutex> trava(trabalho->Mutex);
        const TDadosBanco& d = trabalho->Dados;
        if (!trabalho->Fim.wait_for(trava, limites.Banco, [&] { return d.Terminado; })) {
            r.Banco.PassoSemResposta = d.Passo;
            r.Banco.Segundos = std::chrono::duration_cast<std::chrono::seconds>(limites.Banco).count();
        }
        r.Banco.Principal = d.Principal;
        r.Banco.GravacaoLida = d.GravacaoLida;
        r.Banco.RecusaGravacoes = d.RecusaGravacoes;
        r.Banco.Compartilhada = d.Compartilhada;
        r.Scanntech = d.Config;
        r.Agenda = d.Agenda;
        r.Pendentes = d.Pendentes;
        r.Indices = d.Indices;
        r.Trocas = d.Trocas;
        r.Sessoes = d.Sessoes;
    }
    if (r.Scanntech.Lida && r.Scanntech.Tem)
        r.Scanntech.Respostas = VerificaScanntech(r.Scanntech, limites.Scanntech, inicio + limites.Total);

    THeadlessUserInterface semJanelas;
    const TSystemClock relogio;
    r.Log.Caminho = TFileLog(programPath, relogio, semJanelas).LogPath();
    r.Log.Erro = ErroGravacaoLog(r.Log.Caminho);
    r.Log.Entradas = UltimasEntradasLog(r.Log.Caminho, kEntradasLog);

    r.Espaco.Pasta = pasta.string();
    r.Espaco.Minimo = limites.EspacoMinimo;
    std::error_code erroEspaco;
    const std::filesystem::space_info espaco = std::filesystem::space(pasta, erroEspaco);
    if (erroEspaco)
        r.Espaco.Erro = erroEspaco.message();
    else
        r.Espaco.Livre = espaco.available;
    return r;
}

}  // namespace quelvo
