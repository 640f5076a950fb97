// The module's seven entry points, as the editor calls them: the load filter
// (VNXPre_open, VNXPre_read until it returns 0, VNXPre_close) and the save filter,
// whose entry points do nothing.
#pragma once

#if defined(_WIN32)
// The module-definition file exports the seven under their stdcall-decorated names.
#define VNX_CALL __stdcall
#define VNX_EXPORT extern "C"
#else
#define VNX_CALL
#define VNX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using VnxHandle = void *;

VNX_EXPORT int VNX_CALL VNXPre_open(char *path, void *a2, void *a3, void *a4, void *a5,
                                    void *a6, void *a7);
/// `capacity`: the size of `buffer` in bytes; 0 when the host does not say.
VNX_EXPORT int VNX_CALL VNXPre_read(VnxHandle file, char *buffer, int capacity);
VNX_EXPORT int VNX_CALL VNXPre_close(void *a1);
VNX_EXPORT int VNX_CALL VNXPost_open(void *a1, void *a2, void *a3, void *a4, void *a5,
                                     void *a6, void *a7, void *a8);
VNX_EXPORT int VNX_CALL VNXPost_write(void *a1, void *a2, void *a3);
VNX_EXPORT int VNX_CALL VNXPost_close(void *a1);
VNX_EXPORT int VNX_CALL VNXPost_end(void *a1, void *a2, void *a3, void *a4, void *a5,
                                    void *a6);
