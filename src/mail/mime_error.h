// The encoders' own failure: a quoted-printable paragraph that does not fit the encoder's buffer.
#pragma once

#include <stdexcept>
#include <string>

class EMIMEError : public std::runtime_error {
  public:
    explicit EMIMEError(const std::string& message) : std::runtime_error(message) {}
};
