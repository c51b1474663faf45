#include "monitor/RelatorioStatus.h"

#include <ostream>
#include <string>

#include "monitor/Saude.h"
#include "platform/DateTime.h"
#include "platform/Versao.h"
#include "platform/json/JsonWriter.h"
#include "platform/sys/Clock.h"

namespace quelvo {
namespace {

std::string Plural(int n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

TSaude SaudeDoStatus(const TFatosStatus& r) {
    return AvaliaSaude(FatosSaudeDoStatus(r), r.Fuso.Agora());
}

void EscreveTexto(const TFatosStatus& r, std::ostream& out) {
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

    // Only when there is something to say: the usual store has none.
    if (!d.ErroSessoes.empty()) {
        out << "Sessões paradas em transação com travas nas tabelas do monitor: não lidas: " << d.ErroSessoes
            << '\n';
    } else if (!d.SessoesParadas.empty()) {
        out << "Sessões paradas em transação com travas nas tabelas do monitor (o que travam fica para "
               "depois):\n";
        for (const TSessaoTravando& sessao : d.SessoesParadas) out << "  " << DescreveSessao(sessao) << '\n';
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

    const TSaude saude = SaudeDoStatus(r);
    out << "Envios à Scanntech: " << NomeEstado(saude.Estado) << " (" << saude.Motivo << ")\n"
        << "  " << saude.Linha << '\n';

    if (r.Faltas.empty()) {
        out << "Situação: pronto para trabalhar\n";
    } else {
        out << "Situação: falta o necessário para trabalhar\n";
        for (const std::string& f : r.Faltas) out << "  - " << f << '\n';
    }
}

void EscreveJson(const TFatosStatus& r, std::ostream& out) {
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
    const TSaude saude = SaudeDoStatus(r);
    w.Key("state").String(NomeEstado(saude.Estado));
    w.Key("stateReason").String(saude.Motivo);
    w.Key("stateLine").String(saude.Linha);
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

    w.Key("idleLockingSessions").BeginArray();
    for (const TSessaoTravando& sessao : d.SessoesParadas) {
        w.BeginObject();
        w.Key("pid").Integer(sessao.Pid);
        w.Key("program").String(sessao.Programa);
        w.Key("transactionSeconds").Integer(sessao.Segundos);
        w.EndObject();
    }
    w.EndArray();
    w.Key("idleLockingSessionsError");
    textoOuNulo(d.ErroSessoes);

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
    const TFatosStatus r = ColetaFatosStatus(programPath, limites);
    if (json)
        EscreveJson(r, out);
    else
        EscreveTexto(r, out);
    out.flush();
    return r.Faltas.empty() ? 0 : 1;
}

}  // namespace quelvo
