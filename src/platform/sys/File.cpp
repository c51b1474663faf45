#include "platform/sys/File.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/Exception.h"

namespace quelvo {
namespace {

[[noreturn]] void RaiseInOut(std::string_view action, std::string_view what, const std::string& path,
                             int error) {
    throw EInOutError(std::string(action) + " " + std::string(what) + " " + path + ": " +
                      std::system_category().message(error));
}

// Closes the descriptor on every way out of the writer.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : FFd(fd) {}
    ~TFileDescriptor() {
        if (FFd >= 0) ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return FFd; }
    // The result of close(2), which reports late write errors.
    int Release() {
        const int result = ::close(FFd);
        FFd = -1;
        return result;
    }

private:
    int FFd;
};

}  // namespace

void AppendToFile(const std::string& path, std::string_view bytes, std::string_view what) {
    TFileDescriptor file(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (file.Get() < 0) RaiseInOut("Cannot open", what, path, errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseInOut("Cannot write", what, path, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (file.Release() != 0) RaiseInOut("Cannot close", what, path, errno);
}

}  // namespace quelvo
