// Gathers one SMTP reply from the server's bytes as they arrive, and judges it. Kept apart from
// the socket so any byte stream, cut anywhere, can be fed to it without a network.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SmtpReplyReader {
  public:
    // A longer reply (or one that never ends its line) is refused rather than kept growing.
    static constexpr std::size_t kMaxReply = 64 * 1024;

    enum class State { Waiting, Complete, TooLong };

    // Adds what the socket delivered. The reply is complete when the bytes so far end with a
    // line feed and their last line has more than four characters and no "-" as its fourth.
    State Feed(std::string_view bytes);

    State Current() const { return state_; }
    // Every line of the reply (CR LF, LF or CR end a line); the last one is judged.
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::string& Bytes() const { return buffer_; }

  private:
    std::string buffer_;
    std::vector<std::string> lines_;
    State state_ = State::Waiting;
};

// Cuts a reply into its lines: CR LF, a lone LF and a lone CR each end one.
std::vector<std::string> SplitReplyLines(std::string_view buffer);

// None when the line accepts the command ("2xx", or "354" at any step); otherwise the text the
// error carries: the line from its fourth character on.
std::optional<std::string> RejectedReplyText(std::string_view line);

// The reply to EHLO names `keyword` among the extensions on its lines after the first (the
// first word after the code and its separator; case does not matter).
bool OffersExtension(const std::vector<std::string>& lines, std::string_view keyword);

// The server did not take the command at all (a 5xx reply): after EHLO, HELO is tried.
bool IsPermanentRefusal(std::string_view line);
