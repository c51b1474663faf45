#include "monitor/RelatorioStatus.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "common/uFuncoesUteis.h"
#include "monitor/ArquivoIni.h"
#include "monitor/IniFile.h"
#include "monitor/UDM1.h"
#include "monitor/dbDMConexao.h"
#include "monitor/uMonitor.h"
#include "platform/DateTime.h"
#include "platform/Versao.h"
#include "platform/http/RestClient.h"
#include "platform/json/JsonWriter.h"
#include "platform/sys/Clock.h"
#include "platform/ui/HeadlessUserInterface.h"
#include "scanntech/Pendentes.h"
#include "scanntech/uDMScanntech.h"
#include "scanntech/uStatusVenda.h"

namespace quelvo {
namespace {

using Relogio = std::chrono::steady_clock;

constexpr int kLinhasLogst = 10;
// Characters of a failed exchange's answer shown: enough for the cause, not a whole error page.
constexpr int kTamanhoResposta = 160;
constexpr std::size_t kEntradasLog = 5;
// Brazil's offsets, in minutes east of UTC: from Acre (-5 h) to Fernando de Noronha (-2 h).
constexpr int kDeslocamentoMinimo = -300, kDeslocamentoMaximo = -120;

// The report only reads: a statement that would write fails on the server instead, and a server
// that is slow to answer a statement ends it.
constexpr char kOpcoesSomenteLeitura[] = "-c default_transaction_read_only=on -c statement_timeout=5000";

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
};

std::string Mensagem(const std::exception& e) {
    return TFalha(e).Mensagem;
}

// The address without any user or password written into it.
std::string SemCredenciais(const std::string& url) {
    const std::size_t esquema = url.find("://");
    const std::size_t inicio = esquema == std::string::npos ? 0 : esquema + 3;
    const std::size_t fim = url.find_first_of("/?#", inicio);
    const std::size_t arroba = url.rfind('@', fim == std::string::npos ? std::string::npos : fim);
    if (arroba == std::string::npos || arroba < inicio) return url;
    return url.substr(0, inicio) + url.substr(arroba + 1);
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

void Conecta(db::TConnection& conexao, int segundos, TTrabalhoBanco& trabalho, TConexao TDadosBanco::*qual) {
    db::TConnectionParams& p = conexao.Params();
    p.ConnectTimeoutSeconds = segundos;
    p.ClientOptions["options"] = kOpcoesSomenteLeitura;
    trabalho.Publica([qual](TDadosBanco& d) { (d.*qual).Tentada = true; });
    try {
        conexao.Connect();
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
void LeBanco(const std::shared_ptr<TTrabalhoBanco>& compartilhado, const TParametrosBanco& ini,
             int segundos) {
    TTrabalhoBanco& trabalho = *compartilhado;
    const TSystemClock relogio;
    TDM1 dm;
    TDMConexao dmc;

    trabalho.Publica([](TDadosBanco& d) { d.Passo = "conexão principal"; });
    bool portaValida = true;
    try {
        AplicaParametrosBanco(ini, dm.ZConnection1.Params());
    } catch (const std::exception& e) {
        portaValida = false;
        const std::string erro = Mensagem(e);
        trabalho.Publica([erro](TDadosBanco& d) {
            d.Principal.Tentada = true;
            d.Principal.Erro = erro;
        });
    }
    if (portaValida) Conecta(dm.ZConnection1, segundos, trabalho, &TDadosBanco::Principal);

    if (dm.ZConnection1.Connected()) {
        trabalho.Publica([](TDadosBanco& d) { d.Passo = "conexão compartilhada"; });
        CopiaParametrosBanco(dm.ZConnection1.Params(), dmc.DBPostgres.Params());
        Conecta(dmc.DBPostgres, segundos, trabalho, &TDadosBanco::Compartilhada);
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
        const bool alem = proxima && ProximaAlemDoIntervalo(*proxima, minutos, relogio.Now());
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
        db::TQuery q(dm.ZConnection1);
        q.SetSQL(kSqlUltimasTrocas);
        q.ParamByName("quantidade").SetInteger(kLinhasLogst);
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
            if (!q.FieldByName("resposta").IsNull())
                t.Resposta = UmaLinha(q.FieldByName("resposta").AsString());
        }
        trabalho.Publica([&trocas](TDadosBanco& d) {
            d.TrocasLidas = true;
            d.Trocas = std::move(trocas);
        });
    });

    trabalho.Publica([](TDadosBanco& d) {
        d.Passo.clear();
        d.Terminado = true;
    });
    trabalho.Fim.notify_all();
}

struct TRespostaScanntech {
    std::string Url;
    int Status = 0;  // 0: no answer
    std::string Erro;
};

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

// The last entries of the file log: each is framed by two rules of dashes. The log is never cut
// short, so only its end is read, and the entries are taken from the end backwards.
std::vector<std::vector<std::string>> UltimasEntradasLog(const std::string& caminho, std::size_t quantidade) {
    constexpr std::streamoff kFimLido = 1024 * 1024;
    std::vector<std::vector<std::string>> entradas;
    std::ifstream arquivo(caminho, std::ios::binary | std::ios::ate);
    if (!arquivo) return entradas;
    const std::streamoff tamanho = arquivo.tellg();
    const std::streamoff inicio = tamanho > kFimLido ? tamanho - kFimLido : 0;
    arquivo.seekg(inicio);
    std::vector<std::string> linhas;
    for (std::string linha; std::getline(arquivo, linha);) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        linhas.push_back(std::move(linha));
    }
    // The first line read may be the end of a line cut by the seek.
    if (inicio > 0 && !linhas.empty()) linhas.erase(linhas.begin());

    const std::string regua(70, '-');
    std::vector<std::string> atual;
    bool dentro = false;
    for (auto it = linhas.rbegin(); it != linhas.rend() && entradas.size() < quantidade; ++it) {
        if (*it == regua) {
            if (dentro) entradas.emplace_back(atual.rbegin(), atual.rend());
            atual.clear();
            dentro = !dentro;
        } else if (dentro) {
            atual.push_back(*it);
        }
    }
    // Oldest first.
    std::reverse(entradas.begin(), entradas.end());
    return entradas;
}

// The zone the monitor would take its local time from: arquivo.ini's, else the host's.
struct TFusoLoja {
    std::string Nome;
    bool DoArquivo = false;  // [loja] fusohorario names it
    bool Conhecido = true;
    std::optional<int> Deslocamento;  // minutes east of UTC now
    std::string Erro;

    bool ForaDoBrasil() const {
        return Deslocamento && (*Deslocamento < kDeslocamentoMinimo || *Deslocamento > kDeslocamentoMaximo);
    }
};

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

// "UTC-03:00"
std::string TextoDeslocamento(int minutos) {
    const int total = minutos < 0 ? -minutos : minutos;
    char texto[16];
    std::snprintf(texto, sizeof texto, "UTC%c%02d:%02d", minutos < 0 ? '-' : '+', total / 60, total % 60);
    return texto;
}

struct TRelatorio {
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

std::string Plural(int n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

void EscreveTexto(const TRelatorio& r, std::ostream& out) {
    const TDadosBanco& d = r.Banco;
    out << "Relatório do " << QUELVO_NOME_PROGRAMA << " versão " << QUELVO_VERSAO << '\n';
    const auto conexao = [&](const char* rotulo, const TConexao& c) {
        out << rotulo << ": ";
        if (c.Aberta)
            out << "aberta";
        else if (!c.Erro.empty())
            out << "falhou: " << c.Erro;
        else if (c.Tentada)
            out << "sem resposta";
        else
            out << "não tentada";
        out << '\n';
    };
    if (!r.ErroArquivoIni.empty()) out << r.ErroArquivoIni << " Valem os valores padrão abaixo.\n";
    out << "Banco de dados: " << r.Servidor << '\n';
    conexao("Conexão principal", d.Principal);
    conexao("Conexão compartilhada", d.Compartilhada);
    if (!r.PassoSemResposta.empty())
        out << "Banco de dados sem resposta em " << r.SegundosBanco << " s (" << r.PassoSemResposta << ")\n";

    if (!d.ErroConfig.empty()) {
        out << "Scanntech: configurações não lidas: " << d.ErroConfig << '\n';
    } else if (d.ConfigLida && !d.TemConfig) {
        out << "Scanntech: sem configurações (config_scanntech vazia)\n";
    } else if (d.ConfigLida) {
        for (int i = 0; i < 3; ++i)
            out << "Scanntech endereço " << i + 1 << ": "
                << (d.UrlBase[i].empty() ? "(vazio)" : SemCredenciais(d.UrlBase[i])) << '\n';
        out << "Scanntech empresa: " << d.IdEmpresa << "; local: " << d.IdLocal
            << "; senha configurada: " << (d.SenhaDefinida ? "sim" : "não") << '\n';
        for (const TRespostaScanntech& s : r.Scanntech)
            out << "Scanntech responde em " << s.Url << ": "
                << (s.Status != 0 ? "sim (HTTP " + std::to_string(s.Status) + ")" : "não: " + s.Erro) << '\n';
    }

    const TFusoLoja& fuso = r.Fuso;
    out << "Fuso horário da loja: ";
    if (!fuso.Conhecido)
        out << '"' << fuso.Nome << "\" não existe na base de fusos do sistema";
    else if (!fuso.Erro.empty())
        out << (fuso.Nome.empty() ? std::string("(sem nome)") : fuso.Nome) << ": não lido: " << fuso.Erro;
    else
        out << (fuso.Nome.empty() ? std::string("(sem nome)") : fuso.Nome)
            << (fuso.DoArquivo ? "" : ", o do computador") << " (" << TextoDeslocamento(*fuso.Deslocamento)
            << ")";
    out << '\n';

    if (!d.ErroAgenda.empty())
        out << "Próxima consulta de promoções: não lida: " << d.ErroAgenda << '\n';
    else if (d.AgendaLida)
        out << "Próxima consulta de promoções: "
            << (d.Proxima ? FormatDateTimeRegional(*d.Proxima) : std::string("agora (sem data marcada)"))
            << (d.AlemDoIntervalo
                    ? " (além do intervalo de " + Plural(d.Minutos, "minuto", "minutos") +
                          ": marcada por um relógio adiantado, ou o relógio foi atrasado; o monitor "
                          "consulta no próximo minuto e refaz a agenda)"
                    : std::string())
            << '\n';

    if (!d.ErroPendentes.empty())
        out << "A enviar agora: não calculado: " << d.ErroPendentes << '\n';
    else if (d.Vendas)
        out << "A enviar agora: " << Plural(*d.Vendas, "venda", "vendas") << ", "
            << Plural(*d.Cancelamentos, "cancelamento", "cancelamentos") << ", "
            << Plural(*d.Fechamentos, "fechamento", "fechamentos") << '\n';

    if (!d.ErroTrocas.empty()) {
        out << "Últimas trocas com a Scanntech (logst): não lidas: " << d.ErroTrocas << '\n';
    } else if (d.TrocasLidas) {
        out << "Últimas trocas com a Scanntech (logst):" << (d.Trocas.empty() ? " nenhuma" : "") << '\n';
        for (const TTroca& t : d.Trocas)
            out << "  " << (t.DataHora ? FormatDateTimeRegional(*t.DataHora) : std::string("-")) << "  "
                << t.Tipo << "  status " << (t.Codigo ? std::to_string(*t.Codigo) : std::string("-")) << "  "
                << (t.TempoGasto ? std::to_string(*t.TempoGasto) : std::string("-")) << " ms  " << t.Base
                << (t.Resposta && !t.Resposta->empty() ? "  resposta: " + *t.Resposta : std::string())
                << '\n';
    }

    out << "Log de falhas (" << r.CaminhoLog << "): " << (r.EntradasLog.empty() ? "nenhuma entrada" : "")
        << '\n';
    for (const auto& entrada : r.EntradasLog) {
        for (const std::string& linha : entrada) out << "  " << linha << '\n';
        out << "  --\n";
    }

    out << "Espaço livre na pasta do programa (" << r.Pasta << "): "
        << (r.EspacoLivre ? std::to_string(*r.EspacoLivre / (1024 * 1024)) + " MB"
                          : "não lido: " + r.ErroEspaco)
        << '\n';

    out << "Atualização: "
        << (r.UrlAtualizacao.empty() ? std::string("não configurada")
                                     : "configurada (" + SemCredenciais(r.UrlAtualizacao) + ")")
        << '\n';

    if (r.Faltas.empty()) {
        out << "Situação: pronto para trabalhar\n";
    } else {
        out << "Situação: falta o necessário para trabalhar\n";
        for (const std::string& f : r.Faltas) out << "  - " << f << '\n';
    }
}

void EscreveJson(const TRelatorio& r, std::ostream& out) {
    const TDadosBanco& d = r.Banco;
    json::TJsonWriter w(",");
    const auto textoOuNulo = [&w](const std::string& t) {
        if (t.empty())
            w.Null();
        else
            w.String(t);
    };
    // A value that may be missing: null then.
    const auto inteiro = [&w](const auto& n) {
        if (n)
            w.Integer(static_cast<int64_t>(*n));
        else
            w.Null();
    };
    const auto momento = [&w](const std::optional<TDateTime>& t) {
        if (t)
            w.String(FormatDateTimeISO(*t));
        else
            w.Null();
    };
    const auto conexao = [&](const char* nome, const TConexao& c) {
        w.Key(nome).BeginObject();
        w.Key("open").Boolean(c.Aberta);
        w.Key("attempted").Boolean(c.Tentada);
        w.Key("error");
        textoOuNulo(c.Erro.empty() && c.Tentada && !c.Aberta ? std::string("no answer") : c.Erro);
        w.EndObject();
    };
    w.BeginObject();
    w.Key("program").String(QUELVO_NOME_PROGRAMA);
    w.Key("version").String(QUELVO_VERSAO);
    w.Key("ok").Boolean(r.Faltas.empty());
    w.Key("missing").BeginArray();
    for (const std::string& f : r.Faltas) w.String(f);
    w.EndArray();

    w.Key("settingsFileError");
    textoOuNulo(r.ErroArquivoIni);
    w.Key("database").BeginObject();
    w.Key("server").String(r.Servidor);
    conexao("main", d.Principal);
    conexao("shared", d.Compartilhada);
    w.Key("unansweredStep");
    textoOuNulo(r.PassoSemResposta);
    w.EndObject();

    w.Key("scanntech").BeginObject();
    w.Key("settingsRead").Boolean(d.ConfigLida && d.ErroConfig.empty());
    w.Key("settingsError");
    textoOuNulo(d.ErroConfig);
    w.Key("configured").Boolean(d.TemConfig && !d.UrlBase[0].empty());
    w.Key("baseUrls").BeginArray();
    for (const std::string& u : d.UrlBase) textoOuNulo(SemCredenciais(u));
    w.EndArray();
    w.Key("companyId").String(d.IdEmpresa);
    w.Key("storeId").String(d.IdLocal);
    w.Key("passwordSet").Boolean(d.SenhaDefinida);
    bool alcancada = false;
    w.Key("checks").BeginArray();
    for (const TRespostaScanntech& s : r.Scanntech) {
        alcancada = alcancada || s.Status != 0;
        w.BeginObject();
        w.Key("url").String(s.Url);
        w.Key("status").Integer(s.Status);
        w.Key("error");
        textoOuNulo(s.Erro);
        w.EndObject();
    }
    w.EndArray();
    w.Key("reachable").Boolean(alcancada);
    w.EndObject();

    w.Key("timeZone").BeginObject();
    w.Key("name");
    textoOuNulo(r.Fuso.Nome);
    w.Key("fromSettings").Boolean(r.Fuso.DoArquivo);
    w.Key("known").Boolean(r.Fuso.Conhecido);
    w.Key("utcOffsetMinutes");
    inteiro(r.Fuso.Deslocamento);
    w.Key("error");
    textoOuNulo(r.Fuso.Erro);
    w.EndObject();

    w.Key("nextPromotionsQuery");
    momento(d.AgendaLida ? d.Proxima : std::nullopt);
    w.Key("nextPromotionsQueryRead").Boolean(d.AgendaLida);
    w.Key("nextPromotionsQueryBeyondInterval").Boolean(d.AlemDoIntervalo);

    w.Key("pending").BeginObject();
    w.Key("sales");
    inteiro(d.Vendas);
    w.Key("cancellations");
    inteiro(d.Cancelamentos);
    w.Key("closings");
    inteiro(d.Fechamentos);
    w.Key("error");
    textoOuNulo(d.ErroPendentes);
    w.EndObject();

    w.Key("exchangeLog").BeginArray();
    for (const TTroca& t : d.Trocas) {
        w.BeginObject();
        w.Key("kind").String(t.Tipo);
        w.Key("status");
        inteiro(t.Codigo);
        w.Key("time");
        momento(t.DataHora);
        w.Key("durationMs");
        inteiro(t.TempoGasto);
        w.Key("baseUrl").String(t.Base);
        w.Key("answer");
        if (t.Resposta)
            w.String(*t.Resposta);
        else
            w.Null();
        w.EndObject();
    }
    w.EndArray();
    w.Key("exchangeLogError");
    textoOuNulo(d.ErroTrocas);

    w.Key("fileLog").BeginObject();
    w.Key("path").String(r.CaminhoLog);
    w.Key("entries").BeginArray();
    for (const auto& entrada : r.EntradasLog) {
        w.BeginArray();
        for (const std::string& linha : entrada) w.String(linha);
        w.EndArray();
    }
    w.EndArray();
    w.EndObject();

    w.Key("programFolder").BeginObject();
    w.Key("path").String(r.Pasta);
    w.Key("freeBytes");
    inteiro(r.EspacoLivre);
    w.Key("error");
    textoOuNulo(r.ErroEspaco);
    w.EndObject();

    w.Key("update").BeginObject();
    w.Key("configured").Boolean(!r.UrlAtualizacao.empty());
    w.Key("url");
    textoOuNulo(SemCredenciais(r.UrlAtualizacao));
    w.EndObject();
    w.EndObject();
    out << w.Text() << '\n';
}

}  // namespace

int RelatorioStatus(const std::string& programPath, bool json, std::ostream& out, TLimitesStatus limites) {
    const Relogio::time_point inicio = Relogio::now();
    TRelatorio r;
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
    std::thread(LeBanco, trabalho, ini, limites.ConexaoSegundos).detach();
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

    if (json)
        EscreveJson(r, out);
    else
        EscreveTexto(r, out);
    out.flush();
    return r.Faltas.empty() ? 0 : 1;
}

}  // namespace quelvo
