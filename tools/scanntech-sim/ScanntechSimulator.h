#pragma once
// A stand-in for the Scanntech web API on loopback: a real HTTP server whose answers tests and the
// demo set, and which records every request it receives and counts its TCP connections.
//
// Built-in routes (after the rules, which are tried first, newest first):
//   GET  …promociones…                 the promotions of the state in the query parameter
//                                      "estado" (else the last path segment); unknown states
//                                      answer {"results":[],"total":0}
//   GET  …/solicitudes/movimientos     the movements re-send list, [] until set
//   GET  …/solicitudes/cierresDiarios  the closings re-send list, [] until set
//   POST …/cierresDiarios              a daily closing, 200 {} until set
//   POST …/movimientos                 a sale, 200 {} until set
//   GET  …/getversao?projeto=NAME      the update server's version record of NAME (404 when none
//                                      is set), only with the Basic credentials set; otherwise 401
//   GET/HEAD of a package's path       the package set for it (SetPackage): whole, slowly, cut
//                                      short, or shorter than HEAD announced
//   anything else                      404 "Not Found"
// Paths are compared without regard to letter case.
//
// A posted sale or closing must be a JSON object holding every member of Scanntech's format with
// a value of its kind (numbers, whole numbers, true/false, text or null, ISO 8601 date-times or
// ""/null, the "pagos" and "detalles" arrays with their own members; other members are ignored).
// One that is not gets 400 and {"status":400,"error":"invalid sale","details":[…]} naming every
// problem, before the answer set for sales or closings. Rules come first and are not checked, so
// a test can still force any answer to any body; to answer the next N sales with X:
//   sim.AddRule({"POST", ".*/movimientos", X, N});

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo::sim {

struct TAnswer {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    std::chrono::milliseconds Delay{0};  // waited before answering (or before closing)
    bool CloseWithoutAnswer = false;     // the connection is closed and nothing is sent
    std::string Raw{};                   // when set: these bytes instead of an HTTP answer, then closed
};

// An answer that closes the connection instead, after the delay.
inline TAnswer CloseWithoutAnswer(std::chrono::milliseconds delay = {}) {
    TAnswer a;
    a.Delay = delay;
    a.CloseWithoutAnswer = true;
    return a;
}
// Bytes that are no HTTP answer, sent instead of one before the connection closes.
inline TAnswer Garbage(std::string bytes = std::string("\x16\x03\x01garbage, no HTTP\r\n\r\n", 24)) {
    TAnswer a;
    a.Raw = std::move(bytes);
    return a;
}
// The answer given after the delay.
inline TAnswer Delayed(std::chrono::milliseconds delay, TAnswer answer = {200, "{}"}) {
    answer.Delay = delay;
    return answer;
}

struct TRule {
    std::string Method = "*";        // "GET", "POST", … or "*" for any
    std::string PathPattern = ".*";  // ECMAScript expression matched against the whole path
    TAnswer Answer;
    int Uses = 0;  // 0: every time; otherwise the rule retires after that many requests
};

struct TRecordedRequest {
    std::string Method;
    std::string Path;                                          // without the query, decoded
    std::string Target;                                        // as it appeared in the request line
    std::vector<std::pair<std::string, std::string>> Headers;  // as received, in order
    std::string Body;
    std::size_t Connection = 0;  // which TCP connection (1 = the first accepted)

    // The first value of the header (name without regard to case); "" when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// A file the update server hands out.
struct TPackage {
    std::string Bytes;
    int Status = 200;
    std::string ContentType = "application/zip";
    // A slow body: the bytes go out in blocks of BlockSize, each after this pause.
    std::chrono::milliseconds BlockDelay{0};
    std::size_t BlockSize = 16384;
    // A body cut short: the full length is announced, then the connection closes after this many
    // bytes.
    std::optional<std::size_t> CutAfter;
    // A body shorter than announced: HEAD announces every byte, GET answers only this many as a
    // complete body of its own length.
    std::optional<std::size_t> GetOnly;
};

struct TSimulatorOptions {
    int Port = 0;  // 0: any free port
    std::size_t Threads = 8;
    std::chrono::seconds KeepAliveTimeout{60};
    std::chrono::seconds ReadTimeout{5};
    // Whether posted sales and closings are checked (above); off for tests of the transport alone,
    // whose bodies need not be messages.
    bool CheckMessages = true;
};

class TScanntechSimulator {
public:
    // Listens on 127.0.0.1 at once; raises when the port cannot be bound.
    explicit TScanntechSimulator(TSimulatorOptions options = {});
    ~TScanntechSimulator();
    TScanntechSimulator(const TScanntechSimulator&) = delete;
    TScanntechSimulator& operator=(const TScanntechSimulator&) = delete;

    int Port() const;
    // "http://127.0.0.1:<port>", ready to be a base address.
    std::string BaseURL() const;

    void AddRule(TRule rule);
    void ClearRules();
    void SetPromotions(const std::string& state, TAnswer answer);
    void SetResendMovements(TAnswer answer);
    void SetResendClosings(TAnswer answer);
    void SetSaleAnswer(TAnswer answer);
    void SetClosingAnswer(TAnswer answer);
    // The update server: the Basic credentials getversao wants (user "torvane" and an empty
    // password until set), the version record answered for a project, and packages by path.
    void SetUpdateCredentials(std::string user, std::string password);
    void SetVersion(const std::string& project, TAnswer answer);
    void SetPackage(const std::string& path, TPackage package);

    // Rules and answers from JSON text (the command's rules file; README, "Scanntech simulator").
    // Raises std::runtime_error on text that does not fit that form.
    void Configure(const std::string& jsonText);

    std::vector<TRecordedRequest> Requests() const;
    void ClearRequests();
    // Waits until `done` holds for the requests recorded (checked at once and after every new
    // request), at most `limit`; false when the time ran out.
    bool WaitForRequests(const std::function<bool(const std::vector<TRecordedRequest>&)>& done,
                         std::chrono::milliseconds limit) const;
    // TCP connections accepted since the start.
    std::size_t ConnectionCount() const;
    // Appends every request from now on to the file, one JSON object per line.
    void SetRecordFile(const std::string& path);

    // Ends waits of delayed answers and closes every connection; the destructor calls it.
    void Stop();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// One recorded request as a JSON object (the record file's line).
std::string RecordToJson(const TRecordedRequest& request);

}  // namespace quelvo::sim
