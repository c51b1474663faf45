#include "scanntech/uDMScanntech.h"

#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/Text.h"
#include "platform/db/Connection.h"

namespace quelvo {

namespace {

const char kSqlConfigScanntech[] =
    "select id,\n"
    "       usuario,\n"
    "       senha,\n"
    "       idempresa,\n"
    "       idlocal,\n"
    "       urlbase,\n"
    "       urlbase2,\n"
    "       urlbase3,\n"
    "       urlvendas,\n"
    "       urlfechamento,\n"
    "       urlpromocao,\n"
    "       intervaloentreenvios,\n"
    "       dataenviartudo,\n"
    "       minutosentreconsultapromocao,\n"
    "       dataultimaconsultapromocao,\n"
    "       urlreenviomovimento,\n"
    "       urlreenviofechamento\n"
    "from config_scanntech";

const char kSqlLog[] =
    "select id,\n"
    "       tipo,\n"
    "       datahorasolicitacao,\n"
    "       tempogasto,\n"
    "       baseurl,\n"
    "       resource,\n"
    "       resposta,\n"
    "       codigoresposta,\n"
    "       codvenda,\n"
    "       codcaixafechamento,\n"
    "       datafechamento\n"
    "from logst\n"
    "where id = 0";

const char kSqlPromocao[] =
    "SELECT id,\n"
    "       titulo,\n"
    "       descricao,\n"
    "       tipo,\n"
    "       autor,\n"
    "       datainicio,\n"
    "       datafim,\n"
    "       jsonpromocao,\n"
    "       quantidademaxima,\n"
    "       STATUS\n"
    "FROM promocaoscanntech\n"
    "\n"
    "where id=:id";

constexpr std::size_t kTipoWidth = 30;

// An answer kept in logst: a proxy's error page during an outage would otherwise add its size to
// the table with every post of the backlog.
constexpr std::size_t kRespostaMaxima = 64 * 1024;

// The answer as logst keeps it: whole up to kRespostaMaxima bytes; a longer one is cut there (never
// inside a character) and a last line says how long it was.
std::string RespostaParaLog(std::string resposta) {
    if (resposta.size() <= kRespostaMaxima) return resposta;
    const std::size_t tamanho = resposta.size();
    std::size_t corte = kRespostaMaxima;
    while (corte > 0 && (static_cast<unsigned char>(resposta[corte]) & 0xC0) == 0x80) --corte;
    resposta.resize(corte);
    resposta += "\n... (resposta de " + std::to_string(tamanho) + " bytes; guardados os primeiros " +
                std::to_string(corte) + ")";
    return resposta;
}

// Widths of the promotion's text columns.
constexpr std::size_t kTituloWidth = 255;
constexpr std::size_t kDescricaoWidth = 255;
constexpr std::size_t kTipoPromocaoWidth = 50;
constexpr std::size_t kAutorWidth = 100;
constexpr std::size_t kStatusWidth = 100;

// Text for a suite column: what Windows-1252 can hold, at most `width` characters.
std::string TextoColuna(std::string_view text, std::size_t width) {
    return Utf8Copy(ReduceToWin1252(text), width);
}

std::string ReplaceAllNoCase(const std::string& text, std::string_view placeholder,
                             const std::string& value) {
    const std::string upperText = UpperCaseAscii(text);
    const std::string upperPlaceholder = UpperCaseAscii(placeholder);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = upperText.find(upperPlaceholder, from)) != std::string::npos;
         from = at + placeholder.size()) {
        out.append(text, from, at - from);
        out += value;
    }
    out.append(text, from);
    return out;
}

// Where trying the next base address can help: the address cannot be reached at all.
bool WorthAnotherBase(http::TFailureKind kind) {
    return kind == http::TFailureKind::HostNotResolved || kind == http::TFailureKind::ConnectFailed ||
           kind == http::TFailureKind::TimedOut;
}

}  // namespace

TDMScanntech::TDMScanntech(db::TConnection& connection, const IClock& clock, TScanntechTimeouts timeouts)
    : TDMScanntech(connection, connection, clock, timeouts) {}

TDMScanntech::TDMScanntech(db::TConnection& connection, db::TConnection& principal, const IClock& clock,
                           TScanntechTimeouts timeouts)
    : QConfig_Scanntech(connection),
      RESTRequest1(RESTClient1, RESTResponse1),
      TabLog(connection),
      TabPromocao(connection),
      QDadosVenda(connection),
      QVendas(connection),
      QPagamento(connection),
      QProdutos(connection),
      QMarcaVendaScanntech(connection),
      QMarcaVendaNaoEnviada(connection),
      QFaltaVenda(connection),
      QMovimento(connection),
      QFechamento(connection),
      QVendasForaDoPrograma(connection),
      QAtualizaMovimento(connection),
      QMarcaMovimentoEnviado(connection),
      QMarcaMovimentoEnviadoPorData(connection),
      QMarcaMovimentoScanntech(connection),
      QMarcaMovimentoScanntechData(connection),
      QVendasReenviar(connection),
      QFechamentoReenviar(connection),
      FPrincipal(principal),
      FClock(clock),
      FTimeouts(timeouts) {
    PreparaConsultasEnvio();
    QConfig_Scanntech.SetSQL(kSqlConfigScanntech);
    TabLog.SetSQL(kSqlLog);
    TabPromocao.SetSQL(kSqlPromocao);
    // Named, so opening the query for each of a thousand promotions does not parse its text again.
    TabPromocao.SetUpdatingTable("promocaoscanntech");
    // Not every store declares the table's primary key.
    TabPromocao.SetKeyFields("id");
}

void TDMScanntech::ReabreConfigScanntech() {
    QConfig_Scanntech.Close();
    QConfig_Scanntech.Open();
}

std::string TDMScanntech::Config(const char* column) {
    return QConfig_Scanntech.FieldByName(column).AsString();
}

void TDMScanntech::ReiniciaRequisicao() {
    FFalhas.clear();
    RESTRequest1.ResetToDefaults();
    RESTClient1.ResetToDefaults();
    RESTResponse1.ResetToDefaults();
    RESTClient1.SetConnectTimeout(FTimeouts.Connect);
    RESTClient1.SetReadTimeout(FTimeouts.Read);
    RESTRequest1.SetConnectTimeout(FTimeouts.Connect);
    RESTRequest1.SetReadTimeout(FTimeouts.Read);
    RESTClient1.SetBaseURL(Config("urlbase"));
}

std::string TDMScanntech::MontaURL(const std::string& modelo, const std::string& estado,
                                   const std::string& idCaja) {
    std::string url = ReplaceAllNoCase(modelo, "{idEmpresa}", Config("idempresa"));
    url = ReplaceAllNoCase(url, "{idLocal}", Config("idlocal"));
    url = ReplaceAllNoCase(url, "{estado}", estado);
    return ReplaceAllNoCase(url, "{idCaja}", idCaja);
}

std::string TDMScanntech::MontaAutorizacao() {
    return "Basic " + EncodeBase64(Utf8ToWin1252(Config("usuario") + ":" + Config("senha")));
}

void TDMScanntech::Prepara(const char* modelo, const std::string& estado, const std::string& idCaja,
                           http::TRestMethod method, const std::string* mensagem) {
    ReabreConfigScanntech();
    ReiniciaRequisicao();
    const bool post = method == http::TRestMethod::Post;
    if (post) RESTClient1.SetContentType("application/json");
    RESTRequest1.SetResource(MontaURL(Config(modelo), estado, idCaja));
    RESTRequest1.SetMethod(method);
    RESTRequest1.AddHeader("Authorization", MontaAutorizacao());
    if (post) RESTRequest1.AddBody(mensagem ? *mensagem : std::string(), "application/json");
    RESTRequest1.AddHeader("pdv-version", kVersaoScanntech);
    RESTRequest1.AddHeader("backEnd-version", kVersaoScanntech);
}

void TDMScanntech::PreparaEnvioVenda(const std::string& numeroCaixa, const std::string& mensagem) {
    Prepara("urlvendas", {}, numeroCaixa, http::TRestMethod::Post, &mensagem);
}

void TDMScanntech::PreparaEnvioFechamento(const std::string& numeroCaixa, const std::string& mensagem) {
    Prepara("urlfechamento", {}, numeroCaixa, http::TRestMethod::Post, &mensagem);
}

void TDMScanntech::PreparaConsultaPromocoes(const std::string& estado) {
    Prepara("urlpromocao", estado, {}, http::TRestMethod::Get, nullptr);
}

void TDMScanntech::PreparaReenvioMovimento() {
    Prepara("urlreenviomovimento", {}, {}, http::TRestMethod::Get, nullptr);
}

void TDMScanntech::PreparaReenvioFechamento() {
    Prepara("urlreenviofechamento", {}, {}, http::TRestMethod::Get, nullptr);
}

void TDMScanntech::ExecutaRequisicao(int base) {
    FFalhas.clear();
    Executa(base);
    // What a proxy in front of a failing Scanntech answers counts as no answer: every sale behind
    // would get the same.
    const int status = RESTResponse1.StatusCode();
    if (status == 0 || status == 429 || status >= 500) {
        ++FFalhasScanntechSeguidas;
        FUltimaFalha = status;
    } else {
        FFalhasScanntechSeguidas = 0;
    }
    if (status == 200) {
        FTrocasSem200Seguidas = 0;
    } else {
        ++FTrocasSem200Seguidas;
        ++FTotalTrocasSem200;
    }
    FUltimaTroca = TTrocaScanntech{status, FClock.Now()};
    if (Progresso) Progresso();
}

void TDMScanntech::Executa(int base) {
    static const char* const kBases[] = {"urlbase", "urlbase2", "urlbase3"};
    try {
        for (int n = base < 1 ? 1 : base; n <= 3; ++n) {
            RESTClient1.SetBaseURL(Config(kBases[n - 1]));
            try {
                RESTRequest1.Execute();
                return;
            } catch (const http::ERequestError& e) {
                FFalhas.emplace_back(e.what());
                if (!WorthAnotherBase(e.Kind())) return;
            }
        }
    } catch (const std::exception& e) {
        // The outcome is read from the response and the log row, never from an exception.
        FFalhas.emplace_back(e.what());
    } catch (...) {
        FFalhas.emplace_back("unknown failure");
    }
}

std::string TDMScanntech::FalhaTransporte() const {
    if (FFalhas.empty() || RESTResponse1.StatusCode() != 0) return {};
    std::string text = "[sem resposta] ";
    for (std::size_t i = 0; i < FFalhas.size(); ++i) text += (i ? "; " : "") + FFalhas[i];
    return text;
}

void TDMScanntech::GravaLogScanntech(const std::string& tipo, int codvenda, TDateTime datafechamento,
                                     int codcaixafechamento) {
    TabLog.Close();
    TabLog.Open();
    TabLog.Append();
    auto set = [this](const char* column, const TValue& value) {
        TabLog.FieldByName(column).SetValue(value);
    };
    set("tipo", Utf8Copy(ReduceToWin1252(tipo), kTipoWidth));
    set("datahorasolicitacao", FClock.Now());
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(RESTRequest1.Timing().Total());
    set("tempogasto", static_cast<int32_t>(spent.count()));
    set("baseurl", ReduceToWin1252(RESTClient1.BaseURL()));
    set("resource", ReduceToWin1252(RESTRequest1.Resource()));
    const int status = RESTResponse1.StatusCode();
    if (status == 0) {
        // No body to show: what went wrong on the way is what a person reading the log needs.
        set("resposta", ReduceToWin1252(FalhaTransporte()));
    } else if (status != 200) {
        const nlohmann::ordered_json* json = RESTResponse1.JSONValue();
        set("resposta", RespostaParaLog(ReduceToWin1252(
                            json ? json->dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                 : RESTResponse1.Content())));
    }
    set("codigoresposta", static_cast<int32_t>(status));
    if (codvenda > 0) set("codvenda", static_cast<int32_t>(codvenda));
    if (codcaixafechamento > 0) {
        set("codcaixafechamento", static_cast<int32_t>(codcaixafechamento));
        set("datafechamento", DateOf(datafechamento));
    }
    TabLog.ApplyUpdates();
}

void TDMScanntech::GravaPromocao(const uScannTechPromocao::TResults& promocao, const std::string& estado) {
    TabPromocao.Close();
    TabPromocao.ParamByName("id").SetInteger(promocao.Id);
    TabPromocao.Open();
    if (TabPromocao.IsEmpty()) {
        TabPromocao.Append();
    } else {
        TabPromocao.Edit();
    }
    auto set = [this](const char* column, const TValue& value) {
        TabPromocao.FieldByName(column).SetValue(value);
    };
    set("id", promocao.Id);
    set("titulo", TextoColuna(promocao.Titulo, kTituloWidth));
    set("descricao", TextoColuna(promocao.Descripcion, kDescricaoWidth));
    set("tipo", TextoColuna(promocao.Tipo, kTipoPromocaoWidth));
    set("autor", TextoColuna(promocao.Autor.Descripcion, kAutorWidth));
    set("datainicio", DateOf(promocao.VigenciaDesde));
    set("datafim", DateOf(promocao.VigenciaHasta));
    set("jsonpromocao", promocao.AsJson());
    set("quantidademaxima", promocao.LimitePromocionesPorTicket);
    set("status", TextoColuna(estado, kStatusWidth));
    TabPromocao.ApplyUpdates();
}

bool TDMScanntech::GuardaItem(const char* funcao, const std::string& nome,
                              const std::function<void()>& trabalho) {
    try {
        trabalho();
        return true;
    } catch (const db::EConnectionLost&) {
        throw;
    } catch (const db::EDatabaseError& e) {
        // A database that refuses writes refuses every item's: the pass ends with one entry, and
        // the next tick finds out why before it exchanges anything.
        if (!FalhaItem || e.SqlState() == "25006") throw;
        FalhaItem(funcao, nome, e);
        return false;
    } catch (const std::exception& e) {
        if (!FalhaItem) throw;
        FalhaItem(funcao, nome, e);
        return false;
    }
}

// ------------------------------------------------------------------ promotions

void TDMScanntech::ImportaPromocoes() {
    for (const char* estado : kEstadosPromocao) {
        PreparaConsultaPromocoes(estado);
        ExecutaRequisicao(1);
        GravaLogScanntech("PROMOCAO", 0, TDateTime(), 0);
        // The answer is read from its text one promotion at a time: as one document, an answer of
        // twenty thousand promotions would take eight times the memory of its text. A text that
        // is no JSON has nothing to store.
        uScannTechPromocao::LeResultados(
            RESTResponse1.Content(), [&](const uScannTechPromocao::TResults& promocao) {
                // One promotion the store's database refuses must not keep the others out, nor hold
                // the schedule back so the whole answer is fetched again every minute.
                GuardaItem("ConsultaPromocoes",
                           "Promoção " + std::to_string(promocao.Id) + " (" + std::string(estado) + ")",
                           [&] { GravaPromocao(promocao, estado); });
            });
    }
}

}  // namespace quelvo
