// The Windows backend for the hand-off: unnamed auto-reset events, the worker thread
// started through the runtime library and the processors it may run on, and the sleep of
// VNXPre_close.
#include <windows.h>
#include <process.h>

#include <cstdint>
#include <cstring>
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

namespace {
/// GetCurrentProcessorNumber, which systems before Vista do not have: looked up, not
/// imported, so that the module still loads there (and then runs its threads as before).
using CurrentProcessorProc = DWORD(WINAPI *)();
}  // namespace

static_assert(sizeof(DWORD_PTR) <= PROCESSOR_SET_BYTES, "a thread's processors fit a ProcessorSet");

int share_current_processor(Thread thread, ProcessorSet &before) {
    before.saved = false;
    if (!thread) return 0;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto current = kernel ? reinterpret_cast<CurrentProcessorProc>(
                                reinterpret_cast<void *>(GetProcAddress(kernel, "GetCurrentProcessorNumber")))
                          : nullptr;
    if (!current) return 0;
    const DWORD processor = current();
    if (processor >= sizeof(DWORD_PTR) * 8) return 0;
    const DWORD_PTR here = static_cast<DWORD_PTR>(1) << processor;
    if (!SetThreadAffinityMask(static_cast<HANDLE>(thread), here)) return 0;
    const DWORD_PTR allowed = SetThreadAffinityMask(GetCurrentThread(), here);
    if (!allowed) return 0;
    std::memcpy(before.bytes, &allowed, sizeof allowed);
    before.saved = true;
    return 1;
}

void restore_processors(const ProcessorSet &before) {
    if (!before.saved) return;
    DWORD_PTR allowed = 0;
    std::memcpy(&allowed, before.bytes, sizeof allowed);
    SetThreadAffinityMask(GetCurrentThread(), allowed);
}

int processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace plat
