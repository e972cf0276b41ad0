#include "sha1.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace {

void Check(int ok) {
    if (ok != 1) throw std::runtime_error("libcrypto could not compute a SHA-1 digest");
}

}  // namespace

void ShaContext::Free::operator()(evp_md_ctx_st* ctx) const {
    EVP_MD_CTX_free(ctx);
}

void ShaInit(ShaContext& sha) {
    if (!sha.evp) sha.evp.reset(EVP_MD_CTX_new());
    if (!sha.evp) throw std::bad_alloc();
    Check(EVP_DigestInit_ex(sha.evp.get(), EVP_sha1(), nullptr));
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
