#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace qesta {

// Text written in parts: appended to a buffer that goes to a stream whenever it
// outgrows a limit, so that a long text is never held whole. Without a stream the
// buffer keeps all of it.
class TextOut {
public:
    explicit TextOut(std::ostream* out = nullptr) : _out(out) {}

    // Where the text is appended.
    std::string& text() { return _text; }
    // Passes the text on once it is long.
    void spill() {
        if (_out && _text.size() >= kLimit)
            flush();
    }
    void flush() {
        if (!_out)
            return;
        _out->write(_text.data(), static_cast<std::streamsize>(_text.size()));
        _text.clear();
    }

private:
    static constexpr std::size_t kLimit = std::size_t(1) << 20;

    std::ostream* _out;
    std::string _text;
};

}  // namespace qesta
