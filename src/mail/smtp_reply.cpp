// The reply reader: the completeness test looks at the last line only, so a reply that arrives
// a byte at a time costs linear time, not a new split of everything received after each byte.
#include "smtp_reply.h"

#include <cctype>

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

std::vector<std::string> SplitReplyLines(std::string_view buffer) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (!IsBreak(buffer[i])) continue;
        lines.emplace_back(buffer.substr(start, i - start));
        if (buffer[i] == '\r' && i + 1 < buffer.size() && buffer[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < buffer.size()) lines.emplace_back(buffer.substr(start));
    return lines;
}

SmtpReplyReader::State SmtpReplyReader::Feed(std::string_view bytes) {
    if (state_ != State::Waiting) return state_;
    buffer_.append(bytes);
    if (!buffer_.empty() && buffer_.back() == '\n') {
        // A CR before the final LF belongs to it: a CR only ever pairs with the LF after it.
        std::size_t end = buffer_.size() - 1;
        if (end > 0 && buffer_[end - 1] == '\r') --end;
        std::size_t start = end;
        while (start > 0 && !IsBreak(buffer_[start - 1])) --start;
        const std::size_t length = end - start;
        if (length > 4 && buffer_[start + 3] != '-') state_ = State::Complete;
    }
    if (buffer_.size() > kMaxReply)
        state_ = State::TooLong;
    else if (state_ == State::Complete)
        lines_ = SplitReplyLines(buffer_);
    return state_;
}

std::optional<std::string> RejectedReplyText(std::string_view line) {
    if (line.substr(0, 1) == "2" || line.substr(0, 3) == "354") return std::nullopt;
    return std::string(line.size() > 3 ? line.substr(3) : std::string_view());
}

bool OffersExtension(const std::vector<std::string>& lines, std::string_view keyword) {
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() < 4) continue;
        std::string_view word = line.substr(4);
        word = word.substr(0, word.find_first_of(" \t"));
        if (word.size() != keyword.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(word[k])) ==
                   std::toupper(static_cast<unsigned char>(keyword[k]));
        if (same) return true;
    }
    return false;
}

bool IsPermanentRefusal(std::string_view line) {
    return line.substr(0, 1) == "5";
}
