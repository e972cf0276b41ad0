// What an eavesdropper may see after STARTTLS: nothing but TLS records.
#pragma once

#include <cstddef>
#include <string_view>

// The bytes are nothing but whole TLS records (content types 20 to 23, version 3.x): no line of
// clear text can hide among them. Empty bytes are no TLS.
inline bool IsTlsRecords(std::string_view bytes) {
    if (bytes.empty()) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 5) return false;
        const auto type = static_cast<unsigned char>(bytes[at]);
        const auto major = static_cast<unsigned char>(bytes[at + 1]);
        const std::size_t length = static_cast<unsigned char>(bytes[at + 3]) * 256u +
                                   static_cast<unsigned char>(bytes[at + 4]);
        if (type < 20 || type > 23 || major != 3 || length > 16384 + 2048) return false;
        at += 5 + length;
    }
    return at == bytes.size();
}
