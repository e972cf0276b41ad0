// A TLS client over a connection whose bytes its owner moves: OpenSSL's libssl over two memory
// buffers. The owner feeds in what arrived from the server and sends what the channel gives out,
// so the socket keeps its own non-blocking design. libssl is first touched by Start, that is only
// when a server has offered encryption.
#pragma once

#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

class TlsChannel {
  public:
    enum class State { idle, handshaking, secured, failed };

    TlsChannel() = default;
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Starts the client's handshake. Any certificate is taken; `host`, when it is a name and not
    // an address, is sent as the name of the certificate wanted. False (with Error set) when
    // libssl cannot even start one.
    bool Start(const std::string& host);
    // Takes bytes that arrived from the server: the handshake goes on, or they are decrypted.
    void Received(std::string_view bytes);
    // The server closed the connection in good order: a handshake in progress fails.
    void PeerClosed();
    // The connection failed: so does the session (the socket's error tells why).
    void ConnectionLost();
    // Encrypts bytes for the server; false (with Error set) when the connection is not secured.
    bool Write(std::string_view plain);
    // A close_notify for the server, as a polite end of the secured connection.
    void Shutdown();
    // What the server sent since the last call, decrypted.
    std::string TakePlain();
    // The bytes to send to the server since the last call (handshake records and encrypted data).
    std::string TakeOutgoing();
    // Back to idle: the session and its buffers are freed.
    void Reset();

    State CurrentState() const { return state_; }
    bool Active() const { return state_ == State::handshaking || state_ == State::secured; }
    // Why the handshake or the connection failed.
    const std::string& Error() const { return error_; }
    // The protocol and cipher of the secured connection ("TLSv1.3, TLS_AES_256_GCM_SHA384").
    std::string Description() const;

  private:
    void Advance();
    void Fail(const std::string& what, int result);

    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    State state_ = State::idle;
    std::string plain_;
    std::string error_;
};
