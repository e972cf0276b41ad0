/*
 * Wraps libcrypto's constant-time Montgomery exponentiation for the fixed limb buffers. ToBn and
 * FromBn convert between limbs and BIGNUMs through little-endian byte strings that are wiped after
 * use. PreparedModulus owns a modulus and its Montgomery context, and ConstantTimePower does the
 * work for PowerMod and PowerOfTwoMod. The overloads that take a limb count prepare a fresh
 * modulus on each call. A null result from libcrypto's allocators throws std::bad_alloc, and a
 * failed libcrypto step throws std::runtime_error.
 */
#include "multiprecision.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>
#include <stdexcept>

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct MontFree {
    void operator()(BN_MONT_CTX* m) const { BN_MONT_CTX_free(m); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// The limbs as a little-endian byte string, whatever the machine's byte order.
Bn ToBn(const NumberBuffer& x, int n) {
    std::array<unsigned char, 4 * kNumberLimbs> bytes{};
    // Only the low 4 * n bytes are filled, so limbs at or above n are ignored: for n = 16, the 64
    // bytes come from limbs 0 to 15.
    for (int i = 0; i < 4 * n; ++i)
        bytes[static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(x[static_cast<std::size_t>(i / 4)] >> (8 * (i % 4)));
    Bn b(BN_lebin2bn(bytes.data(), 4 * n, nullptr));
    OPENSSL_cleanse(bytes.data(), bytes.size());
    if (!b) throw std::bad_alloc();
    return b;
}

void FromBn(const BIGNUM* b, NumberBuffer& out) {
    std::array<unsigned char, 4 * kNumberLimbs> bytes{};
    // Pads to all 192 bytes, so out is rebuilt whole and every limb above the value comes out
    // zero.
    BN_bn2lebinpad(b, bytes.data(), static_cast<int>(bytes.size()));
    out.fill(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) out[i / 4] |= Limb{bytes[i]} << (8 * (i % 4));
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

bool ConstantTimePower(NumberBuffer& out, const BIGNUM* base, const NumberBuffer& e,
                       const PreparedModulus& m) {
    if (!m.Usable()) return false;
    // One scratch context per thread, kept: making it anew cost a tenth of a 512-bit start.
    thread_local const std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    const Bn exponent = ToBn(e, m.Limbs()), result(BN_new());
    if (!result || !ctx) throw std::bad_alloc();
    // Marks the exponent as secret so that libcrypto takes its constant-time paths for it.
    BN_set_flags(exponent.get(), BN_FLG_CONSTTIME);
    // libcrypto takes the Montgomery context as non-const but only reads it.
    if (!BN_mod_exp_mont_consttime(result.get(), base, exponent.get(), m.Modulus(), ctx.get(),
                                   const_cast<BN_MONT_CTX*>(m.Montgomery())))
        throw std::runtime_error("libcrypto could not compute a modular power");
    FromBn(result.get(), out);
    return true;
}

const BIGNUM* Two() {
    // Built once on first use and shared by every call for the program's life.
    static const Bn two = [] {
        Bn b(BN_new());
        if (!b || !BN_set_word(b.get(), 2)) throw std::bad_alloc();
        return b;
    }();
    return two.get();
}

}  // namespace

PreparedModulus::PreparedModulus(const NumberBuffer& m, int n) : n_(n) {
    // Each early return leaves mont_ null, which is what Usable() reports as false.
    if (n < 1 || n > kNumberLimbs) return;
    Bn modulus = ToBn(m, n);
    if (!BN_is_odd(modulus.get()) || BN_is_one(modulus.get())) return;
    const std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    std::unique_ptr<BN_MONT_CTX, MontFree> mont(BN_MONT_CTX_new());
    if (!ctx || !mont) throw std::bad_alloc();
    if (!BN_MONT_CTX_set(mont.get(), modulus.get(), ctx.get()))
        throw std::runtime_error("libcrypto could not prepare a modulus");
    // Ownership passes to the members only here, after every step that can throw, so a throw
    // before this point frees both objects through the smart pointers.
    modulus_ = modulus.release();
    mont_ = mont.release();
}

PreparedModulus::~PreparedModulus() {
    BN_MONT_CTX_free(mont_);
    BN_free(modulus_);
}

bool PowerMod(NumberBuffer& out, const NumberBuffer& base, const NumberBuffer& e,
              const PreparedModulus& m) {
    if (!m.Usable()) return false;
    return ConstantTimePower(out, ToBn(base, m.Limbs()).get(), e, m);
}

bool PowerOfTwoMod(NumberBuffer& out, const NumberBuffer& e, const PreparedModulus& m) {
    return ConstantTimePower(out, Two(), e, m);
}

bool PowerMod(NumberBuffer& out, const NumberBuffer& base, const NumberBuffer& e, int n,
              const NumberBuffer& m) {
    // The temporary modulus is prepared for this one call; repeated use of one modulus is cheaper
    // through a kept PreparedModulus.
    return PowerMod(out, base, e, PreparedModulus(m, n));
}

bool PowerOfTwoMod(NumberBuffer& out, const NumberBuffer& e, int n, const NumberBuffer& m) {
    return PowerOfTwoMod(out, e, PreparedModulus(m, n));
}

int CompareNumbers(const Limb* a, const Limb* b, int n) {
    // Compares from the most significant limb down, and the first unequal limb decides: a = {5, 1}
    // and b = {9, 0} with n = 2 gives 1.
    for (int i = n - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}
