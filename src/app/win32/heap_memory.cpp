// The stub's operator new and delete: the process heap through malloc, and the
// run's fatal memory error instead of an exception (there are none in the stub).
// Keeping the library's throwing versions out also keeps its unwinder out.
#include <stdlib.h>

#include <new>

#include "base/error_report.h"

void* operator new(size_t size) {
    void* p = malloc(size ? size : 1);
    if (p == nullptr) ReportOutOfMemory();
    return p;
}

void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return malloc(size ? size : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
