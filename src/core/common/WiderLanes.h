#pragma once

// Marks a loop-heavy function to be built for the baseline and, where the
// target has them, for AVX2's wider lanes, the version chosen when the
// program starts. Other targets (WebAssembly among them) build the baseline
// only.
#if defined(__x86_64__)
#define VELDRAN_WIDER_LANES __attribute__((target_clones("avx2", "default")))
#else
#define VELDRAN_WIDER_LANES
#endif
