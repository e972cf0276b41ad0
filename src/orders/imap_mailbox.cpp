/*
 * Reads messages from an IMAP mailbox, speaking IMAP itself over a connection that libcurl only
 * opens. Open connects with CONNECT_ONLY, selects the mailbox read-only with EXAMINE and keeps its
 * UIDVALIDITY. Command sends each tagged command through SendAll and reads the answer through
 * ReadLine and ReadBytes, which take from buffer_ as Fill tops it up. UidsAfter lists the UIDs
 * above a given one, and Fetch brings their raw bytes and arrival times with BODY.PEEK, so no
 * message is marked seen. Open must succeed before the other calls; Close, which the destructor
 * also runs, logs out and frees the handle.
 */
#include "imap_mailbox.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// Each send or receive waits up to a minute for the socket. A server that stays silent that long
// fails the call.
constexpr int kWaitMs = 60000;
// 256 MiB. A literal announced as larger than this is refused before any of it is read.
constexpr std::size_t kLargestMessage = std::size_t{256} << 20;

// Turns each %XX into one byte, so "a%2Fb" becomes "a/b". On a short or non-hex escape it sets ok
// to false and returns what was decoded before the escape.
std::string PercentDecoded(const std::string& text, bool& ok) {
    std::string out;
    ok = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        // Fewer than two characters after the '%' fail, so "ab%4" is refused.
        if (i + 2 >= text.size() + 0 || hex(text[i + 1]) < 0 || hex(text[i + 2]) < 0) {
            ok = false;
            return out;
        }
        out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
        i += 2;
    }
    return out;
}

// An IMAP quoted string.
std::string Quoted(const std::string& text) {
    // A backslash goes before each quote and backslash, so a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads digits from at and leaves at just past them. It stops after 19 digits, which always fit in
// 64 bits, and returns false with value 0 when no digit is there.
bool ParseNumber(const std::string& text, std::size_t& at, std::uint64_t& value) {
    const std::size_t from = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 19)
        value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    return at > from;
}

// Converts an IMAP date to seconds since 1970 in UTC. It gives 0 when the seven fields do not
// parse or the month name is unknown.
std::int64_t ParseInternalDate(const std::string& text) {
    // "13-Dec-2026 09:50:52 +0000"
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int day, year, hour, minute, second, zone;
    char month[4] = {};
    // %3s takes exactly the three-letter month before the '-'. The zone reads as a signed number,
    // so "+0130" gives 130 and "-0500" gives -500.
    if (std::sscanf(text.c_str(), "%d-%3s-%d %d:%d:%d %d", &day, month, &year, &hour, &minute,
                    &second, &zone) != 7)
        return 0;
    int m = 0;
    while (m < 12 && std::strcmp(kMonths[m], month) != 0) ++m;
    if (m == 12) return 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = m;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const int sign = zone < 0 ? -1 : 1;
    // The zone is hours and minutes, not a number of minutes. Trace: 130 gives 1*3600 + 30*60 =
    // 5400 seconds, so 10:00 at +0130 becomes 08:30 UTC.
    const int offset = sign * ((std::abs(zone) / 100) * 3600 + (std::abs(zone) % 100) * 60);
    // timegm reads tm as UTC; subtracting the zone offset moves the local time to UTC.
    return static_cast<std::int64_t>(timegm(&tm)) - offset;
}

}  // namespace

std::string ImapAddress::Name() const {
    return std::string(tls ? "imaps://" : "imap://") + user + "@" +
           (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
           (port ? ":" + std::to_string(port) : "") + "/" + mailbox;
}

bool ParseImapAddress(const std::string& text, ImapAddress& address, std::string& error) {
    std::string rest;
    if (text.rfind("imaps://", 0) == 0) {
        address.tls = true;
        rest = text.substr(8);
    } else if (text.rfind("imap://", 0) == 0) {
        address.tls = false;
        rest = text.substr(7);
    } else {
        error = text + " is no imaps:// address";
        return false;
    }
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // The last '@' splits user from host, and an empty user is refused.
    const std::size_t at = authority.rfind('@');
    if (at == std::string::npos || at == 0) {
        error = text + " names no user (imaps://USER@HOST/MAILBOX)";
        return false;
    }
    const std::string userInfo = authority.substr(0, at);
    // A ':' in the user part would carry a password, so the address is refused outright.
    if (userInfo.find(':') != std::string::npos) {
        error =
            "the address holds a password; give it in ORDERFORM_IMAP_PASSWORD or at the "
            "prompt instead";
        return false;
    }
    bool ok = true;
    address.user = PercentDecoded(userInfo, ok);
    std::string hostPort = authority.substr(at + 1);
    // An IPv6 address is written in brackets; its port follows them.
    const std::size_t bracket = hostPort.rfind(']');
    const std::size_t colon = hostPort.rfind(':');
    // A ':' counts as the port separator only when it comes after any ']'. In "[::1]" the colons
    // lie inside the brackets and no port is read.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        const std::string port = hostPort.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        // end must reach the end of the text, so "99x" and "" are refused as well as numbers
        // outside 1 to 65535.
        if (port.empty() || *end || value < 1 || value > 65535) {
            error = text + " has a port that is no number from 1 to 65535";
            return false;
        }
        address.port = static_cast<int>(value);
        hostPort = hostPort.substr(0, colon);
    }
    // The brackets are dropped from the host; Name and Open add them again for any host with a
    // ':'.
    if (hostPort.size() > 2 && hostPort.front() == '[' && hostPort.back() == ']')
        hostPort = hostPort.substr(1, hostPort.size() - 2);
    address.host = hostPort;
    // One trailing slash is dropped, so "INBOX/" and "INBOX" name the same mailbox.
    if (!path.empty() && path.back() == '/') path.pop_back();
    address.mailbox = path.empty() ? "INBOX" : PercentDecoded(path, ok);
    if (!ok || address.host.empty()) {
        error = text + " is no imaps://USER@HOST/MAILBOX address";
        return false;
    }
    // Every byte of user, mailbox and host must be printable ASCII, from 0x20 to 0x7E.
    for (char c : address.user + address.mailbox + address.host)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            error = text + ": only ASCII letters are supported in the user, host and mailbox";
            return false;
        }
    return true;
}

struct ImapMailbox::Reply {
    // Each untagged response line, with its literals: a literal's place in the line is marked
    // by a byte 0x01.
    struct Untagged {
        std::string line;
        std::vector<std::string> literals;
    };
    // In the order the server sent them, before the tagged line.
    std::vector<Untagged> untagged;
    std::string status;  // the tagged line after the tag
};

// libcurl's global setup runs once per process, before the first easy handle is made, whichever
// mailbox object comes first.
ImapMailbox::ImapMailbox() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ImapMailbox::~ImapMailbox() {
    Close();
}

// Does nothing when not connected. The LOGOUT outcome is ignored, and the handle is freed either
// way.
void ImapMailbox::Close() {
    if (!curl_) return;
    Reply ignored;
    std::string error;
    Command("LOGOUT", ignored, error);
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
}

// When connecting fails, the handle is freed here. When EXAMINE or the UIDVALIDITY check fails,
// curl_ stays set, so Close or the destructor logs out and frees it.
bool ImapMailbox::Open(const ImapAddress& address, const std::string& password,
                       const std::string& caFile, std::string& error) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "cannot start libcurl";
        return false;
    }
    curl_ = curl;
    // The URL carries neither user nor mailbox: the credentials go by option and the mailbox by
    // EXAMINE.
    const std::string url =
        std::string(address.tls ? "imaps://" : "imap://") +
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        (address.port ? ":" + std::to_string(address.port) : "") + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, address.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // libcurl only connects, and every later byte goes through curl_easy_send and curl_easy_recv.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "imap,imaps");
    // The password never crosses the network in the clear.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    // The server certificate and its host name are both checked. caFile, when given, names the CA
    // certificates used to check them.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // The error buffer lives on this stack frame. It is unset right after the call so that libcurl
    // holds no pointer to it once Open returns.
    char curlError[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK) {
        error = address.Name() + ": " + (curlError[0] ? curlError : curl_easy_strerror(rc));
        curl_easy_cleanup(curl);
        curl_ = nullptr;
        return false;
    }
    Reply reply;
    if (!Command("EXAMINE " + Quoted(address.mailbox), reply, error)) {
        error = address.Name() + ": " + error;
        return false;
    }
    for (const auto& untagged : reply.untagged) {
        // "[UIDVALIDITY " is 13 characters long, so the number starts at at + 13. If no line
        // carries it, the value stays 0 and Open fails.
        const std::size_t at = untagged.line.find("[UIDVALIDITY ");
        if (at == std::string::npos) continue;
        std::size_t from = at + 13;
        ParseNumber(untagged.line, from, uidValidity_);
    }
    if (uidValidity_ == 0) {
        error = address.Name() + ": the server gave no UIDVALIDITY";
        return false;
    }
    return true;
}

// Loops over partial sends. On CURLE_AGAIN it polls for writability for up to kWaitMs, and a
// time-out or poll error ends the send with an error.
bool ImapMailbox::SendAll(const std::string& bytes, std::string& error) {
    CURL* curl = static_cast<CURL*>(curl_);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t n = 0;
        const CURLcode rc = curl_easy_send(curl, bytes.data() + sent, bytes.size() - sent, &n);
        if (rc == CURLE_AGAIN) {
            curl_socket_t socket = CURL_SOCKET_BAD;
            curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket);
            pollfd p{static_cast<int>(socket), POLLOUT, 0};
            if (::poll(&p, 1, kWaitMs) <= 0) {
                error = "the server takes nothing more";
                return false;
            }
            continue;
        }
        if (rc != CURLE_OK) {
            error = std::string("cannot send to the server: ") + curl_easy_strerror(rc);
            return false;
        }
        sent += n;
    }
    return true;
}

// Appends the bytes of one successful receive, up to 64 KiB, and returns. A receive of 0 bytes
// means the server closed. CURLE_AGAIN polls for readability and tries again.
bool ImapMailbox::Fill(std::string& error) {
    CURL* curl = static_cast<CURL*>(curl_);
    char chunk[65536];
    for (;;) {
        std::size_t n = 0;
        const CURLcode rc = curl_easy_recv(curl, chunk, sizeof chunk, &n);
        if (rc == CURLE_OK) {
            if (n == 0) {
                error = "the server closed the connection";
                return false;
            }
            buffer_.append(chunk, n);
            return true;
        }
        if (rc != CURLE_AGAIN) {
            error = std::string("cannot read from the server: ") + curl_easy_strerror(rc);
            return false;
        }
        curl_socket_t socket = CURL_SOCKET_BAD;
        curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket);
        pollfd p{static_cast<int>(socket), POLLIN, 0};
        if (::poll(&p, 1, kWaitMs) <= 0) {
            error = "the server did not answer";
            return false;
        }
    }
}

// Returns the next line without its CR LF. If more than 1 MiB gathers with no line end, the read
// fails instead of growing further.
bool ImapMailbox::ReadLine(std::string& line, std::string& error) {
    std::size_t eol;
    while ((eol = buffer_.find("\r\n")) == std::string::npos) {
        if (buffer_.size() > (1u << 20)) {
            error = "the server sent a line longer than a megabyte";
            return false;
        }
        if (!Fill(error)) return false;
    }
    line = buffer_.substr(0, eol);
    buffer_.erase(0, eol + 2);
    return true;
}

// Takes exactly count bytes; anything past them stays in buffer_ for the next line.
bool ImapMailbox::ReadBytes(std::size_t count, std::string& bytes, std::string& error) {
    while (buffer_.size() < count)
        if (!Fill(error)) return false;
    bytes = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return true;
}

bool ImapMailbox::Command(const std::string& command, Reply& reply, std::string& error) {
    if (!curl_) {
        error = "not connected";
        return false;
    }
    // Tags run of1, of2 and so on for the life of the object. A command with tag of5 ends at "of5
    // OK ..." with true; "of5 NO ..." yields "the server refused EXAMINE: NO ...".
    const std::string tag = "of" + std::to_string(++tag_);
    if (!SendAll(tag + " " + command + "\r\n", error)) return false;
    for (;;) {
        std::string line;
        if (!ReadLine(line, error)) return false;
        // The tag is matched together with its blank, so the tag "of1" does not end on a line
        // starting "of10 ".
        if (line.rfind(tag + " ", 0) == 0) {
            reply.status = line.substr(tag.size() + 1);
            // Only a status starting with OK succeeds; NO and BAD fail.
            if (reply.status.rfind("OK", 0) == 0) return true;
            error =
                "the server refused " + command.substr(0, command.find(' ')) + ": " + reply.status;
            return false;
        }
        if (line.rfind("* ", 0) != 0) continue;  // a continuation request we did not ask for
        Reply::Untagged untagged;
        // A line that ends in {N} goes on after N bytes of literal data.
        for (;;) {
            std::size_t open;
            if (!line.empty() && line.back() == '}' &&
                (open = line.rfind('{')) != std::string::npos) {
                std::size_t at = open + 1;
                std::uint64_t size = 0;
                // The digits must run right up to the closing '}', so "{x}" or "{5 }" stays plain
                // text.
                if (ParseNumber(line, at, size) && at == line.size() - 1) {
                    if (size > kLargestMessage) {
                        error = "the server sent a message larger than 256 MB";
                        return false;
                    }
                    std::string literal;
                    if (!ReadBytes(static_cast<std::size_t>(size), literal, error)) return false;
                    untagged.line += line.substr(0, open) + '\x01';
                    untagged.literals.push_back(std::move(literal));
                    if (!ReadLine(line, error)) return false;
                    continue;
                }
            }
            untagged.line += line;
            break;
        }
        reply.untagged.push_back(std::move(untagged));
    }
}

// Trace: after 41 sends "UID SEARCH UID 42:*"; a reply "* SEARCH 40" adds nothing. Results are
// appended to uids, and the whole vector is then sorted with duplicates removed.
bool ImapMailbox::UidsAfter(std::uint64_t after, std::vector<std::uint64_t>& uids,
                            std::string& error) {
    Reply reply;
    if (!Command("UID SEARCH UID " + std::to_string(after + 1) + ":*", reply, error)) return false;
    for (const auto& untagged : reply.untagged) {
        if (untagged.line.rfind("* SEARCH", 0) != 0) continue;
        // 8 is the length of "* SEARCH".
        std::size_t at = 8;
        while (at < untagged.line.size()) {
            if (untagged.line[at] == ' ') {
                ++at;
                continue;
            }
            std::uint64_t uid = 0;
            // Reading stops at the first token that is not a number.
            if (!ParseNumber(untagged.line, at, uid)) break;
            // n:* always holds the highest UID, even one below n.
            if (uid > after) uids.push_back(uid);
        }
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return true;
}

// An empty list returns true without a command. For {7,9} it sends "UID FETCH 7,9 (UID
// INTERNALDATE BODY.PEEK[])". New messages are appended and the whole vector is sorted by UID.
bool ImapMailbox::Fetch(const std::vector<std::uint64_t>& uids, std::vector<ImapMessage>& messages,
                        std::string& error) {
    if (uids.empty()) return true;
    std::string set;
    for (std::uint64_t uid : uids) set += (set.empty() ? "" : ",") + std::to_string(uid);
    Reply reply;
    if (!Command("UID FETCH " + set + " (UID INTERNALDATE BODY.PEEK[])", reply, error))
        return false;
    for (const auto& untagged : reply.untagged) {
        const std::string& line = untagged.line;
        const std::size_t fetch = line.find(" FETCH (");
        if (fetch == std::string::npos) continue;
        ImapMessage message;
        bool haveBody = false;
        // Indexes the literals of this line in the order of their 0x01 marks; each mark passed
        // uses up one.
        std::size_t literal = 0;
        std::size_t at = fetch + 8;
        while (at < line.size() && line[at] != ')') {
            if (line[at] == ' ') {
                ++at;
                continue;
            }
            if (line.compare(at, 4, "UID ") == 0) {
                at += 4;
                ParseNumber(line, at, message.uid);
            } else if (line.compare(at, 14, "INTERNALDATE \"") == 0) {
                const std::size_t end = line.find('"', at + 14);
                if (end == std::string::npos) break;
                message.arrived = ParseInternalDate(line.substr(at + 14, end - at - 14));
                at = end + 1;
            } else if (line.compare(at, 7, "BODY[] ") == 0) {
                at += 7;
                if (at < line.size() && line[at] == '\x01' && literal < untagged.literals.size()) {
                    message.bytes = untagged.literals[literal++];
                    haveBody = true;
                    ++at;
                } else if (line.compare(at, 3, "NIL") == 0) {
                    at += 3;
                    haveBody = true;
                } else if (at < line.size() && line[at] == '"') {
                    const std::size_t end = line.find('"', at + 1);
                    if (end == std::string::npos) break;
                    message.bytes = line.substr(at + 1, end - at - 1);
                    haveBody = true;
                    at = end + 1;
                } else {
                    break;
                }
            } else {
                // An item we did not ask for (FLAGS, say): skip one atom or list.
                int depth = 0;
                while (at < line.size()) {
                    const char c = line[at];
                    if (c == '\x01') ++literal;
                    if (c == '(') ++depth;
                    if (c == ')' && depth-- == 0) break;
                    ++at;
                    if (c == ' ' && depth == 0) break;
                }
            }
        }
        // An entry is kept only if it has a nonzero UID and a body; any other entry is dropped.
        if (haveBody && message.uid != 0) messages.push_back(std::move(message));
    }
    std::sort(messages.begin(), messages.end(),
              [](const ImapMessage& a, const ImapMessage& b) { return a.uid < b.uid; });
    return true;
}
