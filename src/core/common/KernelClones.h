#pragma once

// A kernel built twice, for the baseline and for AVX2, with the processor's
// choice made when the program starts. The loader's run-time selection
// (an indirect function) exists only for ELF on x86-64; everywhere else
// (WebAssembly, other processors) the kernel is built once, for the
// baseline. Either way each lane computes what the baseline computes, in the
// same order, so the bits are the same.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define VELDRAN_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELDRAN_KERNEL_CLONES
#endif
