#include "multiprecision.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace {

using Wide = std::uint64_t;

void Clear(Limb* x, int n) {
    if (n > 0) std::memset(x, 0, sizeof(Limb) * static_cast<std::size_t>(n));
}

int SignificantLimbs(const Limb* x, int n) {
    while (n > 0 && x[n - 1] == 0) --n;
    return n;
}

// Remainder of x (xn limbs) by a one-limb modulus.
void ReduceByOneLimb(Limb* x, Limb m, int xn) {
    Wide r = 0;
    for (int i = xn - 1; i >= 0; --i) {
        r = ((r << 32) | x[i]) % m;
        x[i] = 0;
    }
    x[0] = static_cast<Limb>(r);
}

// One square-or-product step of the exponentiation: out = scratch mod m, over n limbs.
void ReduceInto(NumberBuffer& out, ScratchBuffer& scratch, int n, const NumberBuffer& m) {
    ReduceNumber(scratch.data(), m.data(), 2 * n, n);
    std::copy_n(scratch.begin(), kNumberLimbs, out.begin());
}

int HighestBit(const NumberBuffer& e, int n) {  // -1 when e is zero
    for (int i = n - 1; i >= 0; --i)
        if (e[static_cast<std::size_t>(i)] != 0)
            return 32 * i + 31 - std::countl_zero(e[static_cast<std::size_t>(i)]);
    return -1;
}

bool Bit(const NumberBuffer& e, int k) {
    return (e[static_cast<std::size_t>(k / 32)] >> (k % 32)) & 1u;
}

}  // namespace

void ShiftLeftOne(Limb* dst, const Limb* src, int total, int n) {
    assert(total > n);
    Limb carry = 0;
    for (int i = 0; i < n; ++i) {
        const Limb v = src[i];
        dst[i] = (v << 1) | carry;
        carry = v >> 31;
    }
    dst[n] = carry;
    Clear(dst + n + 1, total - n - 1);
}

void MultiplyNumbers(Limb* dst, const Limb* a, const Limb* b, int total, int na, int nb) {
    assert(total >= na + nb);
    Clear(dst, total);
    for (int i = 0; i < na; ++i) {
        const Wide ai = a[i];
        Wide carry = 0;
        for (int j = 0; j < nb; ++j) {
            const Wide t = ai * b[j] + dst[i + j] + carry;
            dst[i + j] = static_cast<Limb>(t);
            carry = t >> 32;
        }
        dst[i + nb] = static_cast<Limb>(carry);  // untouched by the rows before this one
    }
}

void SquareNumber(Limb* dst, const Limb* a, int total, int n) {
    assert(total >= 2 * n);
    Clear(dst, total);
    // The products a[i] × a[j] with i < j, each once ...
    for (int i = 0; i < n; ++i) {
        const Wide ai = a[i];
        Wide carry = 0;
        for (int j = i + 1; j < n; ++j) {
            const Wide t = ai * a[j] + dst[i + j] + carry;
            dst[i + j] = static_cast<Limb>(t);
            carry = t >> 32;
        }
        dst[i + n] = static_cast<Limb>(carry);
    }
    // ... doubled, and the squares a[i] × a[i] added on the diagonal.
    Limb shifted = 0;
    for (int k = 0; k < 2 * n; ++k) {
        const Limb v = dst[k];
        dst[k] = (v << 1) | shifted;
        shifted = v >> 31;
    }
    Wide carry = 0;
    for (int i = 0; i < n; ++i) {
        const Wide sq = Wide{a[i]} * a[i];
        Wide t = Wide{dst[2 * i]} + static_cast<Limb>(sq) + carry;
        dst[2 * i] = static_cast<Limb>(t);
        t = Wide{dst[2 * i + 1]} + (sq >> 32) + (t >> 32);
        dst[2 * i + 1] = static_cast<Limb>(t);
        carry = t >> 32;
    }
}

// Long division (Knuth's algorithm D) keeping only the remainder. The divisor is normalised
// so that its top bit is set, which keeps each quotient estimate at most two too large.
void ReduceNumber(Limb* x, const Limb* m, int xn, int mn) {
    assert(xn <= kScratchLimbs && mn <= kNumberLimbs);
    mn = SignificantLimbs(m, mn);
    if (mn == 0) return;
    const int xs = SignificantLimbs(x, xn);
    if (xs < mn) return;  // already below m
    if (mn == 1) {
        ReduceByOneLimb(x, m[0], xs);
        return;
    }

    const int shift = std::countl_zero(m[mn - 1]);
    Limb v[kNumberLimbs];
    Limb u[kScratchLimbs + 1];
    for (int i = mn - 1; i > 0; --i)
        v[i] = shift ? (m[i] << shift) | (m[i - 1] >> (32 - shift)) : m[i];
    v[0] = m[0] << shift;
    u[xs] = shift ? x[xs - 1] >> (32 - shift) : 0;
    for (int i = xs - 1; i > 0; --i)
        u[i] = shift ? (x[i] << shift) | (x[i - 1] >> (32 - shift)) : x[i];
    u[0] = x[0] << shift;

    const Wide base = Wide{1} << 32;
    for (int j = xs - mn; j >= 0; --j) {
        const Wide top = (Wide{u[j + mn]} << 32) | u[j + mn - 1];
        Wide qhat = top / v[mn - 1];
        Wide rhat = top % v[mn - 1];
        while (qhat >= base || qhat * v[mn - 2] > ((rhat << 32) | u[j + mn - 2])) {
            --qhat;
            rhat += v[mn - 1];
            if (rhat >= base) break;
        }
        // u[j .. j + mn] -= qhat × v
        std::int64_t borrow = 0;
        Wide carry = 0;
        for (int i = 0; i < mn; ++i) {
            const Wide p = qhat * v[i] + carry;
            carry = p >> 32;
            const std::int64_t t =
                std::int64_t{u[i + j]} - static_cast<std::int64_t>(p & 0xFFFFFFFFu) + borrow;
            u[i + j] = static_cast<Limb>(t);
            borrow = t >> 32;  // 0 or -1
        }
        const std::int64_t t = std::int64_t{u[j + mn]} - static_cast<std::int64_t>(carry) + borrow;
        u[j + mn] = static_cast<Limb>(t);
        if (t < 0) {  // the estimate was one too large: add v back once
            Wide c = 0;
            for (int i = 0; i < mn; ++i) {
                const Wide s = Wide{u[i + j]} + v[i] + c;
                u[i + j] = static_cast<Limb>(s);
                c = s >> 32;
            }
            u[j + mn] = static_cast<Limb>(u[j + mn] + c);
        }
    }

    for (int i = 0; i < mn; ++i) x[i] = shift ? (u[i] >> shift) | (u[i + 1] << (32 - shift)) : u[i];
    Clear(x + mn, xn - mn);
}

void PowerMod(NumberBuffer& out, const NumberBuffer& base, const NumberBuffer& e, int n,
              const NumberBuffer& m) {
    ScratchBuffer scratch{};
    // The base is reduced first, so that an exponent of 1 gives base mod m as well.
    NumberBuffer b{};
    std::copy_n(base.begin(), n, b.begin());
    std::copy_n(b.begin(), n, scratch.begin());
    ReduceNumber(scratch.data(), m.data(), n, n);
    std::copy_n(scratch.begin(), n, b.begin());

    const int top = HighestBit(e, n);
    NumberBuffer result{};
    if (top < 0) {
        result[0] = 1;
        ReduceNumber(result.data(), m.data(), n, n);  // 1 mod 1 is 0
        out = result;
        return;
    }
    result = b;
    for (int k = top - 1; k >= 0; --k) {
        SquareNumber(scratch.data(), result.data(), 2 * n, n);
        ReduceInto(result, scratch, n, m);
        if (Bit(e, k)) {
            MultiplyNumbers(scratch.data(), result.data(), b.data(), 2 * n, n, n);
            ReduceInto(result, scratch, n, m);
        }
    }
    out = result;
}

void PowerOfTwoMod(NumberBuffer& out, const NumberBuffer& e, int n, const NumberBuffer& m) {
    NumberBuffer two{};
    two[0] = 2;
    const int top = HighestBit(e, n);
    ScratchBuffer scratch{};
    NumberBuffer result{};
    if (top < 0) {
        result[0] = 1;
        ReduceNumber(result.data(), m.data(), n, n);
        out = result;
        return;
    }
    std::copy_n(two.begin(), n, scratch.begin());
    ReduceNumber(scratch.data(), m.data(), n, n);
    std::copy_n(scratch.begin(), kNumberLimbs, result.begin());
    for (int k = top - 1; k >= 0; --k) {
        SquareNumber(scratch.data(), result.data(), 2 * n, n);
        ReduceInto(result, scratch, n, m);
        if (Bit(e, k)) {
            ShiftLeftOne(scratch.data(), result.data(), 2 * n, n);
            ReduceInto(result, scratch, n, m);
        }
    }
    out = result;
}

int CompareNumbers(const Limb* a, const Limb* b, int n) {
    for (int i = n - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}
