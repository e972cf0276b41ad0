// Unsigned numbers of up to 1536 bits in fixed buffers of 32-bit limbs, least significant limb
// first, and the two modular exponentiations of the key agreement over them. The arithmetic is
// libcrypto's, in constant time: the exponents are secrets (the customer's per section, the
// seller's for good).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

using Limb = std::uint32_t;

inline constexpr int kNumberLimbs = 48;  // 1536 bits, the largest group

using NumberBuffer = std::array<Limb, kNumberLimbs>;

struct bignum_st;
struct bn_mont_ctx_st;

// A modulus made ready once for many exponentiations (its Montgomery form), as the key
// agreement does for each group's prime.
class PreparedModulus {
  public:
    // Usable() is false for a modulus that is even, 0 or 1, or an n outside 1 to 48.
    PreparedModulus(const NumberBuffer& m, int n);
    ~PreparedModulus();
    PreparedModulus(const PreparedModulus&) = delete;
    PreparedModulus& operator=(const PreparedModulus&) = delete;

    bool Usable() const { return mont_ != nullptr; }
    int Limbs() const { return n_; }
    const bignum_st* Modulus() const { return modulus_; }
    const bn_mont_ctx_st* Montgomery() const { return mont_; }

  private:
    int n_ = 0;
    bignum_st* modulus_ = nullptr;
    bn_mont_ctx_st* mont_ = nullptr;
};

// out = base^e mod m over m's limbs; false, with out untouched, for a modulus that is not
// Usable().
[[nodiscard]] bool PowerMod(NumberBuffer& out, const NumberBuffer& base, const NumberBuffer& e,
                            const PreparedModulus& m);
[[nodiscard]] bool PowerOfTwoMod(NumberBuffer& out, const NumberBuffer& e,
                                 const PreparedModulus& m);

// out = base^e mod m over n limbs (1 to 48; base and e read over n limbs, out cleared above
// them). The modulus must be odd and above 1; false, with out untouched, otherwise. The base
// need not be below m. out may be base or e.
[[nodiscard]] bool PowerMod(NumberBuffer& out, const NumberBuffer& base, const NumberBuffer& e,
                            int n, const NumberBuffer& m);

// out = 2^e mod m, as PowerMod.
[[nodiscard]] bool PowerOfTwoMod(NumberBuffer& out, const NumberBuffer& e, int n,
                                 const NumberBuffer& m);

// -1, 0 or 1 as a is below, equal to or above b, both read over n limbs.
int CompareNumbers(const Limb* a, const Limb* b, int n);
