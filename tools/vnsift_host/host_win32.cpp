// vnsift-host on Windows: the module is loaded with LoadLibrary and its entry points
// found by their stdcall-decorated names, the file is a handle from CreateFileA, and
// the editor's windows are real windows of this process (hidden; found all the same).
// Message boxes the module shows are read and answered OK by a thread of this program.
#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>

#include "tools/vnsift_host/host_program.h"

namespace {
constexpr const char FRAME_CLASS[] = "VNFrameClass32";
constexpr const char CHILD_CLASS[] = "VNSiftHostChild";
constexpr const char DOCUMENT_CLASS[] = "VNSiftHostDocument";
// Fixed, so that the bytes written for string 0 do not depend on the ANSI code page of the
// machine.
constexpr UINT DESCRIPTION_CODE_PAGE = 932;

template <typename Proc>
bool find_entry(HMODULE library, const char *name, Proc &proc, std::string &error) {
    // The step through void * keeps compilers from warning about a cast between unrelated function
    // types.
    proc = reinterpret_cast<Proc>(reinterpret_cast<void *>(GetProcAddress(library, name)));
    if (!proc) error = std::string("the module exports no ") + name;
    return proc != nullptr;
}

bool register_classes(std::string &error) {
    // A class stays registered for the life of the process, and registering its name again fails.
    // The flag lets the windows of later files and runs skip the loop.
    static bool registered;
    if (registered) return true;
    for (const char *name : {FRAME_CLASS, CHILD_CLASS, DOCUMENT_CLASS}) {
        WNDCLASSA wc{};
        // The default procedure is enough: it stores the title and hands it back when the window's
        // text is asked for.
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = name;
        if (!RegisterClassA(&wc)) {
            error = std::string("cannot register the window class ") + name;
            return false;
        }
    }
    registered = true;
    return true;
}

HWND make_window(const char *cls, const std::string &title, HWND parent) {
    // Neither style includes WS_VISIBLE, which keeps the windows hidden. A null parent makes a
    // top-level window.
    DWORD style = parent ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    return CreateWindowExA(0, cls, title.c_str(), style, 0, 0, 400, 300, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// ---- message boxes: read and answered as they appear ---------------------------------
// A box is modal on the thread that shows it (the worker, or the host's thread while
// VNXPre_open runs the load files), so it is answered from a thread of its own that looks
// for this process's dialog windows. Each box is recorded before it is answered, and the
// next one is looked for only once it has gone, so none is seen twice.
constexpr const char DIALOG_CLASS[] = "#32770";
constexpr int MESSAGE_TEXT_ID = 0xFFFF;  // the static control that holds a box's text
// The pause between two looks for a box, and between two checks that an answered one has gone.
constexpr DWORD ANSWER_POLL_MS = 5;

// Guards `answered`, which the answering thread appends to and recorded_messages empties. It
// exists from start_answering to stop_answering.
CRITICAL_SECTION answered_lock;
std::string answered;              // "message: caption|text" lines not yet reported
volatile LONG answering_stop;      // set to end the answering thread
// Null while no thread runs; load_module, stop_answering and recorded_messages test it for that.
HANDLE answering_thread;

// Called by EnumWindows for each top-level window; `found` carries the address of the caller's
// HWND, which stays null when nothing matches. A class name too long for `cls` is cut to 15
// characters, still longer than the six compared with, so a cut name cannot match. A dialog not
// yet visible is passed over and found by a later look.
BOOL CALLBACK find_message_box(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char cls[16];
    if (process == GetCurrentProcessId() && GetClassNameA(window, cls, sizeof cls) > 0 &&
        std::strcmp(cls, DIALOG_CLASS) == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND *>(found) = window;
        // FALSE ends the enumeration, so one box is handled at a time.
        return FALSE;
    }
    return TRUE;
}

unsigned long WINAPI answer_message_boxes(void *) {
    while (!answering_stop) {
        HWND box = nullptr;
        EnumWindows(find_message_box, reinterpret_cast<LPARAM>(&box));
        if (!box) {
            Sleep(ANSWER_POLL_MS);
            continue;
        }
        // Both start empty, so a box without a caption or without the text control still gives a
        // line. Longer strings are cut to 511 and 1023 bytes.
        char caption[512] = "", text[1024] = "";
        GetWindowTextA(box, caption, sizeof caption);
        GetDlgItemTextA(box, MESSAGE_TEXT_ID, text, sizeof text);
        // The line must be in place before the answer goes out: the module's call can return as
        // soon as the box closes, and the host may then ask for the messages at once.
        EnterCriticalSection(&answered_lock);
        answered += std::string("message: ") + caption + "|" + text + "\n";
        LeaveCriticalSection(&answered_lock);
        // Posted, not sent: the box belongs to another thread, and this one goes on without
        // waiting for it to handle the message. IDOK with a zero high word reads as a click on the
        // OK button.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        while (IsWindow(box) && !answering_stop) Sleep(ANSWER_POLL_MS);
    }
    return 0;
}

void start_answering() {
    // Comes before the thread starts, since the thread may enter the lock with its first box.
    InitializeCriticalSection(&answered_lock);
    answering_stop = 0;
    answering_thread = CreateThread(nullptr, 0, answer_message_boxes, nullptr, 0, nullptr);
}

void stop_answering() {
    if (!answering_thread) return;
    // Both loops of the thread test this flag, so it leaves even while a box it has answered is
    // still open.
    InterlockedExchange(&answering_stop, 1);
    // The lock may be deleted only after the thread has ended, as the thread could still be inside
    // it.
    WaitForSingleObject(answering_thread, INFINITE);
    CloseHandle(answering_thread);
    answering_thread = nullptr;
    DeleteCriticalSection(&answered_lock);
}

/// GetProcessMemoryInfo lives in kernel32 (as K32GetProcessMemoryInfo) on newer systems
/// and in psapi.dll on older ones.
using MemoryInfoProc = BOOL(WINAPI *)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);

/// Version strings come through version.dll, loaded when they are asked for.
using SizeProc = DWORD(WINAPI *)(LPCSTR, LPDWORD);
using InfoProc = BOOL(WINAPI *)(LPCSTR, DWORD, DWORD, LPVOID);
using QueryProc = BOOL(WINAPI *)(LPCVOID, LPCSTR, LPVOID *, PUINT);
}  // namespace

bool load_module(const std::string &path, LoadedModule &m, std::string &error) {
    // Started before the module is loaded, so that a box raised during the load is answered too. A
    // call made while the thread runs keeps that thread.
    if (!answering_thread) start_answering();
    HMODULE library = LoadLibraryA(path.c_str());
    m.library = library;
    if (!library) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The number after @ is the size of the arguments in bytes, four for each in 32-bit stdcall:
    // seven pointers make 28, the three arguments of the read 12, eight pointers 32. A changed
    // signature therefore changes the name to look for. The chain stops at the first name not
    // found, which `error` then tells.
    return find_entry(library, "_VNXPre_open@28", m.pre_open, error) &&
           find_entry(library, "_VNXPre_read@12", m.pre_read, error) &&
           find_entry(library, "_VNXPre_close@4", m.pre_close, error) &&
           find_entry(library, "_VNXPost_open@32", m.post_open, error) &&
           find_entry(library, "_VNXPost_write@12", m.post_write, error) &&
           find_entry(library, "_VNXPost_close@4", m.post_close, error) &&
           find_entry(library, "_VNXPost_end@24", m.post_end, error);
}

void unload_module(LoadedModule &m) {
    if (m.library) FreeLibrary(static_cast<HMODULE>(m.library));
    m.library = nullptr;
    // Comes after FreeLibrary, so that a box shown while the module unloads still gets its answer.
    // Lines not collected by recorded_messages before this can no longer be fetched through it.
    stop_answering();
}

std::string default_module_path() {
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // A result of MAX_PATH means the path was cut, and its directory could be wrong; the bare name
    // is left to the system's search for libraries.
    if (n == 0 || n >= MAX_PATH) return "VNSIFT.PPP";
    std::string dir(self, n);
    // Cuts at the last separator of either kind: C:\tools\vnsift-host.exe gives
    // C:\tools\VNSIFT.PPP.
    size_t sep = dir.find_last_of("\\/");
    return (sep == std::string::npos ? std::string(".") : dir.substr(0, sep)) + "\\VNSIFT.PPP";
}

VnxHandle open_host_file(const std::string &path) {
    // Others may read the file meanwhile, but the open fails when another program holds it open
    // for writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, which is not null, while callers test
    // for null.
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void close_host_file(VnxHandle file) {
    if (file) CloseHandle(static_cast<HANDLE>(file));
}

int read_host_file(VnxHandle file, char *buffer, int size) {
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with no bytes, so the end and a failure both give
    // 0.
    if (!ReadFile(static_cast<HANDLE>(file), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<int>(got);
}

bool create_editor_windows(WindowLayout layout, const std::string &frame_title,
                           const std::string &document_title, EditorWindows &w, std::string &error) {
    w = EditorWindows{};
    if (layout == WindowLayout::NONE) return true;
    // Comes after the test for NONE, which needs no classes.
    if (!register_classes(error)) return false;
    if (layout == WindowLayout::FLAT) {
        w.frame = w.document = make_window(FRAME_CLASS, document_title, nullptr);
    } else {
        HWND frame = make_window(FRAME_CLASS, frame_title, nullptr);
        // Each level is made only when the one above exists: make_window would turn a null parent
        // into a top-level window, and the document would stand outside the layout.
        HWND child = frame ? make_window(CHILD_CLASS, "", frame) : nullptr;
        w.frame = frame;
        w.child = child;
        w.document = child ? make_window(DOCUMENT_CLASS, document_title, child) : nullptr;
    }
    if (!w.document) error = "cannot create the editor's windows (error " + std::to_string(GetLastError()) + ")";
    return w.document != nullptr;
}

void destroy_editor_windows(EditorWindows &w) {
    // DestroyWindow takes the child windows down with the frame. With FLAT the document is the
    // frame itself, so one call is right for both layouts.
    if (w.frame) DestroyWindow(static_cast<HWND>(w.frame));
    w = EditorWindows{};
    // The editor runs a message loop between files; without one, what the system posts to
    // the windows of this thread would pile up in its queue, load after load.
    MSG msg;
    // With a null window this takes what is queued for all windows of the thread, and it returns
    // at once when the queue is empty, so the loop ends by itself.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::string window_title(void *window) {
    char title[1024];
    int n = GetWindowTextA(static_cast<HWND>(window), title, sizeof title);
    // An empty title and a failed call both give 0, and so an empty string.
    return std::string(title, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string recorded_messages() {
    // Without the thread there is no initialised lock to enter.
    if (!answering_thread) return "";
    EnterCriticalSection(&answered_lock);
    std::string lines;
    // Takes the lines and leaves `answered` empty, so each is reported once, and the lock is held
    // only for an exchange of contents.
    lines.swap(answered);
    LeaveCriticalSection(&answered_lock);
    return lines;
}

void prepare_document(char *, size_t) {}

std::string memory_use() {
    auto proc = reinterpret_cast<MemoryInfoProc>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32GetProcessMemoryInfo")));
    HMODULE psapi = nullptr;
    if (!proc) {
        psapi = LoadLibraryA("psapi.dll");
        if (psapi)
            proc = reinterpret_cast<MemoryInfoProc>(reinterpret_cast<void *>(GetProcAddress(psapi, "GetProcessMemoryInfo")));
    }
    PROCESS_MEMORY_COUNTERS counters{};
    // The function reads the size from the structure itself, so it must be set before the call.
    counters.cb = sizeof counters;
    bool known = proc && proc(GetCurrentProcess(), &counters, sizeof counters);
    // Only after the call, because `proc` may point into this library.
    if (psapi) FreeLibrary(psapi);
    if (!known) return "resident=-1 peak=-1 heap=-1";
    // The first two figures are turned from bytes into KiB; the last stays in bytes.
    return "resident=" + std::to_string(counters.WorkingSetSize / 1024) +
           " peak=" + std::to_string(counters.PeakWorkingSetSize / 1024) +
           " heap=" + std::to_string(counters.PagefileUsage);
}

// Fills `text` and `report` as it goes. On failure they keep what was read up to then, and the
// caller writes them out all the same before it exits with 2.
bool describe_module(const LoadedModule &m, std::string &text, std::string &report, std::string &error) {
    HMODULE library = static_cast<HMODULE>(m.library);
    // String 0 is the first counted string of the table's first block.
    HRSRC block = FindResourceA(library, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(6));
    HGLOBAL loaded = block ? LoadResource(library, block) : nullptr;
    // LockResource gives a pointer into the loaded module: nothing is to be freed, and it holds
    // until the module is unloaded.
    const WCHAR *units = loaded ? static_cast<const WCHAR *>(LockResource(loaded)) : nullptr;
    if (!units) {
        error = "the module has no string table";
        return false;
    }
    // An entry is one 16-bit length followed by that many UTF-16 units, with no terminator
    // implied. An unused entry has length 0.
    int count = units[0];
    report += "string0-units: " + std::to_string(count) + "\n";
    if (count > 0) {
        // The first call only measures, the second converts into the space made. The explicit
        // count carries a NUL inside the string along; a count of 0 would be an error, hence the
        // test above.
        int bytes = WideCharToMultiByte(DESCRIPTION_CODE_PAGE, 0, units + 1, count, nullptr, 0, nullptr, nullptr);
        text.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
        if (bytes > 0)
            WideCharToMultiByte(DESCRIPTION_CODE_PAGE, 0, units + 1, count, &text[0], bytes, nullptr, nullptr);
    }

    HMODULE version = LoadLibraryA("version.dll");
    auto size_proc = reinterpret_cast<SizeProc>(reinterpret_cast<void *>(GetProcAddress(version, "GetFileVersionInfoSizeA")));
    auto info_proc = reinterpret_cast<InfoProc>(reinterpret_cast<void *>(GetProcAddress(version, "GetFileVersionInfoA")));
    auto query_proc = reinterpret_cast<QueryProc>(reinterpret_cast<void *>(GetProcAddress(version, "VerQueryValueA")));
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(library, path, MAX_PATH);
    if (!size_proc || !info_proc || !query_proc || n == 0 || n >= MAX_PATH) {
        error = "cannot read version information";
        return false;
    }
    DWORD ignored = 0;
    DWORD size = size_proc(path, &ignored);
    // Serves as a plain byte buffer. The values that query_proc returns point into it, so it must
    // stay unchanged and alive until the last line is built.
    std::string info(size, '\0');
    if (size == 0 || !info_proc(path, 0, size, &info[0])) {
        error = "the module has no version information";
        return false;
    }
    void *value = nullptr;
    UINT length = 0;
    // The single backslash asks for the fixed part, which holds numbers rather than strings. A
    // module without it just lacks these two lines.
    if (query_proc(info.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        auto *fixed = static_cast<VS_FIXEDFILEINFO *>(value);
        char line[128];
        // Each 32-bit half packs two numbers, the high word first: 0x00010002 prints as 1.2.
        std::snprintf(line, sizeof line, "file-version: %lu.%lu.%lu.%lu\nfile-type: %lu\n",
                      fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                      fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF, fixed->dwFileType);
        report += line;
    }
    // One translation is two 16-bit words, a language and a code page, hence at least 4 bytes.
    // Only the first pair is used.
    if (!query_proc(info.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
        error = "the version information has no translation";
        return false;
    }
    const WORD *translation = static_cast<const WORD *>(value);
    char block_name[64];
    // Four digits each, with leading zeros, as the string block is named: 0x0411 and 0x04B0 give
    // 041104b0.
    std::snprintf(block_name, sizeof block_name, "%04x%04x", translation[0], translation[1]);
    report += std::string("translation: ") + block_name + "\n";
    // A key that is not there gets a line of its own and does not end the listing.
    for (const char *key : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                            "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"}) {
        std::string query = std::string("\\StringFileInfo\\") + block_name + "\\" + key;
        // A length of 0 means there is no text to read, so the value is then not followed.
        if (query_proc(info.data(), query.c_str(), &value, &length))
            report += std::string(key) + ": \"" + (length ? static_cast<const char *>(value) : "") + "\"\n";
        else
            report += std::string(key) + ": (missing)\n";
    }
    // The three functions live in this library, so it is released after the last query.
    FreeLibrary(version);
    return true;
}
#endif
