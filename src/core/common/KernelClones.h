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

// The one-lane run's entry points take every stage inlined into each clone.
// Clang does not let a multiversioned function also be flattened; there the
// clones call the stages as the compiler sees fit, with the same bits.
#if defined(__clang__) || !defined(__GNUC__)
#define VELDRAN_FLATTENED_KERNEL_CLONES VELDRAN_KERNEL_CLONES
#else
#define VELDRAN_FLATTENED_KERNEL_CLONES VELDRAN_KERNEL_CLONES __attribute__((flatten))
#endif
