// libFuzzer target: a mail server's byte stream, cut into deliveries at fuzzer-chosen points,
// read as the client reads one reply after another through a whole dialogue. Multi-line
// replies, missing CRs, NUL bytes, huge lines and a close mid-reply all arrive here. The
// reader's verdict is checked against a plain re-reading of the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_require.h"
#include "smtp_reply.h"

namespace {

// The verdict the reader must reach on `bytes` received so far, worked out from a full split.
SmtpReplyReader::State Expected(const std::string& bytes) {
    SmtpReplyReader::State state = SmtpReplyReader::State::Waiting;
    if (!bytes.empty() && bytes.back() == '\n') {
        const std::string last = SplitReplyLines(bytes).back();
        if (last.size() > 4 && last[3] != '-') state = SmtpReplyReader::State::Complete;
    }
    return bytes.size() > SmtpReplyReader::kMaxReply ? SmtpReplyReader::State::TooLong : state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // One reply per step of a dialogue with a recipient and a copy: greeting, HELO, MAIL FROM,
    // two RCPT TO, DATA, the end of the message, QUIT.
    constexpr int kReplies = 8;
    // A fuzzer-chosen run of one byte may stand for a huge line without a huge input.
    const std::size_t repeat = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::size_t>(
                                                         0, SmtpReplyReader::kMaxReply + 16)
                                                   : 0;
    for (int step = 0; step < kReplies; ++step) {
        SmtpReplyReader reader;
        std::string received;
        SmtpReplyReader::State state = SmtpReplyReader::State::Waiting;
        while (state == SmtpReplyReader::State::Waiting) {
            if (input.remaining_bytes() == 0) return 0;  // the server closed mid-reply
            std::string delivery = input.ConsumeRandomLengthString(256);
            if (repeat != 0 && !delivery.empty() && delivery[0] == '\x7f')
                delivery.assign(repeat, delivery.size() > 1 ? delivery[1] : 'x');
            received += delivery;
            state = reader.Feed(delivery);
            // The full re-reading costs a split per delivery; a repeated run of a byte makes
            // replies too large for that to stay quick, and those need only end one way.
            if (received.size() <= 8192)
                FUZZ_REQUIRE(state == Expected(received));
            else if (received.size() > SmtpReplyReader::kMaxReply)
                FUZZ_REQUIRE(state == SmtpReplyReader::State::TooLong);
            FUZZ_REQUIRE(reader.Bytes() == received);
        }
        if (state == SmtpReplyReader::State::TooLong) return 0;  // the send ends with its error
        const auto& lines = reader.Lines();
        FUZZ_REQUIRE(!lines.empty());
        if (received.size() <= 8192) FUZZ_REQUIRE(lines == SplitReplyLines(received));
        const std::string& last = lines.back();
        FUZZ_REQUIRE(last.size() > 4 && last[3] != '-');
        for (const std::string& line : lines)
            FUZZ_REQUIRE(line.find_first_of("\r\n") == std::string::npos);
        // Feeding more after completion changes nothing: the next reply has a reader of its own.
        FUZZ_REQUIRE(reader.Feed("250 more\r\n") == SmtpReplyReader::State::Complete);
        FUZZ_REQUIRE(reader.Lines() == lines);
        const auto rejected = RejectedReplyText(last);
        if (rejected) {
            FUZZ_REQUIRE(last[0] != '2' && last.compare(0, 3, "354") != 0);
            FUZZ_REQUIRE(*rejected == last.substr(3));
            return 0;  // a rejected reply ends the dialogue
        }
        FUZZ_REQUIRE(last[0] == '2' || last.compare(0, 3, "354") == 0);
    }
    return 0;
}
