// The mail component's failures, each with the message the customer sees in the error box.
#pragma once

#include <stdexcept>
#include <string>

class EMailError : public std::runtime_error {
  public:
    explicit EMailError(const std::string& message) : std::runtime_error(message) {}
};

class ESocketError : public std::runtime_error {
  public:
    explicit ESocketError(const std::string& message) : std::runtime_error(message) {}
};

class ECanceledError : public std::runtime_error {
  public:
    ECanceledError() : std::runtime_error("Operation has been canceled") {}
};

class ETimedOutError : public std::runtime_error {
  public:
    ETimedOutError() : std::runtime_error("Operation timed out") {}
};
