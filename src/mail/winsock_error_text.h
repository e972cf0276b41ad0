// Texts for the socket error numbers the mail component reports (the Winsock numbering, which
// the customer's error box and the seller's support notes have always used).
#pragma once

#include <string>

// Error numbers the component reports.
enum WinsockError : unsigned {
    kWsaEInterrupted = 10004,
    kWsaEAccess = 10013,
    kWsaEWouldBlock = 10035,
    kWsaEAddressInUse = 10048,
    kWsaEAddressNotAvailable = 10049,
    kWsaENetworkDown = 10050,
    kWsaENetworkUnreachable = 10051,
    kWsaEConnectionAborted = 10053,
    kWsaEConnectionReset = 10054,
    kWsaENoBuffers = 10055,
    kWsaENotConnected = 10057,
    kWsaETimedOut = 10060,
    kWsaEConnectionRefused = 10061,
    kWsaEHostUnreachable = 10065,
    kWsaHostNotFound = 11001,
    kWsaTryAgain = 11002,
    kWsaNoRecovery = 11003,
    kWsaNoData = 11004,
};

// Empty for 0; "Winsock Error No. " and the number for a number without a text of its own.
std::string WinsockErrorText(unsigned number);
