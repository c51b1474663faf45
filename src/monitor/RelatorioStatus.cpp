/*
 * Collects the monitor's facts once and writes them as Portuguese lines for a person or as one
 * JSON object for scripts, with a return code that tells whether something is lacking.
 * RelatorioStatus gathers a TFatosStatus, FaltasDe lists what its sections lack, and EscreveTexto
 * or EscreveJson then walks the same sections through ParaCadaSecao. Overloading on the section's
 * type picks the Texto, Json or Faltas to run, so a new section needs all three, even if empty,
 * for the generic lambdas to compile. The overloads only read their section and append to the
 * stream, writer or list they are given, so the order of visits is the order of the output.
 */
#include "monitor/RelatorioStatus.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "monitor/Saude.h"
#include "platform/DateTime.h"
#include "platform/Versao.h"
#include "platform/json/JsonWriter.h"
#include "platform/sys/Clock.h"

namespace quelvo {
namespace {

// Only exactly 1 takes the singular: 0 gives "0 vendas", 1 gives "1 venda".
std::string Plural(int n, const char* singular, const char* plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// The time comes from the store's zone section, because AvaliaSaude compares it with the exchange
// and schedule times to decide whether a day must be shown and whether the next query is due.
TSaude SaudeDoStatus(const TFatosStatus& r) {
    return AvaliaSaude(FatosSaudeDoStatus(r), r.Fuso.Agora());
}

// The JSON writer with the shapes the report uses: a text or a value that may be missing is null.
struct TJson {
    json::TJsonWriter w{","};

    // Returns the writer so that the value can be chained, as in Key("open").Boolean(...). A key
    // must be followed by one value, which is why the helpers below write Null instead of
    // skipping.
    json::TJsonWriter& Key(const char* nome) { return w.Key(nome); }
    void TextoOuNulo(const char* nome, const std::string& t) {
        w.Key(nome);
        if (t.empty())
            w.Null();
        else
            w.String(t);
    }
    // N is an optional number: it must test as a bool and dereference with *. The test is for
    // presence, not for value, so an optional holding 0 is written as 0 and only an empty one as
    // null.
    template <class N>
    void Inteiro(const char* nome, const N& n) {
        w.Key(nome);
        if (n)
            w.Integer(static_cast<int64_t>(*n));
        else
            w.Null();
    }
    // Times go out in ISO form here, whereas the text report uses the regional form.
    void Momento(const char* nome, const std::optional<TDateTime>& t) {
        w.Key(nome);
        if (t)
            w.String(FormatDateTimeISO(*t));
        else
            w.Null();
    }
};

using TFaltas = std::vector<std::string>;

// Each section's text, JSON and what it lacks, side by side, in the report's order. The text is for
// a person; the JSON keeps one key per fact, in English, for scripts.

// arquivo.ini
void Texto(const TSecaoArquivoIni& s, std::ostream& out) {
    if (!s.Erro.empty()) out << s.Erro << " Valem os valores padrão abaixo.\n";
}
void Json(const TSecaoArquivoIni& s, TJson& j) {
    j.TextoOuNulo("settingsFileError", s.Erro);
}
// First: every line below it was read with the defaults instead.
void Faltas(const TSecaoArquivoIni& s, TFaltas& faltas) {
    if (!s.Erro.empty()) faltas.push_back(s.Erro);
}

// The database
void Texto(const TSecaoBanco& s, std::ostream& out) {
    // The order of the tests decides the wording. An open connection wins whatever Erro holds, and
    // an error text wins over Tentada. So "sem resposta" is left for an attempt that ended with
    // neither a connection nor an error.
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
    out << "Banco de dados: " << s.Servidor << '\n';
    conexao("Conexão principal", s.Principal);
    conexao("Conexão compartilhada", s.Compartilhada);
    if (!s.PassoSemResposta.empty())
        out << "Banco de dados sem resposta em " << s.Segundos << " s (" << s.PassoSemResposta << ")\n";
    // An empty RecusaGravacoes means "accepted" only if the check was made; without this guard a
    // database that was not asked would be shown as accepting writes.
    if (s.GravacaoLida)
        out << "Gravações no banco: "
            << (s.RecusaGravacoes.empty() ? "aceitas" : "recusadas: " + s.RecusaGravacoes) << '\n';
    // count() drops the unit, so the "s" here and the "Seconds" in the JSON keys hold only while
    // these durations are kept in seconds.
    out << "Esperas do monitor no banco: trava " << s.Esperas.Trava.count() << " s, comando "
        << s.Esperas.Comando.count() << " s, resposta " << s.Esperas.Resposta.count() << " s\n";
}
void Json(const TSecaoBanco& s, TJson& j) {
    const auto conexao = [&](const char* nome, const TConexao& c) {
        j.Key(nome).BeginObject();
        j.Key("open").Boolean(c.Aberta);
        j.Key("attempted").Boolean(c.Tentada);
        // An attempt that ended without a connection or an error text gets the fixed text "no
        // answer". With Tentada true, Aberta false and Erro empty the key holds "no answer"; with
        // Tentada false as well it is null, and "attempted" tells the script why.
        j.TextoOuNulo("error", c.Erro.empty() && c.Tentada && !c.Aberta ? std::string("no answer") : c.Erro);
        j.w.EndObject();
    };
    j.Key("database").BeginObject();
    j.Key("server").String(s.Servidor);
    conexao("main", s.Principal);
    conexao("shared", s.Compartilhada);
    j.TextoOuNulo("unansweredStep", s.PassoSemResposta);
    // Null means that no refusal was recorded, whether or not the check was made: GravacaoLida has
    // no key of its own.
    j.TextoOuNulo("writesRefused", s.RecusaGravacoes);
    j.Key("lockWaitSeconds").Integer(s.Esperas.Trava.count());
    j.Key("statementLimitSeconds").Integer(s.Esperas.Comando.count());
    j.Key("replyDeadlineSeconds").Integer(s.Esperas.Resposta.count());
    j.w.EndObject();
}
void Faltas(const TSecaoBanco& s, TFaltas& faltas) {
    // Adds the colon only when there is an error text, so an entry without one does not end in a
    // dangling ": ".
    const auto erro = [](const std::string& e) { return e.empty() ? std::string() : ": " + e; };
    // At most one connection is listed: while the main one is closed, the shared one is not
    // mentioned, even if it is closed too.
    if (!s.Principal.Aberta)
        faltas.push_back("conexão principal com o banco de dados" + erro(s.Principal.Erro));
    else if (!s.Compartilhada.Aberta)
        faltas.push_back("conexão compartilhada com o banco de dados" + erro(s.Compartilhada.Erro));
    if (!s.RecusaGravacoes.empty())
        faltas.push_back("o banco de dados recusa gravações: " + s.RecusaGravacoes);
    if (!s.PassoSemResposta.empty())
        faltas.push_back("o banco de dados não respondeu em " + std::to_string(s.Segundos) + " s (" +
                         s.PassoSemResposta + ")");
}

// Scanntech
void Texto(const TSecaoScanntech& s, std::ostream& out) {
    // Settings that were neither read nor failed print nothing at all, since no branch below takes
    // them.
    if (!s.Erro.empty()) {
        out << "Scanntech: configurações não lidas: " << s.Erro << '\n';
    } else if (s.Lida && !s.Tem) {
        out << "Scanntech: sem configurações (config_scanntech vazia)\n";
    } else if (s.Lida) {
        // Empty addresses still get a line, so the printed number is the position in UrlBase:
        // index 1 is "endereço 2". The bound must match the size of UrlBase, which Json walks
        // whole.
        for (int i = 0; i < 3; ++i)
            out << "Scanntech endereço " << i + 1 << ": "
                << (s.UrlBase[i].empty() ? "(vazio)" : SemCredenciais(s.UrlBase[i])) << '\n';
        out << "Scanntech empresa: " << s.IdEmpresa << "; local: " << s.IdLocal
            << "; senha configurada: " << (s.SenhaDefinida ? "sim" : "não") << '\n';
        // Status 0 stands for no HTTP answer. Any other code means the address was reached, so a
        // 401 is shown as "sim (HTTP 401)".
        for (const TRespostaScanntech& r : s.Respostas)
            out << "Scanntech responde em " << r.Url << ": "
                << (r.Status != 0 ? "sim (HTTP " + std::to_string(r.Status) + ")" : "não: " + r.Erro) << '\n';
    }
}
void Json(const TSecaoScanntech& s, TJson& j) {
    j.Key("scanntech").BeginObject();
    j.Key("settingsRead").Boolean(s.Lida);
    j.TextoOuNulo("settingsError", s.Erro);
    // A settings row alone is not enough: the first address must be filled. The other two do not
    // count, here or in Faltas.
    j.Key("configured").Boolean(s.Tem && !s.UrlBase[0].empty());
    j.Key("baseUrls").BeginArray();
    // An empty address becomes null instead of being left out, so that an index in the JSON array
    // keeps matching the position in UrlBase.
    for (const std::string& u : s.UrlBase) {
        if (u.empty())
            j.w.Null();
        else
            j.w.String(SemCredenciais(u));
    }
    j.w.EndArray();
    j.Key("companyId").String(s.IdEmpresa);
    j.Key("storeId").String(s.IdLocal);
    j.Key("passwordSet").Boolean(s.SenhaDefinida);
    // Gathered while the checks are written, because "reachable" comes after the array. One answer
    // of any status is enough, and an empty list leaves it false.
    bool alcancada = false;
    j.Key("checks").BeginArray();
    for (const TRespostaScanntech& r : s.Respostas) {
        alcancada = alcancada || r.Status != 0;
        j.w.BeginObject();
        j.Key("url").String(r.Url);
        j.Key("status").Integer(r.Status);
        j.TextoOuNulo("error", r.Erro);
        j.w.EndObject();
    }
    j.w.EndArray();
    j.Key("reachable").Boolean(alcancada);
    j.w.EndObject();
}
void Faltas(const TSecaoScanntech& s, TFaltas& faltas) {
    if (!s.Erro.empty()) faltas.push_back("configurações da Scanntech: " + s.Erro);
    // The Lida tests here and below keep settings that could not be read from being reported as
    // empty ones.
    if (s.Lida && !s.Tem) faltas.push_back("configurações da Scanntech (config_scanntech vazia)");
    if (s.Lida && s.Tem && s.UrlBase[0].empty())
        faltas.push_back("endereço da Scanntech (config_scanntech.urlbase vazio)");
    // The last attempt alone decides. With statuses 0 and 200 nothing is missing, although the
    // first address failed; with 0 and 0 one entry is added, its causes joined by "; ". An empty
    // list must be tested first, as back() needs an element.
    if (!s.Respostas.empty() && s.Respostas.back().Status == 0) {
        std::string causas;
        for (const TRespostaScanntech& r : s.Respostas) causas += (causas.empty() ? "" : "; ") + r.Erro;
        faltas.push_back("a Scanntech não respondeu: " + causas);
    }
}

// The store's time zone
std::string NomeFuso(const TFusoLoja& f) {
    return f.Nome.empty() ? std::string("(sem nome)") : f.Nome;
}
// The last branch dereferences Deslocamento, so whatever fills TFusoLoja must set it whenever the
// zone is known and Erro is empty. The unknown zone is tested first and shows the name as it was
// given, in quotes, so that a typing mistake can be seen.
void Texto(const TFusoLoja& f, std::ostream& out) {
    out << "Fuso horário da loja: ";
    if (!f.Conhecido)
        out << '"' << f.Nome << "\" não existe na base de fusos do sistema";
    else if (!f.Erro.empty())
        out << NomeFuso(f) << ": não lido: " << f.Erro;
    else
        out << NomeFuso(f) << (f.DoArquivo ? "" : ", o do computador") << " ("
            << TextoDeslocamento(*f.Deslocamento) << ")";
    out << '\n';
}
void Json(const TFusoLoja& f, TJson& j) {
    j.Key("timeZone").BeginObject();
    j.TextoOuNulo("name", f.Nome);
    j.Key("fromSettings").Boolean(f.DoArquivo);
    j.Key("known").Boolean(f.Conhecido);
    j.Inteiro("utcOffsetMinutes", f.Deslocamento);
    j.TextoOuNulo("error", f.Erro);
    j.w.EndObject();
}
// Adds at most one entry. The range check comes last because its message needs the offset, which
// an unknown or unread zone may not have.
void Faltas(const TFusoLoja& f, TFaltas& faltas) {
    if (!f.Conhecido)
        faltas.push_back("fuso horário da loja: \"" + f.Nome +
                         "\" ([loja] fusohorario) não existe na base de fusos do sistema");
    else if (!f.Erro.empty())
        faltas.push_back("fuso horário da loja: " + f.Erro);
    else if (f.ForaDoBrasil())
        faltas.push_back("fuso horário da loja: " + TextoDeslocamento(*f.Deslocamento) + " (" +
                         (f.Nome.empty() ? std::string("sem nome") : f.Nome) +
                         (f.DoArquivo ? "" : ", o do computador") +
                         ") está fora dos fusos do Brasil (UTC-02:00 a UTC-05:00), e as vendas iriam com a "
                         "hora errada; confira [loja] fusohorario em arquivo.ini");
}

// The promotions query's schedule
void Texto(const TSecaoAgenda& s, std::ostream& out) {
    // With the schedule read, an empty Proxima is a valid answer: no date is set, so the query is
    // due now. A schedule neither read nor failed prints nothing.
    if (!s.Erro.empty())
        out << "Próxima consulta de promoções: não lida: " << s.Erro << '\n';
    else if (s.Lida)
        out << "Próxima consulta de promoções: "
            << (s.Proxima ? FormatDateTimeRegional(*s.Proxima) : std::string("agora (sem data marcada)"))
            << (s.AlemDoIntervalo
                    ? " (além do intervalo de " + Plural(s.Minutos, "minuto", "minutos") +
                          ": marcada por um relógio adiantado, ou o relógio foi atrasado; o monitor "
                          "consulta no próximo minuto e refaz a agenda)"
                    : std::string())
            << '\n';
}
void Json(const TSecaoAgenda& s, TJson& j) {
    // Null has two meanings here, a query due now or a schedule that was not read;
    // nextPromotionsQueryRead tells them apart.
    j.Momento("nextPromotionsQuery", s.Lida ? s.Proxima : std::nullopt);
    j.Key("nextPromotionsQueryRead").Boolean(s.Lida);
    j.Key("nextPromotionsQueryBeyondInterval").Boolean(s.AlemDoIntervalo);
}
// A date beyond the interval is not listed, since the monitor queries at the next minute and
// redoes the schedule without help.
void Faltas(const TSecaoAgenda& s, TFaltas& faltas) {
    if (!s.Erro.empty()) faltas.push_back("agenda da consulta de promoções: " + s.Erro);
}

// What the sweep would send now
void Texto(const TSecaoPendentes& s, std::ostream& out) {
    if (!s.Erro.empty())
        out << "A enviar agora: não calculado: " << s.Erro << '\n';
    else if (s.Lida)
        out << "A enviar agora: " << Plural(s.Vendas, "venda", "vendas") << ", "
            << Plural(s.Cancelamentos, "cancelamento", "cancelamentos") << ", "
            << Plural(s.Fechamentos, "fechamento", "fechamentos") << '\n';
}
void Json(const TSecaoPendentes& s, TJson& j) {
    // Counts that were not read become null, so that a script does not take them for zero: 0 with
    // Lida true is written as 0, 0 with Lida false as null.
    const auto lido = [&s](int n) { return s.Lida ? std::optional<int>(n) : std::nullopt; };
    j.Key("pending").BeginObject();
    j.Inteiro("sales", lido(s.Vendas));
    j.Inteiro("cancellations", lido(s.Cancelamentos));
    j.Inteiro("closings", lido(s.Fechamentos));
    j.TextoOuNulo("error", s.Erro);
    j.w.EndObject();
}
void Faltas(const TSecaoPendentes& s, TFaltas& faltas) {
    if (!s.Erro.empty()) faltas.push_back("seleção do que falta enviar: " + s.Erro);
}

// The indexes the statements rely on
void Texto(const TSecaoIndices& s, std::ostream& out) {
    if (!s.Erro.empty()) {
        out << "Índices de que as consultas do monitor dependem: não conferidos: " << s.Erro << '\n';
    } else if (s.Lida && s.Faltando.empty()) {
        out << "Índices de que as consultas do monitor dependem: todos presentes\n";
    } else if (s.Lida) {
        out << "Índices de que as consultas do monitor dependem: faltam " << s.Faltando.size()
            << " (sem eles cada consulta lê a tabela inteira; o monitor não altera o banco):\n";
        for (const TIndiceLoja& i : s.Faltando)
            out << "  " << i.Tabela << " (" << i.Colunas << "), para " << i.Para << "; sem ele, " << i.SemEle
                << ": " << ComandoCriacao(i) << '\n';
    }
    // Printed whatever the check above gave. For a recommended index SemEle holds the gain of
    // having it, not the cost of lacking it, hence "com ele" before it.
    for (const TIndiceLoja& i : s.Recomendados)
        out << "Índice recomendado: " << i.Tabela << " (" << i.Colunas << ") onde " << i.Condicao << ", para "
            << i.Para << "; com ele, " << i.SemEle << ": " << ComandoCriacao(i) << '\n';
}
void Json(const TSecaoIndices& s, TJson& j) {
    // The caller names the key that SemEle goes under, since the same field is a cost in the
    // missing list and a gain in the recommended one.
    const auto lista = [&j](const char* chave, const std::vector<TIndiceLoja>& indices, const char* efeito) {
        j.Key(chave).BeginArray();
        for (const TIndiceLoja& i : indices) {
            j.w.BeginObject();
            j.Key("table").String(i.Tabela);
            j.Key("columns").String(i.Colunas);
            j.Key("usedFor").String(i.Para);
            j.Key(efeito).String(i.SemEle);
            j.Key("create").String(ComandoCriacao(i));
            j.w.EndObject();
        }
        j.w.EndArray();
    };
    lista("missingIndexes", s.Faltando, "costWithout");
    lista("recommendedIndexes", s.Recomendados, "gainWith");
    j.TextoOuNulo("missingIndexesError", s.Erro);
}
// The monitor works without them, only slower: nothing is missing for it to work.
void Faltas(const TSecaoIndices&, TFaltas&) {}

// The last exchanges
void Texto(const TSecaoTrocas& s, std::ostream& out) {
    if (!s.Erro.empty()) {
        out << "Últimas trocas com a Scanntech (logst): não lidas: " << s.Erro << '\n';
    } else if (s.Lida) {
        out << "Últimas trocas com a Scanntech (logst):" << (s.Trocas.empty() ? " nenhuma" : "") << '\n';
        // Each missing value is shown as "-", so the columns keep their order. An empty answer is
        // left out just like a missing one; only the JSON tells the two apart.
        for (const TTroca& t : s.Trocas)
            out << "  " << (t.DataHora ? FormatDateTimeRegional(*t.DataHora) : std::string("-")) << "  "
                << t.Tipo << "  status " << (t.Codigo ? std::to_string(*t.Codigo) : std::string("-")) << "  "
                << (t.TempoGasto ? std::to_string(*t.TempoGasto) : std::string("-")) << " ms  " << t.Base
                << (t.Resposta && !t.Resposta->empty() ? "  resposta: " + *t.Resposta : std::string())
                << '\n';
    }
}
void Json(const TSecaoTrocas& s, TJson& j) {
    j.Key("exchangeLog").BeginArray();
    for (const TTroca& t : s.Trocas) {
        j.w.BeginObject();
        j.Key("kind").String(t.Tipo);
        j.Inteiro("status", t.Codigo);
        j.Momento("time", t.DataHora);
        j.Inteiro("durationMs", t.TempoGasto);
        j.Key("baseUrl").String(t.Base);
        j.Key("answer");
        // TextoOuNulo would not do here: an answer that came back empty is written as "", and null
        // is kept for an exchange with no answer recorded.
        if (t.Resposta)
            j.w.String(*t.Resposta);
        else
            j.w.Null();
        j.w.EndObject();
    }
    j.w.EndArray();
    // An empty array alone does not prove that there were no exchanges; it does so only when this
    // key is null. The same holds for idleLockingSessions and its error key.
    j.TextoOuNulo("exchangeLogError", s.Erro);
}
void Faltas(const TSecaoTrocas& s, TFaltas& faltas) {
    if (!s.Erro.empty()) faltas.push_back("log de trocas (logst): " + s.Erro);
}

// Sessions idle in a transaction, locking what the monitor writes
void Texto(const TSecaoSessoes& s, std::ostream& out) {
    // Only when there is something to say: the usual store has none.
    if (!s.Erro.empty()) {
        out << "Sessões paradas em transação com travas nas tabelas do monitor: não lidas: " << s.Erro
            << '\n';
    } else if (!s.Paradas.empty()) {
        out << "Sessões paradas em transação com travas nas tabelas do monitor (o que travam fica para "
               "depois):\n";
        for (const TSessaoTravando& sessao : s.Paradas) out << "  " << DescreveSessao(sessao) << '\n';
    }
}
void Json(const TSecaoSessoes& s, TJson& j) {
    j.Key("idleLockingSessions").BeginArray();
    for (const TSessaoTravando& sessao : s.Paradas) {
        j.w.BeginObject();
        j.Key("pid").Integer(sessao.Pid);
        j.Key("program").String(sessao.Programa);
        j.Key("transactionSeconds").Integer(sessao.Segundos);
        j.w.EndObject();
    }
    j.w.EndArray();
    j.TextoOuNulo("idleLockingSessionsError", s.Erro);
}
// The monitor goes on around such a session: nothing is missing.
void Faltas(const TSecaoSessoes&, TFaltas&) {}

// The file log
void Texto(const TSecaoLog& s, std::ostream& out) {
    // Not an either-or: the entries line follows even after this one, because a log that cannot be
    // written may still have entries to show.
    if (!s.Erro.empty())
        out << "Log de falhas (" << s.Caminho << "): não pode ser gravado: " << s.Erro << '\n';
    out << "Log de falhas (" << s.Caminho << "): " << (s.Entradas.empty() ? "nenhuma entrada" : "") << '\n';
    // An entry is a list of lines. The "--" after each one, the last included, marks where a
    // multi-line entry ends.
    for (const auto& entrada : s.Entradas) {
        for (const std::string& linha : entrada) out << "  " << linha << '\n';
        out << "  --\n";
    }
}
void Json(const TSecaoLog& s, TJson& j) {
    j.Key("fileLog").BeginObject();
    j.Key("path").String(s.Caminho);
    j.TextoOuNulo("writeError", s.Erro);
    j.Key("entries").BeginArray();
    // Entries stay nested, one array of lines each: two entries of two lines and one line give
    // [["a","b"],["c"]].
    for (const auto& entrada : s.Entradas) {
        j.w.BeginArray();
        for (const std::string& linha : entrada) j.w.String(linha);
        j.w.EndArray();
    }
    j.w.EndArray();
    j.w.EndObject();
}
void Faltas(const TSecaoLog& s, TFaltas& faltas) {
    if (!s.Erro.empty())
        faltas.push_back("log de falhas (" + s.Caminho + "): não pode ser gravado: " + s.Erro);
}

// Free space in the program's folder
void Texto(const TSecaoEspaco& s, std::ostream& out) {
    // The division drops the fraction: 1572864 bytes are shown as 1 MB, and anything below 1048576
    // as 0 MB. The JSON keeps the exact bytes.
    out << "Espaço livre na pasta do programa (" << s.Pasta
        << "): " << (s.Livre ? std::to_string(*s.Livre / (1024 * 1024)) + " MB" : "não lido: " + s.Erro)
        << '\n';
}
void Json(const TSecaoEspaco& s, TJson& j) {
    j.Key("programFolder").BeginObject();
    j.Key("path").String(s.Pasta);
    j.Inteiro("freeBytes", s.Livre);
    j.TextoOuNulo("error", s.Erro);
    j.w.EndObject();
}
void Faltas(const TSecaoEspaco& s, TFaltas& faltas) {
    // Space that could not be read is not counted as lacking, and exactly Minimo is still enough.
    // The amount is given in KB because a small one would vanish in MB: 700000 bytes give 683 KB
    // but 0 MB.
    if (s.Livre && *s.Livre < s.Minimo)
        faltas.push_back("espaço em disco na pasta do programa: " + std::to_string(*s.Livre / 1024) +
                         " KB livres");
}

// The self-update
void Texto(const TSecaoAtualizacao& s, std::ostream& out) {
    out << "Atualização: "
        << (s.Url.empty() ? std::string("não configurada") : "configurada (" + SemCredenciais(s.Url) + ")")
        << '\n';
}
void Json(const TSecaoAtualizacao& s, TJson& j) {
    j.Key("update").BeginObject();
    j.Key("configured").Boolean(!s.Url.empty());
    // Null for an update that is not configured relies on SemCredenciais giving back an empty text
    // for an empty one.
    j.TextoOuNulo("url", SemCredenciais(s.Url));
    j.w.EndObject();
}
// Working without the self-update is allowed, so an empty address does not change the verdict.
void Faltas(const TSecaoAtualizacao&, TFaltas&) {}

// An entry here is a verdict and not a note: a single one turns "ok" to false, changes the closing
// "Situação" and makes the return code 1. Something merely worth telling belongs in Texto and
// Json.
TFaltas FaltasDe(const TFatosStatus& r) {
    TFaltas faltas;
    ParaCadaSecao(r, [&](const auto& secao) { Faltas(secao, faltas); });
    return faltas;
}

// The list comes from the caller, so the closing lines and the return code cannot disagree. The
// health state is separate from it: three recent exchanges answered 500 give "com falha", yet with
// nothing lacking the report still ends in "pronto para trabalhar".
void EscreveTexto(const TFatosStatus& r, const TFaltas& faltas, std::ostream& out) {
    out << "Relatório do " << QUELVO_NOME_PROGRAMA << " versão " << QUELVO_VERSAO << '\n';
    ParaCadaSecao(r, [&](const auto& secao) { Texto(secao, out); });
    const TSaude saude = SaudeDoStatus(r);
    out << "Envios à Scanntech: " << NomeEstado(saude.Estado) << " (" << saude.Motivo << ")\n"
        << "  " << saude.Linha << '\n';
    if (faltas.empty()) {
        out << "Situação: pronto para trabalhar\n";
    } else {
        out << "Situação: falta o necessário para trabalhar\n";
        for (const std::string& f : faltas) out << "  - " << f << '\n';
    }
}

// The verdict first, then the sections.
void EscreveJson(const TFatosStatus& r, const TFaltas& faltas, std::ostream& out) {
    // The whole object is built in memory and reaches `out` only at the end, so an exception on
    // the way does not leave half a JSON document behind.
    TJson j;
    j.w.BeginObject();
    j.Key("program").String(QUELVO_NOME_PROGRAMA);
    j.Key("version").String(QUELVO_VERSAO);
    j.Key("ok").Boolean(faltas.empty());
    const TSaude saude = SaudeDoStatus(r);
    j.Key("state").String(NomeEstado(saude.Estado));
    j.Key("stateReason").String(saude.Motivo);
    j.Key("stateLine").String(saude.Linha);
    j.Key("missing").BeginArray();
    for (const std::string& f : faltas) j.w.String(f);
    j.w.EndArray();
    // The sections write their keys straight into the root object. Each Json must close what it
    // opens and use key names that no other section uses at this level.
    ParaCadaSecao(r, [&](const auto& secao) { Json(secao, j); });
    j.w.EndObject();
    out << j.w.Text() << '\n';
}

}  // namespace

// The facts are collected once and shared by the list and the report, so both describe the same
// moment.
int RelatorioStatus(const std::string& programPath, bool json, std::ostream& out, TLimitesStatus limites) {
    const TFatosStatus r = ColetaFatosStatus(programPath, limites);
    const TFaltas faltas = FaltasDe(r);
    if (json)
        EscreveJson(r, faltas, out);
    else
        EscreveTexto(r, faltas, out);
    // Pushes the text out before the code is returned, so the report does not wait in the stream's
    // buffer.
    out.flush();
    return faltas.empty() ? 0 : 1;
}

}  // namespace quelvo
