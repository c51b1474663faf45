#pragma once
// A REST client in three parts, as the suite's programs use one: the client (base address, content
// type, time-outs, the kept-alive connection), the request (method, resource, ordered parameters,
// timing of its last execution) and the response (status, content, content as JSON).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Exception.h"

namespace quelvo::http {

// Why a request got no answer. Callers decide on these whether another address is worth trying.
enum class TFailureKind {
    HostNotResolved,
    ConnectFailed,  // the server refused or could not be reached
    TimedOut,       // while connecting, or no data arrived for the read time-out
    Tls,
    Other,
};

// A request that got no HTTP answer. An HTTP error status is an answer, never this exception.
// The message says what failed, where and how, in a form that stays the same from one attempt to
// the next: "connect failed: 127.0.0.1:9: Connection refused", "host not resolved: name:443",
// "timed out: 10.0.0.5:80: no data for 5 s".
class ERequestError : public Exception {
public:
    ERequestError(TFailureKind kind, int code, const std::string& message)
        : Exception(message), FKind(kind), FCode(code) {}
    TFailureKind Kind() const { return FKind; }
    // The transport library's own error number, for the message and for diagnosis.
    int Code() const { return FCode; }

private:
    TFailureKind FKind;
    int FCode;
};

enum class TRestMethod { Get, Post };

enum class TRestParamKind { Header, Body };

struct TRestParam {
    TRestParamKind Kind = TRestParamKind::Header;
    std::string Name;
    std::string Value;
    std::string ContentType;  // body only
};

// Phases of one execution, measured from its start; a phase that did not take place is zero.
struct TExecutionTiming {
    std::chrono::steady_clock::duration Preparation{};
    std::chrono::steady_clock::duration Exchange{};
    std::chrono::steady_clock::duration Processing{};

    std::chrono::steady_clock::duration Total() const { return Preparation + Exchange + Processing; }
};

class TRestClient {
public:
    TRestClient();
    ~TRestClient();
    TRestClient(const TRestClient&) = delete;
    TRestClient& operator=(const TRestClient&) = delete;

    const std::string& BaseURL() const { return FBaseURL; }
    void SetBaseURL(std::string url) { FBaseURL = std::move(url); }
    // The content type of a body whose parameter names none.
    const std::string& ContentType() const { return FContentType; }
    void SetContentType(std::string type) { FContentType = std::move(type); }

    std::chrono::milliseconds ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(std::chrono::milliseconds t) { FConnectTimeout = t; }
    // Longest wait without any data arriving; counted in whole seconds, rounded up.
    std::chrono::milliseconds ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(std::chrono::milliseconds t) { FReadTimeout = t; }

    // Clears the base address and content type and restores the default time-outs (30 s); the
    // connection that is kept alive stays open.
    void ResetToDefaults();

private:
    friend class TRestRequest;
    struct TSession;
    std::unique_ptr<TSession> FSession;  // one transfer handle for every exchange
    std::string FBaseURL;
    std::string FContentType;
    std::chrono::milliseconds FConnectTimeout;
    std::chrono::milliseconds FReadTimeout;
};

class TRestResponse {
public:
    TRestResponse();
    ~TRestResponse();
    TRestResponse(const TRestResponse&) = delete;
    TRestResponse& operator=(const TRestResponse&) = delete;

    // 0 when no answer was received.
    int StatusCode() const { return FStatusCode; }
    // The body as text (UTF-8; a Latin-1 or Windows-1252 answer is converted).
    const std::string& Content() const { return FContent; }
    const std::string& ContentType() const { return FContentType; }
    // The content read as JSON, whatever the content type; nullptr when it is empty or not JSON.
    // Read on the first call: a caller that reads the content its own way never pays for a
    // document several times the size of the text.
    const nlohmann::ordered_json* JSONValue() const;

    void ResetToDefaults();

private:
    friend class TRestRequest;
    int FStatusCode = 0;
    std::string FContent;
    std::string FContentType;
    mutable std::unique_ptr<nlohmann::ordered_json> FJSON;
    mutable bool FJSONLido = false;
};

class TRestRequest {
public:
    TRestRequest(TRestClient& client, TRestResponse& response);
    ~TRestRequest();
    TRestRequest(const TRestRequest&) = delete;
    TRestRequest& operator=(const TRestRequest&) = delete;

    TRestClient& Client() const { return *FClient; }
    TRestResponse& Response() const { return *FResponse; }

    TRestMethod Method() const { return FMethod; }
    void SetMethod(TRestMethod method) { FMethod = method; }
    // The path after the base address, sent exactly as given (nothing is URL-encoded).
    const std::string& Resource() const { return FResource; }
    void SetResource(std::string resource) { FResource = std::move(resource); }

    // Parameters go out in the order they were added.
    const std::vector<TRestParam>& Params() const { return FParams; }
    void AddHeader(std::string name, std::string value);
    // The body of a POST, under the parameter name "body"; ignored for GET.
    void AddBody(std::string text, std::string contentType);
    void ClearParams() { FParams.clear(); }

    // Zero: the client's time-out applies.
    std::chrono::milliseconds ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(std::chrono::milliseconds t) { FConnectTimeout = t; }
    std::chrono::milliseconds ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(std::chrono::milliseconds t) { FReadTimeout = t; }
    // The longest the whole exchange may take, however steadily the answer trickles in; zero (the
    // default): no such limit.
    std::chrono::milliseconds TotalTimeout() const { return FTotalTimeout; }
    void SetTotalTimeout(std::chrono::milliseconds t) { FTotalTimeout = t; }

    // The base address followed by the resource, with one slash added when neither has one.
    std::string FullURL() const;

    // Sends the request and waits for the answer; the response is reset first and filled only
    // when an answer arrives. Raises ERequestError when there is none.
    void Execute();
    const TExecutionTiming& Timing() const { return FTiming; }

    // GET, no resource, no parameters, default time-outs, no timing.
    void ResetToDefaults();

private:
    TRestClient* FClient;
    TRestResponse* FResponse;
    TRestMethod FMethod = TRestMethod::Get;
    std::string FResource;
    std::vector<TRestParam> FParams;
    std::chrono::milliseconds FConnectTimeout{0};
    std::chrono::milliseconds FReadTimeout{0};
    std::chrono::milliseconds FTotalTimeout{0};
    TExecutionTiming FTiming;
};

}  // namespace quelvo::http
