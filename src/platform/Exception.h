#pragma once
// The project's exception types: every failure is an exception carrying a text message.

#include <stdexcept>
#include <string>

namespace quelvo {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that cannot be converted to the type asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened, written or closed.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace quelvo
