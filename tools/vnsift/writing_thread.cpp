// The writing beside the run: the caller hands a piece to the thread and goes on; it
// waits for the thread only when it hands the next one, writes at once, or finishes.
#include "tools/vnsift/writing_thread.h"

#include <cerrno>

WritingThread::~WritingThread() {
    wait_for_piece();
    if (thread) {
        ending = true;
        plat::set_event(piece_ready);
        plat::join_thread(thread);
    }
    plat::close_event(piece_ready);
    plat::close_event(piece_done);
}

void WritingThread::write_beside(const char *data, size_t size) {
    if (!thread && !alone) {
        piece_ready = plat::create_event();
        if (piece_ready) piece_done = plat::create_event();
        if (piece_done) thread = plat::start_thread(thread_main, this);
        alone = !thread;
    }
    if (alone) {
        write_now(data, size);
        return;
    }
    wait_for_piece();
    piece = data;
    piece_size = size;
    in_flight = true;
    plat::set_event(piece_ready);
}

void WritingThread::write(const char *data, size_t size) {
    wait_for_piece();
    write_now(data, size);
}

bool WritingThread::finish(int &error) {
    wait_for_piece();
    error = first_error;
    return !failed;
}

void WritingThread::thread_main(void *self) {
    WritingThread &w = *static_cast<WritingThread *>(self);
    for (;;) {
        plat::wait_event(w.piece_ready);
        if (w.ending) return;
        w.write_now(w.piece, w.piece_size);
        plat::set_event(w.piece_done);
    }
}

void WritingThread::wait_for_piece() {
    if (!in_flight) return;
    plat::wait_event(piece_done);
    in_flight = false;
}

void WritingThread::write_now(const char *data, size_t size) {
    if (std::fwrite(data, 1, size, stream) == size) return;
    if (!failed) first_error = errno;
    failed = true;
}
