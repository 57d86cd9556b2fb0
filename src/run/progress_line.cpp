/*
 * Runs a background thread that wakes four times a second and redraws a status line, while callers
 * report through fileDone and print. One mutex guards the count, the flags and the writing, so a
 * redraw cannot land inside a printed line. The destructor stops and joins the thread before it
 * erases what is left.
 */
#include "run/progress_line.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "nexus/read_progress.hpp"

namespace qesta {

namespace {

constexpr auto kDelay = std::chrono::seconds(2);
constexpr auto kEvery = std::chrono::milliseconds(250);

}  // namespace

ProgressLine::ProgressLine(size_t files) : _files(files), _start(std::chrono::steady_clock::now()) {
    // Without a terminal no thread starts, so _shown stays false and print writes plain output.
    if (isatty(STDERR_FILENO))
        _thread = std::thread([this] { show(); });
}

ProgressLine::~ProgressLine() {
    {
        // Without the lock the thread could miss the wake-up and sleep out another kEvery.
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
    if (_shown)
        std::cerr << "\r\033[K" << std::flush;
}

// Written through at once only beside the line shown: a line a file costs a write at
// thousands of files.
void ProgressLine::print(std::string_view line) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_shown) {
        std::cout << line;
        return;
    }
    std::cerr << "\r\033[K" << std::flush;
    std::cout << line << std::flush;
    draw();
}

void ProgressLine::fileDone() {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_done;
}

void ProgressLine::show() {
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_wake.wait_for(lock, kEvery, [this] { return _stop; })) {
        if (std::chrono::steady_clock::now() - _start < kDelay)
            continue;
        _shown = true;
        draw();
    }
}

void ProgressLine::draw() {
    // At least kDelay, as draw runs only once _shown is set, so the rate below never divides by
    // zero.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    const ReadProgress& read = readProgress();
    char line[128];
    std::snprintf(line, sizeof line, "\r%zu of %zu files, %.1f MiB read, %.0f trees per second\033[K", _done, _files,
                  static_cast<double>(read.bytes.load(std::memory_order_relaxed)) / 1048576.0,
                  static_cast<double>(read.trees.load(std::memory_order_relaxed)) / seconds);
    std::cerr << line << std::flush;
}

}  // namespace qesta
