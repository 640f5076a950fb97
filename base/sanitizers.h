// Which sanitizer a build runs under, gcc's and clang's alike: the address sanitizer tells
// every byte read beyond a block's end, an aligned scan's too, and both change what a
// test can measure (heap use, memory of a child).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VNSIFT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VNSIFT_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VNSIFT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VNSIFT_THREAD_SANITIZER 1
#endif
#endif
