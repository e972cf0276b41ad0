// The seller's order book: every order read from the mailbox, once, in one SQLite file that
// only its owner can read (it holds the opened card lines).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

struct Order {
    std::int64_t number = 0;    // given by the book, from 1
    std::string key;            // "message-id:..." or "sha256:..." (a message without one)
    std::int64_t received = 0;  // seconds since 1970 (UTC); 0 when unknown
    std::string fromName, fromAddress, subject;
    std::string lines;                  // the report with its sections opened, LF line ends
    std::vector<std::string> problems;  // what could not be read; the order is kept all the same
    std::vector<std::string> notes;     // what was read with a caveat
    std::string source;                 // where it was fetched from
    bool done = false;
};

// The lines of a text (LF or CR LF), without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

// "done" once marked, else "problem" when something could not be read, else "new".
std::string OrderStatus(const Order& order);

class OrderBook {
  public:
    // Opens the book; with `create`, makes it (mode 0600, and its folder 0700) when it is not
    // there. Returns none with the reason in `error`.
    static std::unique_ptr<OrderBook> Open(const std::string& path, bool create,
                                           std::string& error);
    ~OrderBook();
    OrderBook(const OrderBook&) = delete;
    OrderBook& operator=(const OrderBook&) = delete;

    // Everything between Begin and Commit lands whole or not at all.
    bool Begin(std::string& error);
    bool Commit(std::string& error);
    void Rollback();

    // The number of the order stored under `key`, and whether it kept problems; none when the
    // book has no such order.
    struct Stored {
        std::int64_t number = 0;
        bool problems = false;
    };
    bool Find(const std::string& key, std::optional<Stored>& stored, std::string& error);
    // Stores `order` again over the order with its number, leaving its done mark as it was.
    bool Replace(const Order& order, std::string& error);
    // Adds an order not in the book yet; fills its number.
    bool Add(Order& order, std::string& error);
    // Newest first (by received time, then number); `status` empty for every order.
    bool List(const std::string& status, std::vector<Order>& orders, std::string& error);
    // False with "no order N" when there is none.
    bool Get(std::int64_t number, Order& order, std::string& error);
    bool SetDone(std::int64_t number, bool done, std::string& error);

    // What an IMAP mailbox gave last time: its UIDVALIDITY and the highest UID read.
    struct MailboxMark {
        std::uint64_t uidValidity = 0;
        std::uint64_t lastUid = 0;
    };
    bool GetMark(const std::string& mailbox, std::optional<MailboxMark>& mark, std::string& error);
    bool SetMark(const std::string& mailbox, const MailboxMark& mark, std::string& error);

  private:
    explicit OrderBook(sqlite3* db) : db_(db) {}
    bool Exec(const char* sql, std::string& error);
    sqlite3* db_;
};

// Where the book is kept when --db is not given: $XDG_DATA_HOME/orderform/orders.sqlite, or
// ~/.local/share/orderform/orders.sqlite.
std::string DefaultOrderBookPath();
