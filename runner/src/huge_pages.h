// Start-up setting of the C library's allocator for large models.
#pragma once

// Generating a large model allocates hundreds of megabytes in small pieces, and touching each new
// page for the first time costs a page fault: backed by transparent huge pages, the allocator's heap
// takes one fault per 2 MB instead of one per 4 KB, which roughly halves the processor time of
// generation and solve. The C library reads that setting (the tunable glibc.malloc.hugetlb) only
// when a program starts, so this starts the program again, once, with the setting added to
// GLIBC_TUNABLES (the program's own image, the same arguments), together with settings that keep
// freed memory in the heap for reuse (blocks up to 32 MB from the heap, no trimming of its top
// below 2 GB) unless the user set either of them. Nothing happens when the setting
// is already there (a user who sets glibc.malloc.hugetlb=0 keeps it) or after the restart; when the
// restart cannot be made the program goes on as it is.
void KivRestartWithHugePages(char* argv[]);
