// The Windows backend for the hand-off: unnamed auto-reset events, the worker thread
// started through the runtime library, and the sleep of VNXPre_close.
#include <windows.h>
#include <process.h>

#include <cstdint>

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

static HANDLE last_thread;         // the thread start_thread made last, until joined
static void (*thread_proc)();      // what that thread runs

static unsigned __stdcall thread_trampoline(void *) {
    thread_proc();
    return 0;
}

int start_thread(void (*proc)()) {
    join_last_thread();
    thread_proc = proc;
    uintptr_t h = _beginthreadex(nullptr, 0, thread_trampoline, nullptr, 0, nullptr);
    if (h == 0) return 0;
    last_thread = reinterpret_cast<HANDLE>(h);
    return 1;
}

void join_last_thread() {
    if (!last_thread) return;
    WaitForSingleObject(last_thread, INFINITE);
    CloseHandle(last_thread);
    last_thread = nullptr;
}

void sleep_ms(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace plat
