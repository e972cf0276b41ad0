/*
 * SHA-1 through libcrypto's EVP interface. ShaInit creates or resets the context, ShaUpdate feeds
 * bytes, and ShaFinal stores the 20-byte digest reversed. Calls must come in that order: the
 * guards throw std::logic_error when a context was never initialized.
 */
#include "sha1.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace {

void Check(int ok) {
    if (ok != 1) throw std::runtime_error("libcrypto could not compute a SHA-1 digest");
}

// Fetched once: a fetch on every start would cost as much as hashing the pool.
const EVP_MD* Sha1() {
    // A function-local static is fetched only once, even across threads. A failed fetch leaves
    // null stored, so each later call throws again.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (!md) throw std::runtime_error("libcrypto has no SHA-1");
    return md;
}

}  // namespace

void ShaContext::Free::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

void ShaInit(ShaContext& sha) {
    if (!sha.evp) sha.evp.reset(EVP_MD_CTX_new());
    if (!sha.evp) throw std::bad_alloc();
    Check(EVP_DigestInit_ex(sha.evp.get(), Sha1(), nullptr));
    sha.digest.fill(0);
}

void ShaUpdate(ShaContext& sha, const std::uint8_t* data, std::size_t length) {
    if (!sha.evp) throw std::logic_error("ShaUpdate before ShaInit");
    if (length > 0) Check(EVP_DigestUpdate(sha.evp.get(), data, length));
}

void ShaFinal(ShaContext& sha) {
    if (!sha.evp) throw std::logic_error("ShaFinal before ShaInit");
    unsigned int size = 0;
    Check(EVP_DigestFinal_ex(sha.evp.get(), sha.digest.data(), &size));
    if (size != sha.digest.size()) throw std::runtime_error("SHA-1 gave no 20-byte digest");
    std::reverse(sha.digest.begin(), sha.digest.end());
}
