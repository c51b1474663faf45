#include "scanntech/uDMScanntech.h"

#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/Text.h"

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

constexpr std::size_t kTipoWidth = 30;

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
    : QConfig_Scanntech(connection),
      RESTRequest1(RESTClient1, RESTResponse1),
      TabLog(connection),
      FClock(clock),
      FTimeouts(timeouts) {
    QConfig_Scanntech.SetSQL(kSqlConfigScanntech);
    TabLog.SetSQL(kSqlLog);
}

void TDMScanntech::ReabreConfigScanntech() {
    QConfig_Scanntech.Close();
    QConfig_Scanntech.Open();
}

std::string TDMScanntech::Config(const char* column) {
    return QConfig_Scanntech.FieldByName(column).AsString();
}

void TDMScanntech::ReiniciaRequisicao() {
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
    static const char* const kBases[] = {"urlbase", "urlbase2", "urlbase3"};
    try {
        for (int n = base < 1 ? 1 : base; n <= 3; ++n) {
            RESTClient1.SetBaseURL(Config(kBases[n - 1]));
            try {
                RESTRequest1.Execute();
                return;
            } catch (const http::ERequestError& e) {
                if (!WorthAnotherBase(e.Kind())) return;
            }
        }
    } catch (...) {
        // The outcome is read from the response and the log row, never from an exception.
    }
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
    if (status != 200) {
        const nlohmann::ordered_json* json = RESTResponse1.JSONValue();
        set("resposta",
            ReduceToWin1252(json ? json->dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                                 : RESTResponse1.Content()));
    }
    set("codigoresposta", static_cast<int32_t>(status));
    if (codvenda > 0) set("codvenda", static_cast<int32_t>(codvenda));
    if (codcaixafechamento > 0) {
        set("codcaixafechamento", static_cast<int32_t>(codcaixafechamento));
        set("datafechamento", DateOf(datafechamento));
    }
    TabLog.ApplyUpdates();
}

// ------------------------------------------------------------------ owner

TDMScanntechOwner::TDMScanntechOwner(db::TConnection& connection, const IClock& clock,
                                     TScanntechTimeouts timeouts)
    : FConnection(connection), FClock(clock), FTimeouts(timeouts) {}

TDMScanntechOwner::~TDMScanntechOwner() = default;

void TDMScanntechOwner::CriaDMScanntech() {
    try {
        if (!FModule) FModule = std::make_unique<TDMScanntech>(FConnection, FClock, FTimeouts);
        FModule->ReabreConfigScanntech();
    } catch (...) {
        // Whoever uses the module next fails and reports there.
    }
}

TDMScanntech& TDMScanntechOwner::DMScanntech() {
    if (!FModule) throw Exception("The Scanntech data module has not been created");
    return *FModule;
}

}  // namespace quelvo
