// Fixed-size unsigned multiprecision numbers on 32-bit limbs, least significant limb first,
// for the key agreement of the encrypted report section. Nothing here allocates.
#pragma once

#include <array>
#include <cstdint>

using Limb = std::uint32_t;

inline constexpr int kNumberLimbs = 48;   // 1536 bits, the largest group
inline constexpr int kScratchLimbs = 96;  // a product of two numbers

using NumberBuffer = std::array<Limb, kNumberLimbs>;
using ScratchBuffer = std::array<Limb, kScratchLimbs>;

// dst[0 .. n] = 2 × src[0 .. n - 1]; dst[n + 1 .. total - 1] = 0. Needs total > n.
void ShiftLeftOne(Limb* dst, const Limb* src, int total, int n);

// dst[0 .. total - 1] = a × b. Needs total >= na + nb; dst must not overlap a or b.
void MultiplyNumbers(Limb* dst, const Limb* a, const Limb* b, int total, int na, int nb);

// dst[0 .. total - 1] = a × a. Needs total >= 2n; dst must not overlap a.
void SquareNumber(Limb* dst, const Limb* a, int total, int n);

// In place: x[0 .. mn - 1] = x mod m, x[mn .. xn - 1] = 0. Zero limbs at the top of m are
// ignored; a modulus that is zero altogether leaves x unchanged. xn is at most kScratchLimbs.
void ReduceNumber(Limb* x, const Limb* m, int xn, int mn);

// out = base^e mod m over n limbs (e read over its n limbs). out may be base or e.
void PowerMod(NumberBuffer& out, const NumberBuffer& base, const NumberBuffer& e, int n,
              const NumberBuffer& m);

// out = 2^e mod m over n limbs. out may be e.
void PowerOfTwoMod(NumberBuffer& out, const NumberBuffer& e, int n, const NumberBuffer& m);

// -1, 0 or 1 as a is below, equal to or above b, both read over n limbs.
int CompareNumbers(const Limb* a, const Limb* b, int n);
