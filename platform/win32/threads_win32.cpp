// The Windows backend for the hand-off: unnamed auto-reset events, the worker thread
// started through the runtime library, and the sleep of VNXPre_close.
#include <windows.h>
#include <process.h>

#include <cstdint>
#include <new>

#include "platform/platform.h"

namespace plat {

Event create_event() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }

int set_event(Event event) { return event && SetEvent(static_cast<HANDLE>(event)) ? 1 : 0; }

void wait_event(Event event) {
    if (event) WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
}

void close_event(Event event) {
    if (event) CloseHandle(static_cast<HANDLE>(event));
}

namespace {
/// What a new thread runs, handed to it through the runtime library.
struct ThreadStart {
    void (*proc)(void *);
    void *arg;
};

unsigned __stdcall thread_trampoline(void *start) {
    ThreadStart what = *static_cast<ThreadStart *>(start);
    delete static_cast<ThreadStart *>(start);
    what.proc(what.arg);
    return 0;
}
}  // namespace

Thread start_thread(void (*proc)(void *), void *arg) {
    ThreadStart *start = new (std::nothrow) ThreadStart{proc, arg};
    if (!start) return nullptr;
    uintptr_t h = _beginthreadex(nullptr, 0, thread_trampoline, start, 0, nullptr);
    if (h == 0) {
        delete start;
        return nullptr;
    }
    return reinterpret_cast<Thread>(h);
}

void join_thread(Thread thread) {
    if (!thread) return;
    WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
    CloseHandle(static_cast<HANDLE>(thread));
}

void sleep_ms(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

int processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace plat
