// orders fetch: reads order mail from saved messages, mbox files, Maildir folders and IMAP
// mailboxes into the order book, each order once, with its sections opened.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "mail_reader.h"
#include "order_book.h"
#include "seller_key.h"

struct FetchCounts {
    int added = 0;      // new orders in the book (problems included)
    int problems = 0;   // of those, orders with something that could not be read
    int known = 0;      // messages already in the book
    int reread = 0;     // of those, orders kept with problems that now read whole
    int notOrders = 0;  // messages without an encrypted section or an unreadable part
};

struct FetchSettings {
    std::vector<SellerKey> keys;
    std::string caFile;  // for IMAP: a private certificate authority; empty for the system's
    // Asked once for an IMAP mailbox's password (from the environment or a prompt).
    std::function<bool(const std::string& mailbox, std::string& password, std::string& error)>
        password;
};

// The order a message holds, or false when it is none: no encrypted section and nothing that
// could not be read. `source` and `arrived` (the store's own time, 0 unknown) are kept with it.
bool OrderFromMessage(const MailMessage& message, const std::vector<SellerKey>& keys,
                      const std::string& source, std::int64_t arrived, Order& order);

// Reads one source (a file, a Maildir folder or an imaps:// address) into the book, in one
// transaction a source (an IMAP mailbox: one a batch of messages, with its mark).
bool FetchOrders(OrderBook& book, const std::string& source, const FetchSettings& settings,
                 FetchCounts& counts, std::string& error);
