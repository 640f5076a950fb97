// The stand-in platform for Linux: files through descriptors, auto-reset events built
// from a mutex and a condition variable, one worker thread and the processors it may run
// on, and the module's own path found from the address of this code.
#include "platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace plat {

// A File is the descriptor plus one, so that descriptor 0 is not a null File.
static int fd_of(File file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)) - 1; }
static File file_of(int fd) { return reinterpret_cast<File>(static_cast<intptr_t>(fd) + 1); }

File open_for_reading(const char *path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return file_of(fd);
}

int read_file(File file, void *dst, int size) {
    if (!file || size <= 0) return size == 0 ? 0 : -1;
    for (;;) {
        ssize_t n = ::read(fd_of(file), dst, static_cast<size_t>(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return -1;
    }
}

void close_file(File file) {
    if (file) ::close(fd_of(file));
}

int file_exists(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? 1 : 0;
}

File file_from_native(long native) { return native < 0 ? nullptr : file_of(static_cast<int>(native)); }

// ---- module ------------------------------------------------------------------------

static const char *module_path_override;  // set by override_module_path, or null

void set_module_instance(void *) {}

void override_module_path(const char *path) { module_path_override = path; }

int module_path(char *dst, int size) {
    if (size <= 0) return 0;
    dst[0] = 0;
    const char *found = module_path_override;
    Dl_info info;
    if (!found && dladdr(reinterpret_cast<void *>(&module_path), &info) && info.dli_fname)
        found = info.dli_fname;
    if (!found) return 0;
    size_t n = std::strlen(found);
    if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
    std::memcpy(dst, found, n);
    dst[n] = 0;
    return static_cast<int>(n);
}

// ---- events ------------------------------------------------------------------------

struct PosixEvent {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int signalled;  // auto-reset: one wait consumes it; read and changed under the mutex
};

Event create_event() {
    PosixEvent *e = new (std::nothrow) PosixEvent;
    if (!e) return nullptr;
    pthread_mutex_init(&e->mutex, nullptr);
    pthread_cond_init(&e->cond, nullptr);
    e->signalled = 0;
    return e;
}

int set_event(Event event) {
    if (!event) return 0;
    PosixEvent *e = static_cast<PosixEvent *>(event);
    pthread_mutex_lock(&e->mutex);
    e->signalled = 1;
    pthread_cond_signal(&e->cond);
    pthread_mutex_unlock(&e->mutex);
    return 1;
}

void wait_event(Event event) {
    if (!event) return;
    PosixEvent *e = static_cast<PosixEvent *>(event);
    // The waiter sleeps until the signal comes, as a thread waiting on a Windows event
    // does: the thread that waits costs no processor time. The signal is consumed under
    // the mutex, so that the setter has let go of the event before the waiter goes on
    // (and may close it).
    pthread_mutex_lock(&e->mutex);
    while (!e->signalled) pthread_cond_wait(&e->cond, &e->mutex);
    e->signalled = 0;
    pthread_mutex_unlock(&e->mutex);
}

void close_event(Event event) {
    if (!event) return;
    PosixEvent *e = static_cast<PosixEvent *>(event);
    pthread_cond_destroy(&e->cond);
    pthread_mutex_destroy(&e->mutex);
    delete e;
}

// ---- threads -----------------------------------------------------------------------

namespace {
/// A started thread: its handle and what it runs.
struct PosixThread {
    pthread_t handle;
    void (*proc)(void *);
    void *arg;
};

void *thread_trampoline(void *thread) {
    PosixThread *t = static_cast<PosixThread *>(thread);
    t->proc(t->arg);
    return nullptr;
}
}  // namespace

Thread start_thread(void (*proc)(void *), void *arg) {
    PosixThread *t = new (std::nothrow) PosixThread{pthread_t{}, proc, arg};
    if (!t) return nullptr;
    if (pthread_create(&t->handle, nullptr, thread_trampoline, t) != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

void join_thread(Thread thread) {
    if (!thread) return;
    PosixThread *t = static_cast<PosixThread *>(thread);
    pthread_join(t->handle, nullptr);
    delete t;
}

int processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

static_assert(sizeof(cpu_set_t) <= PROCESSOR_SET_BYTES, "a thread's processors fit a ProcessorSet");

int share_current_processor(Thread thread, ProcessorSet &before) {
    before.saved = false;
    if (!thread) return 0;
    const int processor = sched_getcpu();
    if (processor < 0 || processor >= CPU_SETSIZE) return 0;
    cpu_set_t allowed;
    if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return 0;
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(processor, &here);
    if (pthread_setaffinity_np(static_cast<PosixThread *>(thread)->handle, sizeof here, &here) != 0) return 0;
    if (pthread_setaffinity_np(pthread_self(), sizeof here, &here) != 0) return 0;
    std::memcpy(before.bytes, &allowed, sizeof allowed);
    before.saved = true;
    return 1;
}

void restore_processors(const ProcessorSet &before) {
    if (!before.saved) return;
    cpu_set_t allowed;
    std::memcpy(&allowed, before.bytes, sizeof allowed);
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}

void sleep_ms(int milliseconds) {
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace plat
