#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <thread>

namespace qesta {

// One self-updating line on standard error while the tree files are read (files
// done, megabytes read, trees per second), shown only when standard error is a
// terminal and the reading has taken a couple of seconds.
class ProgressLine {
public:
    explicit ProgressLine(size_t files);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Clears the line.
    ~ProgressLine();

    // Writes a line to standard output, the progress line moved out of its way.
    void print(std::string_view line);
    void fileDone();

private:
    void show();
    void draw();  // under _mutex

    const size_t _files;
    size_t _done = 0;
    const std::chrono::steady_clock::time_point _start;
    bool _shown = false;
    bool _stop = false;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
};

}  // namespace qesta
