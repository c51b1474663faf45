#include "LoopbackFaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quelvo::sim {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A socket bound to a free loopback port; listening when backlog >= 0.
int BoundSocket(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket() failed");
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (backlog >= 0 && ::listen(fd, backlog) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(a.sin_port);
    return fd;
}

std::string Url(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace

TSilentListener::TSilentListener() {
    FFd = BoundSocket(64, FPort);
}
TSilentListener::~TSilentListener() {
    ::close(FFd);
}
std::string TSilentListener::BaseURL() const {
    return Url(FPort);
}

TFullBacklogListener::TFullBacklogListener() {
    FFd = BoundSocket(0, FPort);
    // Connect until one attempt stays pending: from then on the queue is full.
    const sockaddr_in a = Loopback(FPort);
    for (int i = 0; i < 16; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (c < 0) break;
        FFillers.push_back(c);
        ::connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        pollfd p{c, POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0) return;
    }
    for (int c : FFillers) ::close(c);
    ::close(FFd);
    throw std::runtime_error("cannot fill the connection queue of a loopback port");
}
TFullBacklogListener::~TFullBacklogListener() {
    for (int c : FFillers) ::close(c);
    ::close(FFd);
}
std::string TFullBacklogListener::BaseURL() const {
    return Url(FPort);
}

TRefusingPort::TRefusingPort() {
    FFd = BoundSocket(-1, FPort);
}
TRefusingPort::~TRefusingPort() {
    ::close(FFd);
}
std::string TRefusingPort::BaseURL() const {
    return Url(FPort);
}

std::string UnresolvableBaseURL() {
    return "http://" + std::string(64, 'a') + ".example";
}

}  // namespace quelvo::sim
