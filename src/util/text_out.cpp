/*
 * Hands the buffered text to the stream, either at once or through a short queue that one thread
 * empties in order; _mutex guards the queue, the spare strings and the closing flag.
 */
#include "util/text_out.hpp"

#include <utility>

namespace qesta {

void TextOut::pass() {
    if (!_aside) {
        _out->write(_text.data(), static_cast<std::streamsize>(_text.size()));
        _text.clear();
        return;
    }
    std::unique_lock<std::mutex> lock(_mutex);
    // Holds the caller back while two parts wait, so a slow stream cannot let the queue grow.
    _changed.wait(lock, [&] { return _parts.size() < kWaiting; });
    _parts.push_back(std::move(_text));
    _text.clear();
    if (!_spare.empty()) {  // a part written before, its room kept
        _text = std::move(_spare.back());
        _spare.pop_back();
    }
    if (!_writer.joinable()) {
        _closing = false;
        _writer = std::thread([this] { writeParts(); });
    }
    lock.unlock();
    _changed.notify_all();
}

void TextOut::writeParts() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _changed.wait(lock, [&] { return !_parts.empty() || _closing; });
        // Closing ends the loop only when the queue is empty, so parts already passed on are still
        // written.
        if (_parts.empty())
            return;
        std::string part = std::move(_parts.front());
        _parts.pop_front();
        // Unlocked while writing, so that the caller can queue the next part meanwhile.
        lock.unlock();
        _changed.notify_all();
        _out->write(part.data(), static_cast<std::streamsize>(part.size()));
        part.clear();
        lock.lock();
        _spare.push_back(std::move(part));
    }
}

void TextOut::finishWriting() {
    if (!_writer.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _closing = true;
    }
    _changed.notify_all();
    _writer.join();
}

}  // namespace qesta
