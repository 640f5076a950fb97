// Work shared by a few threads for a moment (see side_by_side.h). Each helper waits on an
// event of its own between moments; the last one through a moment wakes the caller.
#include "tools/vnsift/side_by_side.h"

#include <algorithm>

SideBySide::SideBySide(int threads) : wanted(std::max(threads, 1)) {}

SideBySide::~SideBySide() {
    quit = true;
    for (std::unique_ptr<Helper> &h : helpers) {
        plat::set_event(h->go);
        plat::join_thread(h->thread);
        plat::close_event(h->go);
    }
    if (done) plat::close_event(done);
}

void SideBySide::start_helpers() {
    started = true;
    done = plat::create_event();
    if (!done) return;
    for (int t = 1; t < wanted; ++t) {
        auto h = std::make_unique<Helper>(Helper{this});
        h->go = plat::create_event();
        if (!h->go) break;
        h->thread = plat::start_thread(helper_main, h.get());
        if (!h->thread) {
            plat::close_event(h->go);
            break;
        }
        helpers.push_back(std::move(h));
    }
}

void SideBySide::helper_main(void *helper) {
    Helper &me = *static_cast<Helper *>(helper);
    for (;;) {
        plat::wait_event(me.go);
        SideBySide &s = *me.owner;
        if (s.quit) return;
        s.take_part();
        // Nothing of the moment is touched after this.
        if (s.busy.fetch_sub(1, std::memory_order_acq_rel) == 1) plat::set_event(s.done);
    }
}

void SideBySide::take_part() {
    for (size_t first; (first = next.fetch_add(block)) < end;)
        for (size_t i = first; i < std::min(end, first + block); ++i) (*each)(i);
}

void SideBySide::run(size_t begin, size_t stop, size_t piece, const std::function<void(size_t)> &work) {
    each = &work;
    end = stop;
    block = std::max<size_t>(piece, 1);
    next.store(begin);
    // No more threads than blocks: a level of one directory wakes none.
    const size_t blocks = stop > begin ? (stop - begin + block - 1) / block : 0;
    if (blocks > 1 && !started) start_helpers();
    const int engaged = static_cast<int>(std::min(helpers.size(), blocks > 0 ? blocks - 1 : 0));
    busy.store(engaged);
    for (int h = 0; h < engaged; ++h) plat::set_event(helpers[static_cast<size_t>(h)]->go);
    take_part();
    if (engaged > 0) plat::wait_event(done);
}
