#pragma once
// Loopback addresses that fail in one known way each, for tests of what a client does when a
// server cannot be reached. Nothing here leaves the machine.

#include <string>
#include <vector>

namespace quelvo::sim {

// A port that completes connections but never reads or answers: a request sent to it waits for
// its answer until the client's read time-out.
class TSilentListener {
public:
    TSilentListener();
    ~TSilentListener();
    TSilentListener(const TSilentListener&) = delete;
    TSilentListener& operator=(const TSilentListener&) = delete;
    int Port() const { return FPort; }
    std::string BaseURL() const;

private:
    int FFd = -1;
    int FPort = 0;
};

// A port whose queue of pending connections is full, so the kernel drops new connection
// attempts: connecting to it ends in the client's connect time-out.
class TFullBacklogListener {
public:
    TFullBacklogListener();
    ~TFullBacklogListener();
    TFullBacklogListener(const TFullBacklogListener&) = delete;
    TFullBacklogListener& operator=(const TFullBacklogListener&) = delete;
    int Port() const { return FPort; }
    std::string BaseURL() const;

private:
    int FFd = -1;
    int FPort = 0;
    std::vector<int> FFillers;
};

// A port held bound but not listening, so connections to it are refused and no other program can
// take it meanwhile.
class TRefusingPort {
public:
    TRefusingPort();
    ~TRefusingPort();
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;
    int Port() const { return FPort; }
    std::string BaseURL() const;

private:
    int FFd = -1;
    int FPort = 0;
};

// A base address whose host name the resolver rejects before asking any server (a label of 64
// characters), so the lookup fails at once and never leaves the machine.
std::string UnresolvableBaseURL();

}  // namespace quelvo::sim
