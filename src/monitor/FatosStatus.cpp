#include "monitor/FatosStatus.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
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

// The report's sessions, prepared as the monitor's are, but they only read: a statement that would
// write fails on the server instead, and a server that is slow to answer a statement ends it. They
// take no lock: a monitor may be running.
TPreparoSessoes PreparoRelatorio(int segundosConexao) {
    TPreparoSessoes p = PreparoMonitor();
    p.Ajustes.ReadOnly = true;
    p.Ajustes.StatementTimeout = std::chrono::milliseconds(5000);
    p.TomaTrava = false;
    p.SegundosConexao = segundosConexao;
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

// Shared between the report and its database worker, which may outlive the report's wait.
struct TTrabalhoBanco {
    std::mutex Mutex;
    std::condition_variable Fim;
    TDadosBanco Dados;

    void Publica(const std::function<void(TDadosBanco&)>& muda) {
        const std::lock_guard<std::mutex> trava(Mutex);
        muda(Dados);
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

// Opens one of the report's connections (`abre`), telling the data that it was tried and how it went.
void Conecta(TTrabalhoBanco& trabalho, TConexao TDadosBanco::*qual, const std::function<void()>& abre) {
    trabalho.Publica([qual](TDadosBanco& d) { (d.*qual).Tentada = true; });
    try {
        abre();
        trabalho.Publica([qual](TDadosBanco& d) { (d.*qual).Aberta = true; });
    } catch (const std::exception& e) {
        const std::string erro = Mensagem(e);
        trabalho.Publica([qual, erro](TDadosBanco& d) { (d.*qual).Erro = erro; });
    }
}

// Runs a step, naming it while it runs; its failure goes to `erro` of the data.
void Passo(TTrabalhoBanco& trabalho, const char* nome, std::string TDadosBanco::*erro,
           const std::function<void()>& passo) {
    trabalho.Publica([nome](TDadosBanco& d) { d.Passo = nome; });
    try {
        passo();
    } catch (const std::exception& e) {
        const std::string mensagem = Mensagem(e);
        trabalho.Publica([erro, mensagem](TDadosBanco& d) { d.*erro = mensagem; });
    }
}

// The database part, on the report's own connections opened as the start-up opens the monitor's:
// the main one from arquivo.ini, the shared one from the main one's parameters.
void LeBanco(const std::shared_ptr<TTrabalhoBanco>& compartilhado, const TParametrosBanco& ini, int segundos,
             std::optional<int> deslocamentoLoja, std::chrono::seconds transacaoParada) {
    TTrabalhoBanco& trabalho = *compartilhado;
    const TSystemClock relogio;
    TDM1 dm;
    TDMConexao dmc;
    TSessoesLoja sessoes(dm.ZConnection1, dmc.DBPostgres, PreparoRelatorio(segundos));

    trabalho.Publica([](TDadosBanco& d) { d.Passo = "conexão principal"; });
    Conecta(trabalho, &TDadosBanco::Principal, [&] { sessoes.AbrePrincipal(ini); });

    if (dm.ZConnection1.Connected()) {
        trabalho.Publica([](TDadosBanco& d) { d.Passo = "conexão compartilhada"; });
        Conecta(trabalho, &TDadosBanco::Compartilhada, [&] { sessoes.AbreCompartilhada(); });
        if (dmc.DBPostgres.Connected()) {
            try {
                dmc.QConfiguracao.Open();
            } catch (const std::exception& e) {
                const std::string erro = Mensagem(e);
                trabalho.Publica([erro](TDadosBanco& d) {
                    d.Compartilhada.Aberta = false;
                    d.Compartilhada.Erro = erro;
                });
            }
        }
    }

    if (dmc.DBPostgres.Connected()) {
        Passo(trabalho, "configurações da Scanntech", &TDadosBanco::ErroConfig, [&] {
            TDMScanntech scanntech(dmc.DBPostgres, dm.ZConnection1, relogio);
            scanntech.ReabreConfigScanntech();
            db::TQuery& c = scanntech.QConfig_Scanntech;
            TDadosBanco lidos;
            lidos.ConfigLida = true;
            lidos.TemConfig = !c.IsEmpty();
            lidos.UrlBase[0] = Texto(c, "urlbase");
            lidos.UrlBase[1] = Texto(c, "urlbase2");
            lidos.UrlBase[2] = Texto(c, "urlbase3");
            lidos.IdEmpresa = Texto(c, "idempresa");
            lidos.IdLocal = Texto(c, "idlocal");
            lidos.SenhaDefinida = !Texto(c, "senha").empty();
            trabalho.Publica([&lidos](TDadosBanco& d) {
                d.ConfigLida = lidos.ConfigLida;
                d.TemConfig = lidos.TemConfig;
                for (int i = 0; i < 3; ++i) d.UrlBase[i] = lidos.UrlBase[i];
                d.IdEmpresa = lidos.IdEmpresa;
                d.IdLocal = lidos.IdLocal;
                d.SenhaDefinida = lidos.SenhaDefinida;
            });
        });
    }
    if (!dm.ZConnection1.Connected()) {
        trabalho.Publica([](TDadosBanco& d) {
            d.Passo.clear();
            d.Terminado = true;
        });
        trabalho.Fim.notify_all();
        return;
    }

    Passo(trabalho, "agenda da consulta de promoções", &TDadosBanco::ErroAgenda, [&] {
        db::TQuery& agenda = dm.QConfigScannTech;
        agenda.Open();
        std::optional<TDateTime> proxima;
        int minutos = 0;
        if (!agenda.IsEmpty()) {
            proxima = Momento(agenda, "dataproximaconsultapromocao");
            minutos = Inteiro(agenda, "minutosentreconsultapromocao").value_or(0);
        }
        const bool alem = proxima && ProximaAlemDoIntervalo(*proxima, minutos, AgoraNaLoja(deslocamentoLoja));
        trabalho.Publica([=](TDadosBanco& d) {
            d.AgendaLida = true;
            d.Proxima = proxima;
            d.Minutos = minutos;
            d.AlemDoIntervalo = alem;
        });
    });

    Passo(trabalho, "seleção do que falta enviar", &TDadosBanco::ErroPendentes, [&] {
        // What the sweep would walk now, read as the sweep reads it.
        const std::vector<TVendaPendente> vendas = LeVendasPendentes(dm.QVendasReenviar);
        const int canceladas = static_cast<int>(std::count_if(
            vendas.begin(), vendas.end(), [](const TVendaPendente& v) { return VendaCancelada(v.Status); }));
        const int fechamentos = static_cast<int>(LeMovimentosPendentes(dm.QMovimentoReenviar).size());
        const int total = static_cast<int>(vendas.size());
        trabalho.Publica([=](TDadosBanco& d) {
            d.Vendas = total;
            d.Cancelamentos = canceladas;
            d.Fechamentos = fechamentos;
        });
    });

    Passo(trabalho, "últimas trocas com a Scanntech", &TDadosBanco::ErroTrocas, [&] {
        std::vector<TTroca> trocas = LeUltimasTrocas(dm.ZConnection1, kLinhasLogst);
        trabalho.Publica([&trocas](TDadosBanco& d) {
            d.TrocasLidas = true;
            d.Trocas = std::move(trocas);
        });
    });

    Passo(trabalho, "sessões paradas em transação", &TDadosBanco::ErroSessoes, [&] {
        std::vector<TSessaoTravando> paradas = SessoesTravando(dm.ZConnection1, transacaoParada);
        trabalho.Publica([&paradas](TDadosBanco& d) {
            d.SessoesLidas = true;
            d.SessoesParadas = std::move(paradas);
        });
    });

    trabalho.Publica([](TDadosBanco& d) {
        d.Passo.clear();
        d.Terminado = true;
    });
    trabalho.Fim.notify_all();
}

// One plain GET of each base address in the monitor's order, no credentials, until one answers:
// any HTTP status shows that the address is reached.
std::vector<TRespostaScanntech> VerificaScanntech(const TDadosBanco& d, std::chrono::milliseconds limite,
                                                  Relogio::time_point prazo) {
    std::vector<TRespostaScanntech> respostas;
    for (const std::string& url : d.UrlBase) {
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
    const std::string arquivoIni = (std::filesystem::path(programPath).parent_path() / kArquivoIni).string();
    const TParametrosBanco ini = LeParametrosBanco(arquivoIni);
    r.Servidor = ini.Host + ":" + ini.Porta + "/" + ini.Nome + " (usuário " + ini.Login + ")";
    r.ErroArquivoIni = ErroArquivoIni(arquivoIni);
    r.UrlAtualizacao = TIniFile(arquivoIni).ReadString("atualizacao", "url", "");
    // Before the database thread starts: a zone is looked at through the environment.
    r.Fuso = LeFusoLoja(arquivoIni);

    // The database work runs on a thread of its own, so that a server that never answers costs the
    // report its time limit and no more; the thread is left to end on its own.
    auto trabalho = std::make_shared<TTrabalhoBanco>();
    std::thread(LeBanco, trabalho, ini, limites.ConexaoSegundos, r.Fuso.Deslocamento, limites.TransacaoParada)
        .detach();
    {
        std::unique_lock<std::mutex> trava(trabalho->Mutex);
        if (!trabalho->Fim.wait_for(trava, limites.Banco, [&] { return trabalho->Dados.Terminado; })) {
            r.PassoSemResposta = trabalho->Dados.Passo;
            r.SegundosBanco = std::chrono::duration_cast<std::chrono::seconds>(limites.Banco).count();
        }
        r.Banco = trabalho->Dados;
    }
    const TDadosBanco& d = r.Banco;

    if (d.ConfigLida && d.TemConfig)
        r.Scanntech = VerificaScanntech(d, limites.Scanntech, inicio + limites.Total);

    THeadlessUserInterface semJanelas;
    const TSystemClock relogio;
    r.CaminhoLog = TFileLog(programPath, relogio, semJanelas).LogPath();
    r.EntradasLog = UltimasEntradasLog(r.CaminhoLog, kEntradasLog);
    r.Pasta = std::filesystem::path(programPath).parent_path().string();
    std::error_code erroEspaco;
    const std::filesystem::space_info espaco = std::filesystem::space(r.Pasta, erroEspaco);
    if (erroEspaco)
        r.ErroEspaco = erroEspaco.message();
    else
        r.EspacoLivre = espaco.available;

    // First: every line below it was read with the defaults instead.
    if (!r.ErroArquivoIni.empty()) r.Faltas.push_back(r.ErroArquivoIni);
    if (!d.Principal.Aberta)
        r.Faltas.push_back("conexão principal com o banco de dados" +
                           (d.Principal.Erro.empty() ? std::string() : ": " + d.Principal.Erro));
    else if (!d.Compartilhada.Aberta)
        r.Faltas.push_back("conexão compartilhada com o banco de dados" +
                           (d.Compartilhada.Erro.empty() ? std::string() : ": " + d.Compartilhada.Erro));
    if (!r.PassoSemResposta.empty())
        r.Faltas.push_back("o banco de dados não respondeu em " + std::to_string(r.SegundosBanco) + " s (" +
                           r.PassoSemResposta + ")");
    if (!d.ErroConfig.empty()) r.Faltas.push_back("configurações da Scanntech: " + d.ErroConfig);
    if (d.ConfigLida && !d.TemConfig)
        r.Faltas.push_back("configurações da Scanntech (config_scanntech vazia)");
    if (d.ConfigLida && d.TemConfig && d.UrlBase[0].empty())
        r.Faltas.push_back("endereço da Scanntech (config_scanntech.urlbase vazio)");
    if (!r.Scanntech.empty() && r.Scanntech.back().Status == 0) {
        std::string causas;
        for (const TRespostaScanntech& s : r.Scanntech) causas += (causas.empty() ? "" : "; ") + s.Erro;
        r.Faltas.push_back("a Scanntech não respondeu: " + causas);
    }
    const TFusoLoja& fuso = r.Fuso;
    if (!fuso.Conhecido)
        r.Faltas.push_back("fuso horário da loja: \"" + fuso.Nome +
                           "\" ([loja] fusohorario) não existe na base de fusos do sistema");
    else if (!fuso.Erro.empty())
        r.Faltas.push_back("fuso horário da loja: " + fuso.Erro);
    else if (fuso.ForaDoBrasil())
        r.Faltas.push_back("fuso horário da loja: " + TextoDeslocamento(*fuso.Deslocamento) + " (" +
                           (fuso.Nome.empty() ? std::string("sem nome") : fuso.Nome) +
                           (fuso.DoArquivo ? "" : ", o do computador") +
                           ") está fora dos fusos do Brasil (UTC-02:00 a UTC-05:00), e as vendas iriam com a "
                           "hora errada; confira [loja] fusohorario em arquivo.ini");
    if (!d.ErroAgenda.empty()) r.Faltas.push_back("agenda da consulta de promoções: " + d.ErroAgenda);
    if (!d.ErroPendentes.empty()) r.Faltas.push_back("seleção do que falta enviar: " + d.ErroPendentes);
    if (!d.ErroTrocas.empty()) r.Faltas.push_back("log de trocas (logst): " + d.ErroTrocas);
    if (r.EspacoLivre && *r.EspacoLivre < limites.EspacoMinimo)
        r.Faltas.push_back("espaço em disco na pasta do programa: " + std::to_string(*r.EspacoLivre / 1024) +
                           " KB livres");
    return r;
}

}  // namespace quelvo
