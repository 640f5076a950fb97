// STUB: replaced by the entry points.
#include "host/vnsift.h"
VNX_EXPORT int VNX_CALL VNXPre_open(char *, void *, void *, void *, void *, void *, void *) { return 0; }
VNX_EXPORT int VNX_CALL VNXPre_read(VnxHandle, char *, int) { return 0; }
VNX_EXPORT int VNX_CALL VNXPre_close(void *) { return -1; }
VNX_EXPORT int VNX_CALL VNXPost_open(void *, void *, void *, void *, void *, void *, void *, void *) { return -1; }
VNX_EXPORT int VNX_CALL VNXPost_write(void *, void *, void *) { return -1; }
VNX_EXPORT int VNX_CALL VNXPost_close(void *) { return -2; }
VNX_EXPORT int VNX_CALL VNXPost_end(void *, void *, void *, void *, void *, void *) { return -1; }
