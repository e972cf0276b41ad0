// libcrypto and libsodium are opened when the program first needs them (a report section
// starts, the seller's tool makes or reads a key), not when the program starts: most
// customers never encrypt anything, and loading both would cost every start time and memory.
//
// The functions this program calls are defined here under their own names, with the
// prototypes of the libraries' headers, so the rest of the code calls them as usual. Each one
// opens its library on first use and calls the library's function; the program is not linked
// against either library.
#include <dlfcn.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <string.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace {

struct Library {
    explicit Library(const char* name) : soname(name) {}
    const char* soname;
    void* handle = nullptr;
    std::once_flag opened;
    std::string failure;
};

Library libcrypto(OF_LIBCRYPTO_SONAME);
Library libsodium(OF_LIBSODIUM_SONAME);

void* Resolve(Library& library, const char* name) {
    std::call_once(library.opened, [&library] {
        library.handle = ::dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
        if (!library.handle) {
            const char* why = ::dlerror();
            library.failure = why ? why : "not found";
        }
    });
    if (!library.handle)
        throw std::runtime_error("The encryption library " + std::string(library.soname) +
                                 " could not be loaded: " + library.failure);
    void* function = ::dlsym(library.handle, name);
    if (!function)
        throw std::runtime_error("The encryption library " + std::string(library.soname) +
                                 " has no " + name);
    return function;
}

}  // namespace

// Each function: looked up once, then called with the caller's arguments.
#define OF_FORWARD(library, result, name, params, args)                                \
    extern "C" result name params {                                                  \
        static const auto real = reinterpret_cast<decltype(&::name)>(Resolve(library, #name)); \
        return real args;                                                            \
    }

OF_FORWARD(libcrypto, BIGNUM*, BN_new, (void), ())
OF_FORWARD(libcrypto, void, BN_free, (BIGNUM * a), (a))
OF_FORWARD(libcrypto, void, BN_clear_free, (BIGNUM * a), (a))
OF_FORWARD(libcrypto, int, BN_set_word, (BIGNUM * a, BN_ULONG w), (a, w))
OF_FORWARD(libcrypto, void, BN_set_flags, (BIGNUM * b, int n), (b, n))
OF_FORWARD(libcrypto, int, BN_is_odd, (const BIGNUM* a), (a))
OF_FORWARD(libcrypto, int, BN_is_one, (const BIGNUM* a), (a))
OF_FORWARD(libcrypto, BIGNUM*, BN_lebin2bn, (const unsigned char* s, int len, BIGNUM* ret),
           (s, len, ret))
OF_FORWARD(libcrypto, int, BN_bn2lebinpad, (const BIGNUM* a, unsigned char* to, int tolen),
           (a, to, tolen))
OF_FORWARD(libcrypto, BN_CTX*, BN_CTX_new, (void), ())
OF_FORWARD(libcrypto, void, BN_CTX_free, (BN_CTX * c), (c))
OF_FORWARD(libcrypto, BN_MONT_CTX*, BN_MONT_CTX_new, (void), ())
OF_FORWARD(libcrypto, void, BN_MONT_CTX_free, (BN_MONT_CTX * mont), (mont))
OF_FORWARD(libcrypto, int, BN_MONT_CTX_set, (BN_MONT_CTX * mont, const BIGNUM* mod, BN_CTX* ctx),
           (mont, mod, ctx))
OF_FORWARD(libcrypto, int, BN_mod_exp_mont_consttime,
           (BIGNUM * rr, const BIGNUM* a, const BIGNUM* p, const BIGNUM* m, BN_CTX* ctx,
            BN_MONT_CTX* in_mont),
           (rr, a, p, m, ctx, in_mont))
OF_FORWARD(libcrypto, EVP_MD*, EVP_MD_fetch,
           (OSSL_LIB_CTX * ctx, const char* algorithm, const char* properties),
           (ctx, algorithm, properties))
OF_FORWARD(libcrypto, EVP_MD_CTX*, EVP_MD_CTX_new, (void), ())
OF_FORWARD(libcrypto, void, EVP_MD_CTX_free, (EVP_MD_CTX * ctx), (ctx))
OF_FORWARD(libcrypto, int, EVP_DigestInit_ex,
           (EVP_MD_CTX * ctx, const EVP_MD* type, ENGINE* impl), (ctx, type, impl))
OF_FORWARD(libcrypto, int, EVP_DigestUpdate, (EVP_MD_CTX * ctx, const void* d, size_t cnt),
           (ctx, d, cnt))
OF_FORWARD(libcrypto, int, EVP_DigestFinal_ex,
           (EVP_MD_CTX * ctx, unsigned char* md, unsigned int* s), (ctx, md, s))

OF_FORWARD(libsodium, int, sodium_init, (void), ())
OF_FORWARD(libsodium, int, crypto_scalarmult_base, (unsigned char* q, const unsigned char* n),
           (q, n))
OF_FORWARD(libsodium, int, crypto_box_seal,
           (unsigned char* c, const unsigned char* m, unsigned long long mlen,
            const unsigned char* pk),
           (c, m, mlen, pk))
OF_FORWARD(libsodium, int, crypto_box_seal_open,
           (unsigned char* m, const unsigned char* c, unsigned long long clen,
            const unsigned char* pk, const unsigned char* sk),
           (m, c, clen, pk, sk))

#undef OF_FORWARD

// Wiping secrets needs neither library: the C library's wipe is never optimised away either,
// and wiping at the end of a run must not open a library that was never used.
extern "C" void OPENSSL_cleanse(void* ptr, size_t len) {
    ::explicit_bzero(ptr, len);
}

extern "C" void sodium_memzero(void* const pnt, const size_t len) {
    ::explicit_bzero(pnt, len);
}
