#pragma once

#include <thread>
#include <utility>
#include <vector>

namespace qesta {

// Work done on threads of its own while the caller goes on, such as freeing large
// tables (the kernel takes its time over every page); waited for when destroyed. A
// work's captures are destroyed on its thread too.
class AsideWork {
public:
    AsideWork() = default;
    AsideWork(const AsideWork&) = delete;
    AsideWork& operator=(const AsideWork&) = delete;
    ~AsideWork() {
        for (std::thread& thread : _threads)
            thread.join();
    }

    // work must not throw.
    template <class F>
    void run(F work) {
        _threads.emplace_back(std::move(work));
    }

private:
    std::vector<std::thread> _threads;
};

}  // namespace qesta
