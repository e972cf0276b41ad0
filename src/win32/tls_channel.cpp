#include "tls_channel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <climits>

namespace {

// A host name, not an address, is named to the server; an address never is. Names beyond ASCII
// are left out too, as the name sent must be ASCII and the certificate is not checked anyway.
bool IsServerName(const std::string& host) {
    if (host.empty() || host.find(':') != std::string::npos) return false;  // IPv6
    if (std::any_of(host.begin(), host.end(), [](char c) { return (c & 0x80) != 0; }))
        return false;
    // A dotted IPv4 address is all digits and dots.
    return !std::all_of(host.begin(), host.end(),
                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// Every reason OpenSSL has queued for this thread, oldest first; the queue is emptied.
std::string QueuedReasons() {
    std::string reasons;
    for (unsigned long e; (e = ERR_get_error()) != 0;) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        if (!reasons.empty()) reasons += ", ";
        reasons += text;
    }
    return reasons;
}

}  // namespace

TlsChannel::~TlsChannel() {
    Reset();
}

void TlsChannel::Reset() {
    SSL_free(ssl_);  // with its two buffers
    SSL_CTX_free(context_);
    ssl_ = nullptr;
    context_ = nullptr;
    state_ = State::idle;
    plain_.clear();
    error_.clear();
}

void TlsChannel::Fail(const std::string& what, int result) {
    const int kind = ssl_ ? SSL_get_error(ssl_, result) : SSL_ERROR_SSL;
    std::string reasons = QueuedReasons();
    if (reasons.empty())
        reasons = kind == SSL_ERROR_ZERO_RETURN || kind == SSL_ERROR_SYSCALL
                      ? "the server closed the connection"
                      : "error " + std::to_string(kind);
    error_ = what + reasons;
    state_ = State::failed;
}

bool TlsChannel::Start(const std::string& host) {
    Reset();
    ERR_clear_error();
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_) {
        // Opportunistic encryption, as between mail servers: the certificate is not judged,
        // since refusing it would leave only clear text. TLS 1.2 at least, as on Linux.
        SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
        ssl_ = SSL_new(context_);
    }
    BIO* in = ssl_ ? BIO_new(BIO_s_mem()) : nullptr;
    BIO* out = in ? BIO_new(BIO_s_mem()) : nullptr;
    if (!out) {
        BIO_free(in);
        Fail("The TLS library could not start: ", 0);
        return false;
    }
    SSL_set_bio(ssl_, in, out);
    SSL_set_connect_state(ssl_);
    if (IsServerName(host)) {
        std::string name = host;
        if (name.back() == '.') name.pop_back();  // "mail.example." names the same server
        SSL_set_tlsext_host_name(ssl_, name.c_str());
    }
    state_ = State::handshaking;
    Advance();
    return true;
}

void TlsChannel::Advance() {
    if (state_ == State::handshaking) {
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        if (result == 1) {
            state_ = State::secured;
        } else {
            const int kind = SSL_get_error(ssl_, result);
            if (kind != SSL_ERROR_WANT_READ && kind != SSL_ERROR_WANT_WRITE)
                return Fail("Error during SSL handshake: ", result);
        }
    }
    if (state_ != State::secured) return;
    // Records that came with or after the handshake's last one.
    char buffer[16384];
    for (;;) {
        ERR_clear_error();
        const int got = SSL_read(ssl_, buffer, sizeof buffer);
        if (got > 0) {
            plain_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        const int kind = SSL_get_error(ssl_, got);
        // Waiting for more, or the server's close_notify: its closing the connection follows.
        if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_ZERO_RETURN) return;
        return Fail("Error while reading: ", got);
    }
}

void TlsChannel::Received(std::string_view bytes) {
    if (!Active()) return;
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX / 2));
        if (BIO_write(SSL_get_rbio(ssl_), bytes.data(), chunk) != chunk)
            return Fail("Error while reading: ", 0);
        bytes.remove_prefix(static_cast<std::size_t>(chunk));
    }
    Advance();
}

void TlsChannel::PeerClosed() {
    if (state_ != State::handshaking) return;
    // Everything that came before the close has been fed in and did not finish the handshake.
    error_ = "The remote host closed the connection";
    state_ = State::failed;
}

void TlsChannel::ConnectionLost() {
    if (Active()) state_ = State::failed;
}

bool TlsChannel::Write(std::string_view plain) {
    if (state_ != State::secured) {
        if (error_.empty()) error_ = "The connection is not secured";
        return false;
    }
    while (!plain.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(plain.size(), 1 << 20));
        ERR_clear_error();
        // The memory buffer takes everything: a write is never partial.
        const int put = SSL_write(ssl_, plain.data(), chunk);
        if (put <= 0) {
            Fail("Error while writing: ", put);
            return false;
        }
        plain.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

void TlsChannel::Shutdown() {
    if (state_ != State::secured) return;
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

std::string TlsChannel::TakePlain() {
    std::string got;
    got.swap(plain_);
    return got;
}

std::string TlsChannel::TakeOutgoing() {
    std::string out;
    if (!ssl_) return out;
    BIO* buffer = SSL_get_wbio(ssl_);
    const std::size_t pending = BIO_ctrl_pending(buffer);
    if (pending == 0) return out;
    out.resize(pending);
    const int got = BIO_read(buffer, out.data(), static_cast<int>(pending));
    out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return out;
}

std::string TlsChannel::Description() const {
    if (state_ != State::secured) return {};
    return std::string(SSL_get_version(ssl_)) + ", " + SSL_get_cipher_name(ssl_);
}
