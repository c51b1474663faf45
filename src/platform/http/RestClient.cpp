#include "platform/http/RestClient.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>

#include "platform/Text.h"

namespace quelvo::http {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kDefaultTimeout{30000};

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the body of one answer goes.
struct TCorpo {
    std::string* Conteudo;
    CURL* Easy;
    bool Reservado = false;
};

// Room for more than this is not taken on the word of a Content-Length alone.
constexpr curl_off_t kReservaMaxima = curl_off_t{256} << 20;

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* sink) {
    TCorpo& corpo = *static_cast<TCorpo*>(sink);
    if (!corpo.Reservado) {
        corpo.Reservado = true;
        // Room for the whole announced body at once: grown by doubling, a body of many megabytes
        // would leave behind, held by the heap, the smaller copies it outgrew.
        curl_off_t length = -1;
        if (curl_easy_getinfo(corpo.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0 && length <= kReservaMaxima) {
            try {
                corpo.Conteudo->reserve(static_cast<std::size_t>(length));
            } catch (const std::bad_alloc&) {
                // grown as it comes
            }
        }
    }
    corpo.Conteudo->append(data, size * count);
    return size * count;
}

// Silence on a connection that has carried bytes, measured from the last byte either way.
// libcurl's low-speed check averages the speed over several seconds, so the body of a POST just
// sent keeps it from firing for up to five seconds after the server falls silent.
struct TSilencio {
    Clock::time_point Ultimo;
    curl_off_t Recebidos = 0, Enviados = 0;
    Clock::duration Limite{};
    bool Excedido = false;
};

int VigiaSilencio(void* dados, curl_off_t, curl_off_t recebidos, curl_off_t, curl_off_t enviados) {
    TSilencio& s = *static_cast<TSilencio*>(dados);
    const Clock::time_point agora = Clock::now();
    if (recebidos != s.Recebidos || enviados != s.Enviados) {
        s.Recebidos = recebidos;
        s.Enviados = enviados;
        s.Ultimo = agora;
        return 0;
    }
    // Before the first byte the connect time-out and the low-speed check are in charge.
    if ((recebidos > 0 || enviados > 0) && agora - s.Ultimo >= s.Limite) {
        s.Excedido = true;
        return 1;
    }
    return 0;
}

TFailureKind Classify(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TFailureKind::HostNotResolved;
        case CURLE_COULDNT_CONNECT:
            return TFailureKind::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return TFailureKind::TimedOut;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return TFailureKind::Tls;
        default:
            return TFailureKind::Other;
    }
}

// Without a scheme the transfer library would guess one and look the first word up as a host.
bool HasHttpScheme(const std::string& url) {
    const std::string head = LowerCaseAscii(url.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

bool IsLatin1Charset(const std::string& contentType) {
    const std::string type = LowerCaseAscii(contentType);
    const std::size_t at = type.find("charset=");
    if (at == std::string::npos) return false;
    std::string charset = Trim(type.substr(at + 8));
    charset = charset.substr(0, charset.find(';'));
    if (charset.size() >= 2 && charset.front() == '"') charset = charset.substr(1, charset.size() - 2);
    charset = Trim(charset);
    return charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" || charset == "cp1252";
}

long WholeSecondsUp(std::chrono::milliseconds t) {
    const long long ms = t.count();
    return ms <= 0 ? 1 : static_cast<long>((ms + 999) / 1000);
}

const char* KindText(TFailureKind kind) {
    switch (kind) {
        case TFailureKind::HostNotResolved:
            return "host not resolved";
        case TFailureKind::ConnectFailed:
            return "connect failed";
        case TFailureKind::TimedOut:
            return "timed out";
        case TFailureKind::Tls:
            return "TLS failure";
        case TFailureKind::Other:
            break;
    }
    return "request failed";
}

// "host:port" of an http or https address, the port taken from the scheme when none is written.
std::string HostAndPort(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    const bool https = LowerCaseAscii(url.substr(0, schemeEnd)) == "https";
    std::string authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // An IPv6 address carries colons of its own inside its brackets.
    const std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') : 0;
    if (authority.find(':', hostEnd == std::string::npos ? 0 : hostEnd) != std::string::npos)
        return authority;
    return authority + (https ? ":443" : ":80");
}

// The failure of one transfer in words that do not change between attempts: the transfer
// library's own text carries elapsed times, which would make equal failures look different.
// `totalTimeout` is non-zero when the exchange ran out of its whole time.
std::string DescribeFailure(CURLcode rc, CURL* easy, const char* errorBuffer, const std::string& url,
                            std::chrono::milliseconds connectTimeout, std::chrono::milliseconds readTimeout,
                            std::chrono::milliseconds totalTimeout = {}) {
    const TFailureKind kind = Classify(rc);
    std::string detail;
    switch (kind) {
        case TFailureKind::HostNotResolved:
            break;
        case TFailureKind::ConnectFailed: {
            long osError = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
            detail = osError ? std::strerror(static_cast<int>(osError)) : curl_easy_strerror(rc);
            break;
        }
        case TFailureKind::TimedOut: {
            // Nothing of the request went out: the connection was never made.
            long sent = 0;
            curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
            if (totalTimeout.count() > 0)
                detail = "no complete answer within " + std::to_string(totalTimeout.count()) + " ms";
            else if (sent == 0)
                detail = "no connection within " + std::to_string(connectTimeout.count()) + " ms";
            else
                detail = "no data for " + std::to_string(WholeSecondsUp(readTimeout)) + " s";
            break;
        }
        case TFailureKind::Tls:
        case TFailureKind::Other:
            detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
            break;
    }
    std::string text = std::string(KindText(kind)) + ": " + HostAndPort(url);
    if (!detail.empty()) text += ": " + detail;
    return text;
}

}  // namespace

// ---------------------------------------------------------------- client

struct TRestClient::TSession {
    CURL* Easy = nullptr;
    curl_slist* Headers = nullptr;
    char Error[CURL_ERROR_SIZE] = {};

    TSession() {
        GlobalInit();
        Easy = curl_easy_init();
        if (!Easy) throw Exception("The HTTP client could not be created");
        // Time-outs must not rely on signals: the program has other threads.
        curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(Easy, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(Easy, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &AppendBody);
        curl_easy_setopt(Easy, CURLOPT_ERRORBUFFER, Error);
        curl_easy_setopt(Easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    }
    ~TSession() {
        curl_slist_free_all(Headers);
        curl_easy_cleanup(Easy);
    }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    void AddHeader(const std::string& line) {
        curl_slist* next = curl_slist_append(Headers, line.c_str());
        if (!next) throw Exception("Out of memory building the request headers");
        Headers = next;
    }
};

TRestClient::TRestClient()
    : FSession(std::make_unique<TSession>()),
      FConnectTimeout(kDefaultTimeout),
      FReadTimeout(kDefaultTimeout) {}

TRestClient::~TRestClient() = default;

void TRestClient::ResetToDefaults() {
    FBaseURL.clear();
    FContentType.clear();
    FConnectTimeout = kDefaultTimeout;
    FReadTimeout = kDefaultTimeout;
}

// -------------------------------------------------------------- response

TRestResponse::TRestResponse() = default;
TRestResponse::~TRestResponse() = default;

void TRestResponse::ResetToDefaults() {
    FStatusCode = 0;
    FContent.clear();
    FContentType.clear();
    FJSON.reset();
    FJSONLido = false;
}

const nlohmann::ordered_json* TRestResponse::JSONValue() const {
    if (!FJSONLido) {
        FJSONLido = true;
        if (!FContent.empty()) {
            nlohmann::ordered_json json = nlohmann::ordered_json::parse(FContent, nullptr, false);
            if (!json.is_discarded()) FJSON = std::make_unique<nlohmann::ordered_json>(std::move(json));
        }
    }
    return FJSON.get();
}

// --------------------------------------------------------------- request

TRestRequest::TRestRequest(TRestClient& client, TRestResponse& response)
    : FClient(&client), FResponse(&response) {}

TRestRequest::~TRestRequest() = default;

void TRestRequest::AddHeader(std::string name, std::string value) {
    FParams.push_back({TRestParamKind::Header, std::move(name), std::move(value), {}});
}

void TRestRequest::AddBody(std::string text, std::string contentType) {
    FParams.push_back({TRestParamKind::Body, "body", std::move(text), std::move(contentType)});
}

void TRestRequest::ResetToDefaults() {
    FMethod = TRestMethod::Get;
    FResource.clear();
    FParams.clear();
    FConnectTimeout = std::chrono::milliseconds{0};
    FReadTimeout = std::chrono::milliseconds{0};
    FTotalTimeout = std::chrono::milliseconds{0};
    FTiming = {};
}

std::string TRestRequest::FullURL() const {
    const std::string& base = FClient->BaseURL();
    if (FResource.empty()) return base;
    if (!base.empty() && base.back() != '/' && FResource.front() != '/') return base + '/' + FResource;
    return base + FResource;
}

void TRestRequest::Execute() {
    const Clock::time_point start = Clock::now();
    FTiming = {};
    FResponse->ResetToDefaults();
    TRestClient::TSession& session = *FClient->FSession;
    CURL* easy = session.Easy;

    const std::string url = FullURL();
    if (!HasHttpScheme(url)) {
        FTiming.Preparation = Clock::now() - start;
        throw ERequestError(TFailureKind::Other, CURLE_URL_MALFORMAT,
                            "invalid address: '" + url + "' (no http:// or https://)");
    }

    const bool post = FMethod == TRestMethod::Post;
    curl_slist_free_all(session.Headers);
    session.Headers = nullptr;
    const TRestParam* body = nullptr;
    for (const TRestParam& p : FParams) {
        if (p.Kind == TRestParamKind::Header) {
            // "Name:" alone would remove the header; "Name;" sends it empty.
            session.AddHeader(p.Value.empty() ? p.Name + ";" : p.Name + ": " + p.Value);
        } else if (post && !body) {
            body = &p;
            const std::string& type = p.ContentType.empty() ? FClient->ContentType() : p.ContentType;
            if (!type.empty()) session.AddHeader("Content-Type: " + type);
        }
    }
    if (post) {
        // No waiting for "100 Continue" before a larger body.
        session.AddHeader("Expect:");
        static const char kEmpty[] = "";
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(body ? body->Value.size() : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body->Value.c_str() : kEmpty);
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, session.Headers);

    const auto connect = FConnectTimeout.count() > 0 ? FConnectTimeout : FClient->ConnectTimeout();
    const auto read = FReadTimeout.count() > 0 ? FReadTimeout : FClient->ReadTimeout();
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
    // No data for this long ends the exchange, however long the whole of it takes.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, WholeSecondsUp(read));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(FTotalTimeout.count()));

    TSilencio silencio;
    silencio.Limite = std::chrono::milliseconds(WholeSecondsUp(read) * 1000);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &VigiaSilencio);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &silencio);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    std::string& content = FResponse->FContent;
    TCorpo corpo{&content, easy};
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &corpo);
    session.Error[0] = '\0';

    const Clock::time_point sent = Clock::now();
    FTiming.Preparation = sent - start;
    silencio.Ultimo = sent;
    CURLcode rc = curl_easy_perform(easy);
    const Clock::time_point answered = Clock::now();
    if (rc == CURLE_ABORTED_BY_CALLBACK && silencio.Excedido) rc = CURLE_OPERATION_TIMEDOUT;
    if (rc != CURLE_OK) {
        content.clear();
        // The transfer library's clock may call the whole time up a millisecond or two before ours.
        const bool semTempo =
            FTotalTimeout.count() > 0 && answered - sent >= FTotalTimeout - std::chrono::milliseconds(50);
        throw ERequestError(Classify(rc), rc,
                            DescribeFailure(rc, easy, session.Error, url, connect, read,
                                            semTempo ? FTotalTimeout : std::chrono::milliseconds{}));
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type);
    FResponse->FStatusCode = static_cast<int>(status);
    FResponse->FContentType = type ? type : "";
    if (IsLatin1Charset(FResponse->FContentType)) content = Win1252ToUtf8(content);
    FTiming.Exchange = answered - sent;
    FTiming.Processing = Clock::now() - answered;
}

}  // namespace quelvo::http
