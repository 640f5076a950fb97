// The library entry routine of the module. On Windows it stores the module's instance
// handle at process attach, so that the module can find its own path (and with it
// VNSIFT.cfg and VNSIFT.err); it does nothing else and always reports success.
// Natively the platform finds the module's path from the address of its own code.
#if defined(_WIN32)
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) plat::set_module_instance(instance);
    return TRUE;
}
#endif
