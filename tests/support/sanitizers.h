// Whether the test program is built with the address sanitizer, which
// needs far more address space than a run under a small limit is given:
// cases that set such a limit skip then (KVX_TEST_UNDER_ASAN is defined).
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVX_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KVX_TEST_UNDER_ASAN 1
#endif
