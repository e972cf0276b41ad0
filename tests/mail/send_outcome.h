// Runs one SendMail and tells which of the mail exceptions ended it, with its message.
#pragma once

#include <string>

#include "mail_errors.h"
#include "mime_error.h"
#include "xsmtp.h"

struct SendOutcome {
    std::string
        kind;  // "ok", "EMailError", "ESocketError", "ECanceledError", "ETimedOutError", ...
    std::string message;
};

inline SendOutcome Send(TXSMTP& smtp) {
    try {
        smtp.SendMail();
        return {"ok", ""};
    } catch (const EMailError& e) {
        return {"EMailError", e.what()};
    } catch (const ESocketError& e) {
        return {"ESocketError", e.what()};
    } catch (const ECanceledError& e) {
        return {"ECanceledError", e.what()};
    } catch (const ETimedOutError& e) {
        return {"ETimedOutError", e.what()};
    } catch (const EMIMEError& e) {
        return {"EMIMEError", e.what()};
    } catch (const std::exception& e) {
        return {"other", e.what()};
    }
}
