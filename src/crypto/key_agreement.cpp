/*
 * Picks a group's prime by size, checks a peer's public value against it and runs the two
 * exponentiations of the key agreement. SelectModulus copies the prime from the group table.
 * GroupModulus turns each prime into a PreparedModulus once and hands it to ComputePublicValue and
 * ComputeSharedKey, which return false for any size without a prime. The shared secret is hashed
 * into the 20-byte section key.
 */
#include "key_agreement.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <memory>

#include "group_primes.h"
#include "sha1.h"

bool IsGroupSize(int bits) {
    return bits == 512 || bits == 768 || bits == 1024 || bits == 1536;
}

bool SelectModulus(int bits, NumberBuffer& modulus) {
    modulus.fill(0);
    const std::uint32_t* prime = nullptr;
    switch (bits) {
        case 512:
            prime = group_primes::kPrime512;
            break;
        case 768:
            prime = group_primes::kPrime768;
            break;
        case 1024:
            prime = group_primes::kPrime1024;
            break;
        case 1536:
            prime = group_primes::kPrime1536;
            break;
        default:
            return false;
    }
    // Copies only bits / 32 limbs, for example 24 limbs for 768 bits; the limbs above stay zero
    // from the fill.
    std::copy_n(prime, bits / 32, modulus.begin());
    return true;
}

namespace {

// Each group's prime in Montgomery form, made on first use and kept for the program's life.
const PreparedModulus* GroupModulus(int bits) {
    auto prepare = [](int size) {
        NumberBuffer p;
        SelectModulus(size, p);
        return std::make_unique<PreparedModulus>(p, size / 32);
    };
    // Static initialisation runs once, on the first call of any size, and prepares all four primes
    // then; the language makes that first call safe across threads.
    static const auto p512 = prepare(512), p768 = prepare(768), p1024 = prepare(1024),
                      p1536 = prepare(1536);
    switch (bits) {
        case 512:
            return p512.get();
        case 768:
            return p768.get();
        case 1024:
            return p1024.get();
        case 1536:
            return p1536.get();
        default:
            return nullptr;
    }
}

}  // namespace

bool IsUsablePublicValue(const NumberBuffer& y, int bits) {
    NumberBuffer p;
    if (!SelectModulus(bits, p)) return false;
    const int n = bits / 32;
    // A nonzero limb at or above n means y has more bits than the group's prime, so it is too
    // large.
    for (int i = n; i < kNumberLimbs; ++i)
        if (y[static_cast<std::size_t>(i)] != 0) return false;
    NumberBuffer two{}, pMinusTwo = p;
    two[0] = 2;
    pMinusTwo[0] -= 2;  // p = 3 (mod 8): its low limb is at least 3, so nothing borrows
    return CompareNumbers(y.data(), two.data(), n) >= 0 &&
           CompareNumbers(y.data(), pMinusTwo.data(), n) <= 0;
}

bool ComputePublicValue(const NumberBuffer& x, NumberBuffer& out, int bits) {
    const PreparedModulus* p = GroupModulus(bits);
    return p && PowerOfTwoMod(out, x, *p);
}

bool ComputeSharedKey(SectionKey& key, const NumberBuffer& x, const NumberBuffer& y, int bits) {
    const PreparedModulus* p = GroupModulus(bits);
    NumberBuffer s;
    if (!p || !PowerMod(s, y, x, *p)) return false;

    // s as a little-endian byte string of exactly bits / 8 bytes, high zero bytes included.
    std::array<std::uint8_t, 4 * kNumberLimbs> bytes{};
    // Byte i comes from limb i / 4 shifted right by 8 * (i % 4): for 512 bits there are 64 bytes,
    // and byte 5 is bits 8 to 15 of limb 1.
    for (int i = 0; i < bits / 8; ++i)
        bytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(s[static_cast<std::size_t>(i / 4)] >> (8 * (i % 4)));
    ShaContext sha;
    ShaInit(sha);
    ShaUpdate(sha, bytes.data(), static_cast<std::size_t>(bits / 8));
    ShaFinal(sha);
    key = sha.digest;
    // The secret's bytes and limbs are wiped before returning, so the derived value stays only in
    // key.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    OPENSSL_cleanse(s.data(), sizeof s);
    return true;
}
