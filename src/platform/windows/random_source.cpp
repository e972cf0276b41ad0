/*
 * Fills the buffer from the system's preferred generator through BCryptGenRandom. It takes a ULONG
 * count, so large buffers go in chunks of 0x10000000 bytes.
 */
#include "random_source.h"

#include <windows.h>
#include <bcrypt.h>

bool ReadSystemRandom(std::uint8_t* data, std::size_t size, std::string& error) {
    while (size > 0) {
        const ULONG chunk = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
        const NTSTATUS status =
            ::BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        // A negative NTSTATUS is a failure; its number is reported as it is.
        if (status < 0) {
            error = "BCryptGenRandom failed (status " + std::to_string(static_cast<long>(status)) + ")";
            return false;
        }
        data += chunk;
        size -= chunk;
    }
    return true;
}
