// Work shared by a few threads for a moment, before the caller goes on: the reading of a
// tree's directories, a level of the tree at a time, and the look-ups of its files. The
// threads are started once for all those moments, not for each.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/platform.h"

class SideBySide {
public:
    /// This thread and up to `threads` - 1 helpers, started when first needed.
    explicit SideBySide(int threads);
    ~SideBySide();
    SideBySide(const SideBySide &) = delete;
    SideBySide &operator=(const SideBySide &) = delete;

    /// More than one thread may take part.
    bool shared() const { return wanted > 1; }
    /// Calls `each(i)` for every i in [begin, end), this thread and the helpers side by
    /// side (fewer when there are fewer blocks, or no more could be started); a thread
    /// takes `block` items at a time. Returns when every call has returned.
    void run(size_t begin, size_t end, size_t block, const std::function<void(size_t)> &each);

private:
    struct Helper {
        SideBySide *owner;
        plat::Event go = nullptr;
        plat::Thread thread = nullptr;
    };
    static void helper_main(void *helper);
    void start_helpers();
    void take_part();

    const int wanted;
    bool started = false;
    std::vector<std::unique_ptr<Helper>> helpers;
    plat::Event done = nullptr;  ///< the last helper of a moment is through
    bool quit = false;
    // The work of the moment, set before the helpers are woken.
    const std::function<void(size_t)> *each = nullptr;
    size_t end = 0;
    size_t block = 1;
    std::atomic<size_t> next{0};
    std::atomic<int> busy{0};  ///< helpers not yet through
};
