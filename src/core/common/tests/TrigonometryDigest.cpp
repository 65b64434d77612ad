// Prints one digest of the bits of Sin, Cos, SinCos, both paths' values and
// the quick path's double-doubles over a spread of arguments. Built at
// several optimisation levels, the digests must agree: nothing in the
// functions may depend on what the optimiser does.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "common/BitCast.h"
#include "common/Trigonometry.h"
#include "common/tests/BitsDigest.h"

namespace {

using namespace veldran;

using Digest = test::BitsDigest;

void AddAll(double x, bool precise, Digest& digest) {
  digest.Add(Sin(x));
  digest.Add(Cos(x));
  const SineCosine both = SinCos(x);
  digest.Add(both.sine);
  digest.Add(both.cosine);
  if (x >= 0x1p-27 || x <= -0x1p-27) {
    const trigonometry::SineCosinePair quick = trigonometry::QuickSinCos(x);
    digest.Add(quick.sine.hi);
    digest.Add(quick.sine.lo);
    digest.Add(quick.cosine.hi);
    digest.Add(quick.cosine.lo);
  }
  if (precise) {
    digest.Add(trigonometry::PreciseSin(x));
    digest.Add(trigonometry::PreciseCos(x));
  }
}

}  // namespace

int main() {
  Digest digest;
  std::mt19937_64 random(15);
  for (int i = 0; i < 100000; ++i) {
    // Uniform over the domain, then every binade, then near multiples of
    // pi/4, where the reduction cancels the most.
    const double uniform = std::ldexp(static_cast<double>(random() >> 11), -32) - 0x1p20;
    const std::uint64_t bits =
        (random() & ~(std::uint64_t{0x7ff} << 52)) | ((random() % 1043) << 52);
    const double quarter = static_cast<double>(random() % 1334954) * 0x1.921fb54442d18p-1;
    const bool precise = i % 50 == 0;
    AddAll(uniform, precise, digest);
    AddAll(BitCast<double>(bits), precise, digest);
    AddAll(quarter, precise, digest);
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(digest.Value()));
  return 0;
}
