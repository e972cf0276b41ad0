// SHA-1 (FIPS 180-1) by libcrypto. The finished digest is kept in reverse byte order, the form
// in which the encrypted report section reads it as a number and as a key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

struct evp_md_ctx_st;

struct ShaContext {
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> evp;
    // The standard digest with its bytes reversed (its last byte first); zero until ShaFinal.
    std::array<std::uint8_t, 20> digest{};
};

// Each throws std::runtime_error when libcrypto fails (it has no SHA-1, or no memory).
void ShaInit(ShaContext& sha);
void ShaUpdate(ShaContext& sha, const std::uint8_t* data, std::size_t length);
void ShaFinal(ShaContext& sha);
