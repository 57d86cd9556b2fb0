#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qesta {

// Text written in parts: appended to a buffer that goes to a stream whenever it
// outgrows a limit, so that a long text is never held whole. Without a stream the
// buffer keeps all of it. Written aside, the parts go to the stream in order on a
// thread of their own while the caller goes on appending.
class TextOut {
public:
    explicit TextOut(std::ostream* out = nullptr, bool aside = false) : _out(out), _aside(aside) {}
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;
    ~TextOut() { finishWriting(); }

    // Where the text is appended.
    std::string& text() { return _text; }
    // Passes the text on once it is long.
    void spill() {
        if (_out && _text.size() >= kLimit)
            pass();
    }
    // Passes all the text on, and returns once the stream has it.
    void flush() {
        if (!_out)
            return;
        pass();
        finishWriting();
    }

private:
    static constexpr std::size_t kLimit = std::size_t(1) << 20;
    static constexpr std::size_t kWaiting = 2;  // parts waiting for the writer, at the most

    void pass();
    void writeParts();
    void finishWriting();

    std::ostream* _out;
    const bool _aside;
    std::string _text;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::string> _parts;   // passed on, not yet written
    std::vector<std::string> _spare;  // written, their room kept for the text to come
    bool _closing = false;            // the writer ends once the parts are written
    std::thread _writer;
};

}  // namespace qesta
