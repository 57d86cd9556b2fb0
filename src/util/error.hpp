#pragma once

#include <exception>
#include <string>

#include <boost/format.hpp>

namespace qesta {

// The one error type for bad input: carries a finished message.
class XQesta : public std::exception {
public:
    explicit XQesta(std::string message) : _message(std::move(message)) {}
    explicit XQesta(const boost::format& message) : _message(message.str()) {}
    const char* what() const noexcept override { return _message.c_str(); }

private:
    std::string _message;
};

}  // namespace qesta
