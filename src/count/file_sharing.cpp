#include "count/file_sharing.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qesta {

namespace {

// Tree statements copied out of the stream, back to back.
struct Chunk {
    std::string text;
    std::vector<size_t> ends;  // statement k ends at ends[k], where statement k + 1 begins
};

// A chunk closes at whichever comes first.
constexpr size_t kChunkBytes = size_t(1) << 20;
constexpr size_t kChunkStatements = 2048;

// An empty chunk with room for a full one's text: grown by appends, the text would be
// copied, and its fresh pages faulted in, several times over.
Chunk emptyChunk() {
    Chunk chunk;
    chunk.text.reserve(kChunkBytes + kChunkBytes / 8);
    return chunk;
}

// Chunks on their way from the reading thread to the counting ones, a few at a time.
class ChunkQueue {
public:
    explicit ChunkQueue(size_t capacity) : _capacity(capacity) {}

    // False once the counting has stopped.
    bool push(Chunk chunk) {
        std::unique_lock<std::mutex> lock(_mutex);
        _room.wait(lock, [&] { return _stopped || _chunks.size() < _capacity; });
        if (_stopped)
            return false;
        _chunks.push_back(std::move(chunk));
        _ready.notify_one();
        return true;
    }
    // The next chunk; nothing once the reading is over and every chunk taken, or the
    // counting has stopped.
    std::optional<Chunk> pop() {
        std::unique_lock<std::mutex> lock(_mutex);
        _ready.wait(lock, [&] { return _stopped || _closed || !_chunks.empty(); });
        if (_stopped || _chunks.empty())
            return std::nullopt;
        Chunk chunk = std::move(_chunks.front());
        _chunks.pop_front();
        _room.notify_one();
        return chunk;
    }
    // The reading is over.
    void close() {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        _ready.notify_all();
    }
    // A tree could not be counted, or the file not read: every thread stops.
    void stop() {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
        _ready.notify_all();
        _room.notify_all();
    }
    bool stopped() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _stopped;
    }

private:
    const size_t _capacity;
    std::deque<Chunk> _chunks;
    bool _closed = false;
    bool _stopped = false;
    std::mutex _mutex;
    std::condition_variable _ready;
    std::condition_variable _room;
};

// Thrown through the statement loop when the counting has stopped.
struct CountingStopped {};

void countChunks(ChunkQueue& queue, const TreeFileReader& file, unsigned subset, TreeCounter& counter) {
    try {
        while (std::optional<Chunk> chunk = queue.pop()) {
            const std::string_view text = chunk->text;
            size_t begin = 0;
            for (size_t end : chunk->ends) {
                counter.countStatement(text.substr(begin, end - begin), file.numbering(), subset, file.name());
                begin = end;
            }
        }
    } catch (...) {  // counted again on one thread, which reports it
        queue.stop();
    }
}

// The statements in chunks; false when the reading stopped.
bool readChunks(TreeFileReader& file, const BurnIn& skip, ChunkQueue& queue, unsigned& trees) {
    try {
        Chunk chunk = emptyChunk();
        bool first = true;
        trees = file.forEachStatement(skip, [&](std::string_view statement) {
            if (std::exchange(first, false))
                file.taxa().checkNumbering();
            chunk.text.append(statement);
            chunk.ends.push_back(chunk.text.size());
            const bool full = chunk.text.size() >= kChunkBytes || chunk.ends.size() >= kChunkStatements;
            if (full && !queue.push(std::exchange(chunk, emptyChunk())))
                throw CountingStopped();
        });
        if (!chunk.ends.empty() && !queue.push(std::move(chunk)))
            return false;
        return true;
    } catch (...) {
        queue.stop();
        return false;
    }
}

}  // namespace

std::optional<SharedCount> countFileShared(TreeFileReader& file, const BurnIn& skip, unsigned subset, unsigned nsubsets,
                                           int root_at, unsigned threads) {
    const unsigned ntax = static_cast<unsigned>(file.taxa().size());
    if (threads < 2) {
        try {
            SharedCount count{{}, 0};
            count.counters.emplace_back(ntax, nsubsets, root_at);
            count.trees = count.counters.front().countFile(file, skip, subset);
            return count;
        } catch (...) {  // counted again on one thread, which reports it
            return std::nullopt;
        }
    }
    std::vector<TreeCounter> counters;
    counters.reserve(threads);
    for (unsigned w = 0; w < threads; ++w)
        counters.emplace_back(ntax, nsubsets, root_at);
    ChunkQueue queue(2 * counters.size());
    std::vector<std::thread> workers;
    for (TreeCounter& counter : counters)
        workers.emplace_back([&] { countChunks(queue, file, subset, counter); });
    unsigned trees = 0;
    const bool read = readChunks(file, skip, queue, trees);
    queue.close();
    for (std::thread& worker : workers)
        worker.join();
    if (!read || queue.stopped())
        return std::nullopt;
    return SharedCount{std::move(counters), trees};
}

}  // namespace qesta
