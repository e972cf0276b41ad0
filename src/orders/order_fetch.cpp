/*
 * Reads order mail from one source into the order book. FetchOrders picks IMAP by the address
 * prefix, a Maildir by a folder, and otherwise a single file, which may be an mbox. AddMessage
 * keys each message by its Message-ID or a digest of its raw bytes. It skips messages already
 * stored whole, adds new orders and replaces ones stored with problems. A file or Maildir is
 * written in one transaction through InTransaction. IMAP commits one transaction per batch of up
 * to 100 UIDs, together with the mailbox mark, so a broken fetch resumes after the last committed
 * batch.
 */
#include "order_fetch.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "imap_mailbox.h"
#include "report_decryptor.h"

namespace {

namespace fs = std::filesystem;

// Messages asked for per IMAP fetch and committed per transaction: 250 new UIDs go as batches of
// 100, 100 and 50.
constexpr std::size_t kImapBatch = 100;

// The whole file goes into `bytes`. An exception while copying is turned into badbit, so it
// reports the same error as a file that would not open.
bool ReadFileBytes(const fs::path& path, std::string& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
        try {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {
            in.setstate(std::ios::badbit);
        }
    }
    // `!in` catches a failed open, and bad() catches the exception above.
    if (!in || in.bad()) {
        error = "cannot read " + path.string();
        return false;
    }
    return true;
}

// Seconds since the epoch, or 0 when stat fails; 0 is the arrival time OrderFromMessage treats as
// unknown.
std::int64_t ModifiedTime(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtime) : 0;
}

// The key that recognises a message in later fetches. A message with a Message-ID is known by it,
// so a resent copy with other bytes is still known; otherwise its raw bytes decide.
std::string KeyOf(const MailMessage& message) {
    if (!message.messageId.empty()) return "message-id:" + message.messageId;
    return "sha256:" + MessageDigest(message.raw);
}

// Adds one message to the book, counting what became of it.
bool AddMessage(OrderBook& book, const MailMessage& message, const FetchSettings& settings,
                const std::string& source, std::int64_t arrived, FetchCounts& counts,
                std::string& error) {
    const std::string key = KeyOf(message);
    std::optional<OrderBook::Stored> stored;
    if (!book.Find(key, stored, error)) return false;
    // Stored and read whole: nothing to do. Stored with problems falls through and is read again.
    if (stored && !stored->problems) {
        ++counts.known;
        return true;
    }
    Order order;
    // Messages that are no order are counted but nothing is stored for them.
    if (!OrderFromMessage(message, settings.keys, source, arrived, order)) {
        ++counts.notOrders;
        return true;
    }
    order.key = key;
    if (stored) {
        // Kept before with problems (its key was not given, say): read again, and stored anew
        // once it reads whole.
        ++counts.known;
        // Still unreadable: the stored copy stays as it was, and the message counts only as known.
        if (!order.problems.empty()) return true;
        // The replacement keeps the number the book gave the stored order.
        order.number = stored->number;
        if (!book.Replace(order, error)) return false;
        ++counts.reread;
        return true;
    }
    if (!book.Add(order, error)) return false;
    ++counts.added;
    // An order with problems is stored anyway, so a later fetch can read it again and replace it.
    if (!order.problems.empty()) ++counts.problems;
    return true;
}

// Runs `work` in one transaction.
template <class Work>
bool InTransaction(OrderBook& book, std::string& error, Work work) {
    // Rollback runs on a failed step or a failed commit, so a source adds nothing when any of its
    // messages fails. Rollback's own result is ignored, since `error` already holds the first
    // reason.
    if (!book.Begin(error)) return false;
    if (!work()) {
        book.Rollback();
        return false;
    }
    if (!book.Commit(error)) {
        book.Rollback();
        return false;
    }
    return true;
}

bool FetchFile(OrderBook& book, const fs::path& path, const FetchSettings& settings,
               FetchCounts& counts, std::string& error) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    // A single saved message takes the file's modification time as its arrival. Messages in an
    // mbox get 0 below, so only their own received time is used.
    const std::int64_t mtime = ModifiedTime(path);
    return InTransaction(book, error, [&] {
        if (LooksLikeMbox(bytes)) {
            for (const MailMessage& message : ReadMbox(bytes))
                if (!AddMessage(book, message, settings, path.string(), 0, counts, error))
                    return false;
            return true;
        }
        return AddMessage(book, ReadMailMessage(bytes), settings, path.string(), mtime, counts,
                          error);
    });
}

// A Maildir's messages are in new/ and cur/; they are read, never moved or renamed.
bool FetchMaildir(OrderBook& book, const fs::path& folder, const FetchSettings& settings,
                  FetchCounts& counts, std::string& error) {
    std::error_code ec;
    // A folder counts as a Maildir when either cur/ or new/ exists; a missing one is skipped
    // below.
    if (!fs::is_directory(folder / "cur", ec) && !fs::is_directory(folder / "new", ec)) {
        error = folder.string() + " is a folder but no Maildir (it has no cur/ or new/)";
        return false;
    }
    std::vector<fs::path> files;
    for (const char* sub : {"new", "cur"}) {
        if (!fs::is_directory(folder / sub, ec)) continue;
        // Names starting with a dot are skipped. A listing error ends the loop with `ec` set, and
        // the fetch fails before anything is written.
        for (fs::directory_iterator it(folder / sub, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().filename().string()[0] != '.')
                files.push_back(it->path());
        if (ec) {
            error = "cannot list " + (folder / sub).string() + ": " + ec.message();
            return false;
        }
    }
    // Sorting by full path puts cur/ files before new/ ones and makes the order independent of the
    // directory listing.
    std::sort(files.begin(), files.end());
    return InTransaction(book, error, [&] {
        for (const fs::path& file : files) {
            std::string bytes;
            if (!ReadFileBytes(file, bytes, error)) {
                // Delivered and moved by the mail server while we looked: read next time.
                if (!fs::exists(file)) continue;
                return false;
            }
            if (!AddMessage(book, ReadMailMessage(bytes), settings, file.string(),
                            ModifiedTime(file), counts, error))
                return false;
        }
        return true;
    });
}

bool FetchImap(OrderBook& book, const std::string& source, const FetchSettings& settings,
               FetchCounts& counts, std::string& error) {
    ImapAddress address;
    if (!ParseImapAddress(source, address, error)) return false;
    std::string password;
    // A missing password callback, or one that fails without giving a reason, is reported as "no
    // password".
    if (!settings.password || !settings.password(address.Name(), password, error)) {
        if (error.empty()) error = address.Name() + ": no password";
        return false;
    }
    ImapMailbox mailbox;
    if (!mailbox.Open(address, password, settings.caFile, error)) return false;
    std::optional<OrderBook::MailboxMark> mark;
    if (!book.GetMark(address.Name(), mark, error)) return false;
    // A new UIDVALIDITY means the server numbered the mailbox anew: everything is read again,
    // and what the book holds already is known by its Message-ID or digest.
    const std::uint64_t after =
        mark && mark->uidValidity == mailbox.UidValidity() ? mark->lastUid : 0;
    std::vector<std::uint64_t> uids;
    if (!mailbox.UidsAfter(after, uids, error)) {
        error = address.Name() + ": " + error;
        return false;
    }
    // For 250 UIDs the slices are [0,100), [100,200) and [200,250); min keeps the last slice
    // inside the vector.
    for (std::size_t from = 0; from < uids.size(); from += kImapBatch) {
        const std::vector<std::uint64_t> batch(
            uids.begin() + static_cast<std::ptrdiff_t>(from),
            uids.begin() + static_cast<std::ptrdiff_t>(std::min(uids.size(), from + kImapBatch)));
        std::vector<ImapMessage> messages;
        if (!mailbox.Fetch(batch, messages, error)) {
            error = address.Name() + ": " + error;
            return false;
        }
        // The mark moves past every message asked for, so each must have come whole.
        for (const std::uint64_t uid : batch) {
            if (std::none_of(messages.begin(), messages.end(),
                             [uid](const ImapMessage& m) { return m.uid == uid; })) {
                error = address.Name() + ": the server did not send message UID " +
                        std::to_string(uid) + "; nothing of this batch is kept, try again";
                return false;
            }
        }
        // A batch's orders and its mark commit together. When a later batch fails, the earlier
        // ones stay stored and the next fetch starts after them.
        const bool stored = InTransaction(book, error, [&] {
            for (const ImapMessage& message : messages)
                if (!AddMessage(book, ReadMailMessage(message.bytes), settings,
                                address.Name() + ";UID=" + std::to_string(message.uid),
                                message.arrived, counts, error))
                    return false;
            return book.SetMark(address.Name(), {mailbox.UidValidity(), batch.back()}, error);
        });
        if (!stored) return false;
    }
    // A first visit to an empty mailbox still records its UIDVALIDITY, with last UID 0, so a later
    // renumbering can be seen.
    if (uids.empty() && !mark)
        return InTransaction(book, error, [&] {
            return book.SetMark(address.Name(), {mailbox.UidValidity(), after}, error);
        });
    return true;
}

}  // namespace

// A message is an order when decryption found at least one section, or when something in it could
// not be read.
bool OrderFromMessage(const MailMessage& message, const std::vector<SellerKey>& keys,
                      const std::string& source, std::int64_t arrived, Order& order) {
    const DecryptedReport report = DecryptReport(message.text, keys);
    if (report.sections == 0 && message.problems.empty()) return false;
    // The message's own received time wins; `arrived` is used only when that is 0.
    order.received = message.received ? message.received : arrived;
    order.fromName = message.fromName;
    order.fromAddress = message.fromAddress;
    order.subject = message.subject;
    order.lines = report.text;
    order.problems = message.problems;
    order.problems.insert(order.problems.end(), report.problems.begin(), report.problems.end());
    // An order kept only for its read problems gets this reason too, which tells why it has no
    // lines.
    if (report.sections == 0) order.problems.push_back("the message holds no encrypted section");
    order.notes = report.notes;
    order.source = source;
    return true;
}

bool FetchOrders(OrderBook& book, const std::string& source, const FetchSettings& settings,
                 FetchCounts& counts, std::string& error) {
    // Addresses are told apart by prefix alone; anything else is taken as a path.
    if (source.rfind("imaps://", 0) == 0 || source.rfind("imap://", 0) == 0)
        return FetchImap(book, source, settings, counts, error);
    std::error_code ec;
    const fs::path path(source);
    // A filesystem error here reads as "not a folder" and then "not a file", so it ends in the "no
    // such file or folder" error.
    if (fs::is_directory(path, ec)) return FetchMaildir(book, path, settings, counts, error);
    if (!fs::is_regular_file(path, ec)) {
        error = "cannot read " + source + ": no such file or folder";
        return false;
    }
    return FetchFile(book, path, settings, counts, error);
}
