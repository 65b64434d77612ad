#pragma once

// The wider instruction sets are built beside the baseline, each function
// for its own, and chosen when the program starts: only for x86-64 in ELF
// objects, where the compiler can tell what the processor has. Everywhere
// else (WebAssembly, other processors) the lanes are plain vectors of two.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__)
#define VELDRAN_X86_LANES 1
#else
#define VELDRAN_X86_LANES 0
#endif
