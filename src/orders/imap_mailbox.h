// Reading an IMAP mailbox without changing it: libcurl makes the connection (TLS verified, the
// login), and the mailbox is opened read-only (EXAMINE) and read with BODY.PEEK, which leaves
// every flag as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImapAddress {
    bool tls = true;  // imaps:// (TLS from the start); imap:// must upgrade with STARTTLS
    std::string user, host, mailbox;
    int port = 0;              // 0: the scheme's own
    std::string Name() const;  // the address again, without any password: the mailbox's name
};

// imaps://USER@HOST[:PORT]/MAILBOX (INBOX when none). A password in the address is refused:
// it would stay in the shell's history and the process list.
bool ParseImapAddress(const std::string& text, ImapAddress& address, std::string& error);

struct ImapMessage {
    std::uint64_t uid = 0;
    std::int64_t arrived = 0;  // the server's INTERNALDATE, seconds since 1970; 0 unknown
    std::string bytes;
};

class ImapMailbox {
  public:
    ImapMailbox();
    ~ImapMailbox();
    ImapMailbox(const ImapMailbox&) = delete;
    ImapMailbox& operator=(const ImapMailbox&) = delete;

    // Connects, logs in and opens the mailbox read-only. `caFile` empty: the system's
    // certificates.
    bool Open(const ImapAddress& address, const std::string& password, const std::string& caFile,
              std::string& error);
    std::uint64_t UidValidity() const { return uidValidity_; }
    // The UIDs above `after`, in ascending order.
    bool UidsAfter(std::uint64_t after, std::vector<std::uint64_t>& uids, std::string& error);
    // The messages with the given UIDs (one command for them all).
    bool Fetch(const std::vector<std::uint64_t>& uids, std::vector<ImapMessage>& messages,
               std::string& error);
    void Close();

  private:
    struct Reply;
    bool Command(const std::string& command, Reply& reply, std::string& error);
    bool SendAll(const std::string& bytes, std::string& error);
    bool ReadLine(std::string& line, std::string& error);
    bool ReadBytes(std::size_t count, std::string& bytes, std::string& error);
    bool Fill(std::string& error);

    void* curl_ = nullptr;
    std::string buffer_;
    int tag_ = 0;
    std::uint64_t uidValidity_ = 0;
};
