#include "ScanntechSimulator.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>

namespace quelvo::sim {

namespace {

using Clock = std::chrono::steady_clock;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && Lower(text.substr(text.size() - tail.size())) == Lower(tail);
}

// One accepted connection. The server library parses requests from it; it keeps the bytes of the
// current request so their headers can be recorded in the order they arrived (the library keeps
// them sorted by name), and it can drop the connection instead of answering.
class TConnection final : public httplib::Stream {
public:
    TConnection(int fd, std::size_t ordinal, std::chrono::seconds readTimeout)
        : FFd(fd), FOrdinal(ordinal), FReadTimeoutMs(static_cast<int>(readTimeout.count() * 1000)) {}

    std::size_t Ordinal() const { return FOrdinal; }
    const std::string& Consumed() const { return FConsumed; }
    void StartRequest() { FConsumed.clear(); }
    void Drop() { FDrop = true; }
    // Bytes straight onto the socket, past the server library.
    void SendRaw(const std::string& bytes) {
        write(bytes.data(), bytes.size());
        FDrop = true;
    }
    bool Dropped() const { return FDrop; }

    // Waits for the next request on a kept-alive connection; false when the client closed it,
    // the keep-alive time passed or the server is stopping.
    bool WaitForRequest(std::chrono::seconds keepAlive, const std::atomic<socket_t>& listener) {
        if (FBufferAt < FBuffer.size()) return true;
        const Clock::time_point until = Clock::now() + keepAlive;
        while (listener != INVALID_SOCKET) {
            pollfd p{FFd, POLLIN, 0};
            const int n = ::poll(&p, 1, 50);
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
            if (Clock::now() >= until) return false;
        }
        return false;
    }

    bool is_readable() const override {
        if (FBufferAt < FBuffer.size()) return true;
        pollfd p{FFd, POLLIN, 0};
        return ::poll(&p, 1, FReadTimeoutMs) > 0;
    }
    bool is_writable() const override {
        pollfd p{FFd, POLLOUT, 0};
        return ::poll(&p, 1, FReadTimeoutMs) > 0;
    }

    ssize_t read(char* ptr, size_t size) override {
        if (FBufferAt >= FBuffer.size()) {
            if (!is_readable()) return -1;
            FBuffer.resize(16384);
            ssize_t n;
            do {
                n = ::recv(FFd, FBuffer.data(), FBuffer.size(), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                FBuffer.clear();
                FBufferAt = 0;
                return n;
            }
            FBuffer.resize(static_cast<std::size_t>(n));
            FBufferAt = 0;
        }
        const std::size_t count = std::min(size, FBuffer.size() - FBufferAt);
        std::memcpy(ptr, FBuffer.data() + FBufferAt, count);
        FConsumed.append(ptr, count);
        FBufferAt += count;
        return static_cast<ssize_t>(count);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (FDrop) {
            ::shutdown(FFd, SHUT_RDWR);
            return -1;
        }
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(FFd, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    socket_t socket() const override { return FFd; }

private:
    void Address(bool local, std::string& ip, int& port) const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        auto* a = reinterpret_cast<sockaddr*>(&addr);
        if ((local ? ::getsockname(FFd, a, &len) : ::getpeername(FFd, a, &len)) != 0 ||
            addr.ss_family != AF_INET) {
            ip.clear();
            port = -1;
            return;
        }
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    int FFd;
    std::size_t FOrdinal;
    int FReadTimeoutMs;
    std::string FBuffer;
    std::size_t FBufferAt = 0;
    std::string FConsumed;
    bool FDrop = false;
};

thread_local TConnection* CurrentConnection = nullptr;

// The server library's connection loop stops after five requests and cannot count connections;
// this one keeps a connection for as long as the client wants it and counts every accept.
class TServer final : public httplib::Server {
public:
    std::atomic<std::size_t> Connections{0};
    std::chrono::seconds KeepAlive{60};
    std::chrono::seconds ReadTimeout{5};

private:
    bool process_and_close_socket(socket_t sock) override {
        const std::size_t ordinal = ++Connections;
        int on = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        bool ok = false;
        {
            TConnection connection(sock, ordinal, ReadTimeout);
            CurrentConnection = &connection;
            while (connection.WaitForRequest(KeepAlive, svr_sock_)) {
                connection.StartRequest();
                bool closed = false;
                ok = process_request(connection, false, closed, nullptr);
                if (!ok || closed || connection.Dropped()) break;
            }
            CurrentConnection = nullptr;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
};

std::vector<std::pair<std::string, std::string>> HeadersInOrder(const std::string& raw) {
    std::vector<std::pair<std::string, std::string>> headers;
    const std::size_t end = raw.find("\r\n\r\n");
    std::size_t at = raw.find("\r\n");
    while (at != std::string::npos && at < end) {
        const std::size_t from = at + 2;
        const std::size_t next = raw.find("\r\n", from);
        const std::string line = raw.substr(from, next - from);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t value = colon + 1;
            while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
            std::size_t stop = line.size();
            while (stop > value && (line[stop - 1] == ' ' || line[stop - 1] == '\t')) --stop;
            headers.emplace_back(line.substr(0, colon), line.substr(value, stop - value));
        }
        at = next;
    }
    return headers;
}

TAnswer AnswerFromJson(const nlohmann::ordered_json& j) {
    if (!j.is_object()) throw std::runtime_error("an answer must be a JSON object");
    TAnswer a;
    for (const auto& [key, value] : j.items()) {
        if (key == "status") {
            a.Status = value.get<int>();
        } else if (key == "body") {
            a.Body = value.is_string() ? value.get<std::string>() : value.dump();
        } else if (key == "contentType") {
            a.ContentType = value.get<std::string>();
        } else if (key == "delayMs") {
            a.Delay = std::chrono::milliseconds(value.get<long long>());
        } else if (key == "close") {
            a.CloseWithoutAnswer = value.get<bool>();
        } else if (key == "raw") {
            a.Raw = value.get<std::string>();
        } else if (key != "method" && key != "path" && key != "uses") {
            throw std::runtime_error("unknown key \"" + key + "\" in an answer");
        }
    }
    return a;
}

// The members Scanntech's sales and closings carry, and the kind of value each holds.
enum class TKind { Number, Integer, Boolean, Text, DateTime, Payments, Items };
struct TMember {
    const char* Name;
    TKind Kind;
};
constexpr TMember kSale[] = {
    {"total", TKind::Number},          {"codigoMoneda", TKind::Text},
    {"cotizacion", TKind::Number},     {"fecha", TKind::DateTime},
    {"documentoCliente", TKind::Text}, {"descuentoTotal", TKind::Number},
    {"recargoTotal", TKind::Number},   {"cancelacion", TKind::Boolean},
    {"numero", TKind::Text},           {"codigoCanalVenta", TKind::Integer},
    {"pagos", TKind::Payments},        {"detalles", TKind::Items},
};
constexpr TMember kPayment[] = {
    {"codigoTipoPago", TKind::Integer},
    {"codigoMoneda", TKind::Text},
    {"importe", TKind::Number},
    {"cotizacion", TKind::Number},
    {"documentoCliente", TKind::Text},
    {"bin", TKind::Text},
    {"ultimosDigitosTarjeta", TKind::Text},
    {"numeroAutorizacion", TKind::Text},
    {"codigoTarjeta", TKind::Text},
};
constexpr TMember kItem[] = {
    {"codigoArticulo", TKind::Text}, {"codigoBarras", TKind::Text},      {"descripcionArticulo", TKind::Text},
    {"cantidad", TKind::Number},     {"importeUnitario", TKind::Number}, {"importe", TKind::Number},
    {"descuento", TKind::Number},    {"recargo", TKind::Number},
};
constexpr TMember kClosing[] = {
    {"cantidadCancelaciones", TKind::Integer}, {"cantidadMovimientos", TKind::Integer},
    {"fechaVentas", TKind::DateTime},          {"montoCancelaciones", TKind::Number},
    {"montoVentaLiquida", TKind::Number},
};

// ISO 8601 date and time with "Z" or an offset; empty text or null stand for no date.
bool IsDateTime(const nlohmann::json& v) {
    static const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,3})?(Z|[+-]\d{2}:?\d{2}))");
    return v.is_null() || (v.is_string() && (v.get_ref<const std::string&>().empty() ||
                                             std::regex_match(v.get_ref<const std::string&>(), form)));
}

template <std::size_t N>
void CheckObject(const nlohmann::json& object, const TMember (&members)[N], const std::string& where,
                 std::vector<std::string>& problems);

void CheckList(const nlohmann::json& v, const std::string& where, const auto& members,
               std::vector<std::string>& problems) {
    if (!v.is_array()) {
        problems.push_back("\"" + where + "\" is not an array");
        return;
    }
    for (std::size_t i = 0; i < v.size(); ++i)
        CheckObject(v[i], members, where + "[" + std::to_string(i) + "]", problems);
}

template <std::size_t N>
void CheckObject(const nlohmann::json& object, const TMember (&members)[N], const std::string& where,
                 std::vector<std::string>& problems) {
    if (!object.is_object()) {
        problems.push_back((where.empty() ? std::string("the message") : "\"" + where + "\"") +
                           " is not an object");
        return;
    }
    for (const TMember& m : members) {
        const std::string name = where.empty() ? m.Name : where + "." + m.Name;
        const auto found = object.find(m.Name);
        if (found == object.end()) {
            problems.push_back("\"" + name + "\" is missing");
            continue;
        }
        const nlohmann::json& v = *found;
        const char* wrong = nullptr;
        switch (m.Kind) {
            case TKind::Number:
                if (!v.is_number()) wrong = "a number";
                break;
            case TKind::Integer:
                if (!v.is_number_integer()) wrong = "a whole number";
                break;
            case TKind::Boolean:
                if (!v.is_boolean()) wrong = "true or false";
                break;
            case TKind::Text:
                if (!v.is_string() && !v.is_null()) wrong = "text or null";
                break;
            case TKind::DateTime:
                if (!IsDateTime(v)) wrong = "an ISO 8601 date and time, \"\" or null";
                break;
            case TKind::Payments:
                CheckList(v, name, kPayment, problems);
                break;
            case TKind::Items:
                CheckList(v, name, kItem, problems);
                break;
        }
        if (wrong) problems.push_back("\"" + name + "\" is not " + wrong + ": " + v.dump());
    }
}

// A 400 answer naming every problem of the posted message; nothing when it has the right form.
template <std::size_t N>
std::optional<TAnswer> CheckMessage(const std::string& body, const char* what, const TMember (&members)[N]) {
    std::vector<std::string> problems;
    const nlohmann::json message = nlohmann::json::parse(body, nullptr, false);
    if (message.is_discarded())
        problems.push_back("the body is not JSON");
    else
        CheckObject(message, members, "", problems);
    if (problems.empty()) return std::nullopt;
    const nlohmann::ordered_json error = {
        {"status", 400}, {"error", std::string("invalid ") + what}, {"details", problems}};
    return TAnswer{400, error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string Base64(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v =
            static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace

std::string TRecordedRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : Headers)
        if (Lower(n) == Lower(name)) return v;
    return {};
}

bool TRecordedRequest::HasHeader(std::string_view name) const {
    for (const auto& h : Headers)
        if (Lower(h.first) == Lower(name)) return true;
    return false;
}

std::string RecordToJson(const TRecordedRequest& r) {
    nlohmann::ordered_json j;
    j["method"] = r.Method;
    j["path"] = r.Path;
    j["target"] = r.Target;
    j["headers"] = nlohmann::ordered_json::array();
    for (const auto& [n, v] : r.Headers) j["headers"].push_back({n, v});
    j["body"] = r.Body;
    j["connection"] = r.Connection;
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

struct TScanntechSimulator::TImpl {
    struct TActiveRule {
        TRule Rule;
        std::regex Pattern;
    };

    TServer Server;
    std::thread Listener;
    std::atomic<bool> ListenEnded{false};
    int Port = 0;
    bool CheckMessages = true;

    mutable std::mutex Mutex;
    std::condition_variable StopSignal;
    mutable std::condition_variable Recorded;  // a request was added to Record
    bool Stopping = false;
    std::vector<TActiveRule> Rules;
    std::map<std::string, TAnswer> Promotions;
    TAnswer ResendMovements{200, "[]"};
    TAnswer ResendClosings{200, "[]"};
    TAnswer Sale{200, "{}"};
    TAnswer Closing{200, "{}"};
    std::vector<TRecordedRequest> Record;
    std::optional<std::ofstream> RecordFile;
    std::string UpdateUser = "torvane";
    std::string UpdatePassword;
    std::map<std::string, TAnswer> Versions;
    std::map<std::string, std::shared_ptr<const TPackage>> Packages;  // by lower-case path

    // `package` is set when the answer is a package's, which Deliver sends.
    TAnswer Route(const httplib::Request& req, std::shared_ptr<const TPackage>& package) {
        std::lock_guard lock(Mutex);
        for (auto it = Rules.rbegin(); it != Rules.rend(); ++it) {
            if (it->Rule.Method != "*" && Lower(it->Rule.Method) != Lower(req.method)) continue;
            if (!std::regex_match(req.path, it->Pattern)) continue;
            TAnswer answer = it->Rule.Answer;
            if (it->Rule.Uses > 0 && --it->Rule.Uses == 0) Rules.erase(std::next(it).base());
            return answer;
        }
        const bool get = req.method == "GET" || req.method == "HEAD";
        const std::string path = Lower(req.path);
        if (get && path.find("promociones") != std::string::npos) {
            std::string state = req.get_param_value("estado");
            if (state.empty()) state = req.path.substr(req.path.find_last_of('/') + 1);
            auto found = Promotions.find(state);
            return found != Promotions.end() ? found->second : TAnswer{200, R"({"results":[],"total":0})"};
        }
        if (get && EndsWithNoCase(path, "/getversao")) {
            if (req.get_header_value("Authorization") != "Basic " + Base64(UpdateUser + ":" + UpdatePassword))
                return TAnswer{401, "Unauthorized", "text/plain"};
            auto found = Versions.find(req.get_param_value("projeto"));
            return found != Versions.end() ? found->second : TAnswer{404, "Not Found", "text/plain"};
        }
        if (get) {
            if (auto found = Packages.find(path); found != Packages.end()) {
                package = found->second;
                return {};
            }
        }
        if (get && EndsWithNoCase(path, "/solicitudes/movimientos")) return ResendMovements;
        if (get && EndsWithNoCase(path, "/solicitudes/cierresdiarios")) return ResendClosings;
        if (req.method == "POST" && EndsWithNoCase(path, "/cierresdiarios")) {
            if (CheckMessages)
                if (auto refused = CheckMessage(req.body, "closing", kClosing)) return *refused;
            return Closing;
        }
        if (req.method == "POST" && EndsWithNoCase(path, "/movimientos")) {
            if (CheckMessages)
                if (auto refused = CheckMessage(req.body, "sale", kSale)) return *refused;
            return Sale;
        }
        return TAnswer{404, "Not Found", "text/plain"};
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        TRecordedRequest r;
        r.Method = req.method;
        r.Path = req.path;
        r.Target = req.target;
        r.Body = req.body;
        if (CurrentConnection) {
            r.Headers = HeadersInOrder(CurrentConnection->Consumed());
            r.Connection = CurrentConnection->Ordinal();
        }
        {
            std::lock_guard lock(Mutex);
            if (RecordFile) *RecordFile << RecordToJson(r) << '\n' << std::flush;
            Record.push_back(std::move(r));
        }
        Recorded.notify_all();
        std::shared_ptr<const TPackage> package;
        const TAnswer answer = Route(req, package);
        if (package) return Deliver(req, res, std::move(package));
        bool stopping = false;
        if (answer.Delay.count() > 0) {
            std::unique_lock lock(Mutex);
            stopping = StopSignal.wait_for(lock, answer.Delay, [&] { return Stopping; });
        }
        if (!answer.Raw.empty() && !stopping && CurrentConnection) {
            CurrentConnection->SendRaw(answer.Raw);
            return;
        }
        if ((answer.CloseWithoutAnswer || stopping) && CurrentConnection) {
            CurrentConnection->Drop();
            return;
        }
        res.status = answer.Status;
        if (answer.Status == 401) res.set_header("WWW-Authenticate", "Basic realm=\"atualizacao\"");
        res.set_content(answer.Body, answer.ContentType);
    }

    // Waits `delay` unless the simulator stops first; false when it stops.
    bool Pause(std::chrono::milliseconds delay) {
        std::unique_lock lock(Mutex);
        return !StopSignal.wait_for(lock, delay, [&] { return Stopping; });
    }

    void Deliver(const httplib::Request& req, httplib::Response& res,
                 std::shared_ptr<const TPackage> package) {
        res.status = package->Status;
        if (req.method == "HEAD") {
            res.set_content(package->Bytes, package->ContentType);
            return;
        }
        const std::size_t length =
            package->GetOnly ? std::min(*package->GetOnly, package->Bytes.size()) : package->Bytes.size();
        if (package->BlockDelay.count() == 0 && !package->CutAfter) {
            res.set_content(package->Bytes.substr(0, length), package->ContentType);
            return;
        }
        res.set_content_provider(
            length, package->ContentType,
            [this, package, length](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                const std::size_t limit = package->CutAfter ? std::min(*package->CutAfter, length) : length;
                if (offset >= limit) return false;  // cut short: the connection closes here
                if (package->BlockDelay.count() > 0 && !Pause(package->BlockDelay)) return false;
                const std::size_t block = std::min({package->BlockSize, limit - offset, length - offset});
                return sink.write(package->Bytes.data() + offset, block);
            });
    }
};

TScanntechSimulator::TScanntechSimulator(TSimulatorOptions options) : FImpl(std::make_unique<TImpl>()) {
    TImpl& impl = *FImpl;
    impl.CheckMessages = options.CheckMessages;
    TServer& server = impl.Server;
    server.KeepAlive = options.KeepAliveTimeout;
    server.ReadTimeout = options.ReadTimeout;
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(std::numeric_limits<std::size_t>::max());
    server.set_keep_alive_timeout(options.KeepAliveTimeout.count());
    server.set_read_timeout(options.ReadTimeout.count());
    // The library's default would also set SO_REUSEPORT, letting a second server share a fixed port.
    server.set_socket_options([](socket_t sock) {
        int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    const std::size_t threads = std::max<std::size_t>(options.Threads, 1);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.Handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    if (options.Port == 0) {
        impl.Port = server.bind_to_any_port("127.0.0.1");
    } else if (server.bind_to_port("127.0.0.1", options.Port)) {
        impl.Port = options.Port;
    } else {
        impl.Port = -1;
    }
    if (impl.Port <= 0)
        throw std::runtime_error("The simulator cannot listen on 127.0.0.1:" + std::to_string(options.Port));
    impl.Listener = std::thread([&impl] {
        impl.Server.listen_after_bind();
        impl.ListenEnded = true;
    });
}

TScanntechSimulator::~TScanntechSimulator() {
    Stop();
}

void TScanntechSimulator::Stop() {
    TImpl& impl = *FImpl;
    {
        std::lock_guard lock(impl.Mutex);
        impl.Stopping = true;
    }
    impl.StopSignal.notify_all();
    if (!impl.Listener.joinable()) return;
    // stop() does nothing before the accept loop has started.
    while (!impl.Server.is_running() && !impl.ListenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    impl.Server.stop();
    impl.Listener.join();
}

int TScanntechSimulator::Port() const {
    return FImpl->Port;
}

std::string TScanntechSimulator::BaseURL() const {
    return "http://127.0.0.1:" + std::to_string(FImpl->Port);
}

void TScanntechSimulator::AddRule(TRule rule) {
    std::regex pattern(rule.PathPattern, std::regex::ECMAScript | std::regex::icase);
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Rules.push_back({std::move(rule), std::move(pattern)});
}

void TScanntechSimulator::ClearRules() {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Rules.clear();
}

void TScanntechSimulator::SetPromotions(const std::string& state, TAnswer answer) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Promotions[state] = std::move(answer);
}

void TScanntechSimulator::SetResendMovements(TAnswer answer) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->ResendMovements = std::move(answer);
}

void TScanntechSimulator::SetResendClosings(TAnswer answer) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->ResendClosings = std::move(answer);
}

void TScanntechSimulator::SetSaleAnswer(TAnswer answer) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Sale = std::move(answer);
}

void TScanntechSimulator::SetClosingAnswer(TAnswer answer) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Closing = std::move(answer);
}

void TScanntechSimulator::SetUpdateCredentials(std::string user, std::string password) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->UpdateUser = std::move(user);
    FImpl->UpdatePassword = std::move(password);
}

void TScanntechSimulator::SetVersion(const std::string& project, TAnswer answer) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Versions[project] = std::move(answer);
}

void TScanntechSimulator::SetPackage(const std::string& path, TPackage package) {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Packages[Lower(path)] = std::make_shared<const TPackage>(std::move(package));
}

void TScanntechSimulator::Configure(const std::string& jsonText) {
    const auto json = nlohmann::ordered_json::parse(jsonText, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw std::runtime_error("the rules are not a JSON object");
    try {
        for (const auto& [key, value] : json.items()) {
            if (key == "rules") {
                for (const auto& r : value) {
                    TRule rule;
                    rule.Method = r.value("method", std::string("*"));
                    rule.PathPattern = r.value("path", std::string(".*"));
                    rule.Uses = r.value("uses", 0);
                    rule.Answer = AnswerFromJson(r);
                    AddRule(std::move(rule));
                }
            } else if (key == "promotions") {
                for (const auto& [state, answer] : value.items())
                    SetPromotions(state, AnswerFromJson(answer));
            } else if (key == "resendMovements") {
                SetResendMovements(AnswerFromJson(value));
            } else if (key == "resendClosings") {
                SetResendClosings(AnswerFromJson(value));
            } else if (key == "sale") {
                SetSaleAnswer(AnswerFromJson(value));
            } else if (key == "closing") {
                SetClosingAnswer(AnswerFromJson(value));
            } else if (key == "updateCredentials") {
                SetUpdateCredentials(value.at("user").get<std::string>(),
                                     value.at("password").get<std::string>());
            } else if (key == "versions") {
                for (const auto& [project, answer] : value.items())
                    SetVersion(project, AnswerFromJson(answer));
            } else if (key == "packages") {
                for (const auto& [path, p] : value.items()) {
                    TPackage package;
                    const std::string file = p.at("file").get<std::string>();
                    std::ifstream in(file, std::ios::binary);
                    if (!in) throw std::runtime_error("cannot read the package " + file);
                    package.Bytes.assign(std::istreambuf_iterator<char>(in), {});
                    package.Status = p.value("status", 200);
                    package.BlockDelay = std::chrono::milliseconds(p.value("blockDelayMs", 0LL));
                    package.BlockSize = p.value("blockSize", std::size_t{16384});
                    if (p.contains("cutAfter")) package.CutAfter = p.at("cutAfter").get<std::size_t>();
                    if (p.contains("getOnly")) package.GetOnly = p.at("getOnly").get<std::size_t>();
                    SetPackage(path, std::move(package));
                }
            } else {
                throw std::runtime_error("unknown key \"" + key + "\"");
            }
        }
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("the rules do not fit: ") + e.what());
    } catch (const std::regex_error& e) {
        throw std::runtime_error(std::string("a path pattern is not valid: ") + e.what());
    }
}

std::vector<TRecordedRequest> TScanntechSimulator::Requests() const {
    std::lock_guard lock(FImpl->Mutex);
    return FImpl->Record;
}

bool TScanntechSimulator::WaitForRequests(
    const std::function<bool(const std::vector<TRecordedRequest>&)>& done,
    std::chrono::milliseconds limit) const {
    std::unique_lock lock(FImpl->Mutex);
    return FImpl->Recorded.wait_for(lock, limit, [&] { return done(FImpl->Record); });
}

void TScanntechSimulator::ClearRequests() {
    std::lock_guard lock(FImpl->Mutex);
    FImpl->Record.clear();
}

std::size_t TScanntechSimulator::ConnectionCount() const {
    return FImpl->Server.Connections;
}

void TScanntechSimulator::SetRecordFile(const std::string& path) {
    std::ofstream file(path, std::ios::app | std::ios::binary);
    if (!file) throw std::runtime_error("cannot write the record file " + path);
    std::lock_guard lock(FImpl->Mutex);
    FImpl->RecordFile = std::move(file);
}

}  // namespace quelvo::sim
