#pragma once
// One monitor per store database: the main connection holds a session-level advisory lock for
// the program's life, and names the machine it runs on so a second monitor can tell who holds it.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace quelvo {

namespace db {
class TConnection;
}  // namespace db

// The lock's key: FNV-1a (64 bits) of a fixed name, so every copy of the program agrees on it
// and it stays clear of keys other programs of the suite might take.
constexpr int64_t ChaveTrava(std::string_view nome) {
    uint64_t h = 14695981039346656037ull;
    for (char c : nome) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return static_cast<int64_t>(h);
}
inline constexpr int64_t kChaveTravaMonitor = ChaveTrava("QuelvoMonitorScanntech");

// Another monitor holds the store database's lock; the text names it for the person reading.
class EOutroMonitor : public Exception {
public:
    using Exception::Exception;
};

// "QuelvoMonitorScanntech@<this machine's name>": the application name of the main connection.
std::string NomeAplicacaoMonitor();

// How long the lock is asked for before another session is taken for a monitor that works on.
inline constexpr std::chrono::milliseconds kEsperaTrava{2000};

// Takes the lock on the open connection and returns the session's server process id; raises
// EOutroMonitor naming the holder's application name and address when another session still has
// it after kEsperaTrava. Taking it again on the same session is harmless.
// `sessaoAnterior`: after a reconnect, the process id of this monitor's own earlier session. A
// connection that broke on the way (a network that dropped it) can leave that session alive on the
// server, holding the lock, until the server notices; it is ended instead of being taken for
// another monitor.
int TomaTravaMonitor(db::TConnection& connection, int sessaoAnterior = 0);

}  // namespace quelvo
