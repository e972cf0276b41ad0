// The table of socket error texts.
#include "winsock_error_text.h"

namespace {

// One table row: an error number and the fixed text reported for it.
struct ErrorText {
    unsigned number;
    const char* text;
};

// WinsockErrorText scans these rows from front to back. Every number appears once, so the order of
// the rows does not change which text is found.
constexpr ErrorText kTexts[] = {
    {kWsaEInterrupted, "Interrupted function call"},
    {kWsaEAccess, "Permission denied"},
    {kWsaEWouldBlock, "Resource temporarily unavailable"},
    {kWsaEAddressInUse, "Address already in use"},
    {kWsaEAddressNotAvailable, "Cannot assign requested address"},
    {kWsaENetworkDown, "Network is down"},
    {kWsaENetworkUnreachable, "Network is unreachable"},
    {kWsaEConnectionAborted, "Software caused connection abort"},
    {kWsaEConnectionReset, "Connection reset by peer"},
    {kWsaENoBuffers, "No buffer space available"},
    {kWsaENotConnected, "Socket is not connected"},
    {kWsaETimedOut, "Connection timed out"},
    {kWsaEConnectionRefused, "Connection refused"},
    {kWsaEHostUnreachable, "No route to host"},
    {kWsaHostNotFound, "Host not found"},
    {kWsaTryAgain, "Nonauthoritative host not found"},
    {kWsaNoRecovery, "This is a nonrecoverable error"},
    {kWsaNoData, "Valid name, no data record of requested type"},
};

}  // namespace

// 0 means no error and yields an empty string. A number with no row, such as 10022, yields
// "Winsock Error No. 10022".
std::string WinsockErrorText(unsigned number) {
    if (number == 0) return {};
    for (const ErrorText& entry : kTexts)
        if (entry.number == number) return entry.text;
    return "Winsock Error No. " + std::to_string(number);
}
