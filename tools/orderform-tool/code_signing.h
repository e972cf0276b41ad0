// Signs a packed Windows program (Authenticode) with osslsigncode, found on the PATH.
#pragma once

#include <string>

struct CodeSigning {
    std::string certificate;   // PEM (or DER): the signer's certificate, its chain may follow
    std::string key;           // the private key that goes with it
    std::string passwordFile;  // the key's password in a file, for an encrypted key; else empty
    std::string timestampUrl;  // an RFC 3161 time-stamping server, or empty for none
};

// Whether `key` (a file) is a PEM key stored under a password.
bool KeyIsEncrypted(const std::string& key);

// Runs `osslsigncode sign` on `in`, writing the signed program to `out` (a new file). False with
// one or more lines in `error` (osslsigncode's own output included) when it could not sign.
bool SignWindowsProgram(const CodeSigning& signing, const std::string& in, const std::string& out,
                        std::string& error);
