// libFuzzer target: any bytes as order mail the seller saved or fetched, read as one message
// and as an mbox. Nothing may crash or hang; every text that comes back is UTF-8, an mbox's
// messages are pieces of the input, and a message read whole keeps its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail_reader.h"
#include "unicode_text.h"

namespace {

void RequireText(const MailMessage& message) {
    for (const std::string* text :
         {&message.text, &message.subject, &message.fromName, &message.fromAddress})
        if (!IsValidUtf8(*text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const MailMessage one = ReadMailMessage(bytes);
    RequireText(one);
    if (one.raw != bytes) std::abort();

    for (const MailMessage& message : ReadMbox(bytes)) {
        RequireText(message);
        if (bytes.find(message.raw) == std::string_view::npos) std::abort();
    }
    LooksLikeMessage(bytes);
    return 0;
}
