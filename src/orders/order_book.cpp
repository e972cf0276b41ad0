/*
 * Keeps orders and the IMAP progress of each mailbox in one SQLite file. OrderBook::Open makes or
 * opens the file, checks the schema version in user_version and creates the tables. After that,
 * every method prepares its own Statement on the shared connection. Orders go in through Add (new
 * key) or Replace (known number) and come back through RowToOrder, which depends on the column
 * order in kOrderColumns. Problems and notes are stored as LF-joined text and split again with
 * SplitLines; Begin, Commit and Rollback wrap a batch of calls so it lands whole.
 */
#include "order_book.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kSchemaVersion = 1;

// Runs on every Open; IF NOT EXISTS makes a second run change nothing. number is the rowid alias,
// and AUTOINCREMENT keeps a deleted row's number from being handed out again. The index serves
// List's ORDER BY.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS orders (
  number INTEGER PRIMARY KEY AUTOINCREMENT,
  key TEXT NOT NULL UNIQUE,
  received INTEGER NOT NULL,
  from_name TEXT NOT NULL,
  from_address TEXT NOT NULL,
  subject TEXT NOT NULL,
  lines TEXT NOT NULL,
  problems TEXT NOT NULL,
  notes TEXT NOT NULL,
  source TEXT NOT NULL,
  done INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS orders_by_received ON orders(received DESC, number DESC);
CREATE TABLE IF NOT EXISTS mailboxes (
  mailbox TEXT PRIMARY KEY,
  uid_validity INTEGER NOT NULL,
  last_uid INTEGER NOT NULL
);
)sql";

// Puts a LF after each item, so {"a","b"} becomes "a\nb\n" and an empty list becomes "".
// SplitLines reads it back as the same list as long as no item holds a line end.
std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += item + "\n";
    return text;
}

// One prepared statement, finalized when it goes.
class Statement {
  public:
    // A failed prepare leaves stmt_ null, so callers check Ok before they bind or step.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok(std::string& error) const {
        if (!stmt_) error = sqlite3_errmsg(db_);
        return stmt_ != nullptr;
    }
    // Parameter indexes start at 1. SQLITE_TRANSIENT has SQLite copy the bytes, so a temporary
    // such as a Joined(...) result may go away right after the call.
    void Bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, std::int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
    // SQLITE_ROW, SQLITE_DONE, or an error (then in `error`).
    int Step(std::string& error) {
        const int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
        return rc;
    }
    // Column indexes start at 0. The length comes from sqlite3_column_bytes, called after
    // sqlite3_column_text, so text holding a NUL byte comes back whole. A NULL column gives an
    // empty string.
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(stmt_, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                    : std::string();
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// RowToOrder reads these columns by position, so the two must change together.
constexpr char kOrderColumns[] =
    "number, key, received, from_name, from_address, subject, lines, problems, notes, source, "
    "done";

Order RowToOrder(const Statement& row) {
    Order order;
    order.number = row.Int(0);
    order.key = row.Text(1);
    order.received = row.Int(2);
    order.fromName = row.Text(3);
    order.fromAddress = row.Text(4);
    order.subject = row.Text(5);
    order.lines = row.Text(6);
    order.problems = SplitLines(row.Text(7));
    order.notes = SplitLines(row.Text(8));
    order.source = row.Text(9);
    order.done = row.Int(10) != 0;
    return order;
}

}  // namespace

// Cuts at each LF and drops one CR before it; a final line end adds no empty last line. Example:
// "a\r\n\nb\n" gives {"a", "", "b"}, and "" gives an empty list.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(at, eol - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = eol + 1;
    }
    return lines;
}

// done outranks problems, so a done order that kept problems reports "done".
std::string OrderStatus(const Order& order) {
    if (order.done) return "done";
    return order.problems.empty() ? "new" : "problem";
}

// XDG_DATA_HOME counts only when it is absolute. Example: with HOME=/home/u and no XDG_DATA_HOME,
// the path is /home/u/.local/share/orderform/orders.sqlite; with neither variable set, it lies
// under the working folder.
std::string DefaultOrderBookPath() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        base = data;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = ".";
    return base + "/orderform/orders.sqlite";
}

std::unique_ptr<OrderBook> OrderBook::Open(const std::string& path, bool create,
                                           std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!create && !fs::exists(path, ec)) {
        error = "there is no order book " + path + " yet: orders fetch makes it";
        return nullptr;
    }
    const fs::path parent = fs::path(path).parent_path();
    // Only a folder made here gets mode 0700; a folder that already exists keeps its mode.
    if (!parent.empty() && !fs::exists(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec) {
            error = "cannot make the folder " + parent.string() + ": " + ec.message();
            return nullptr;
        }
        fs::permissions(parent, fs::perms::owner_all, ec);
    }
    // The card lines are secrets: the file is made readable by its owner alone before SQLite
    // writes a byte to it (SQLite gives its journal the same mode).
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The mode 0600 applies only when open creates the file, and the umask can only narrow it.
    // O_NOFOLLOW refuses a path whose last part is a symbolic link.
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    ::close(fd);
    // Opened without SQLITE_OPEN_CREATE, since the open above has already made the file.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK) {
        error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 5000 ms for another process's lock before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    // Made before the checks below so that each early return closes the connection through the
    // destructor.
    std::unique_ptr<OrderBook> book(new OrderBook(db));
    std::int64_t version = 0;
    {
        Statement query(db, "PRAGMA user_version");
        if (!query.Ok(error) || query.Step(error) != SQLITE_ROW) {
            error = path + " is no order book: " + error;
            return nullptr;
        }
        version = query.Int(0);
    }
    if (version > kSchemaVersion) {
        error = path + " was written by a newer orderform-tool";
        return nullptr;
    }
    // The schema runs before the version is stamped, so a failure between the two leaves the old
    // version and the next Open runs both again.
    if (!book->Exec(kSchema, error) ||
        !book->Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), error)) {
        error = path + " is no order book: " + error;
        return nullptr;
    }
    return book;
}

OrderBook::~OrderBook() {
    sqlite3_close(db_);
}

// sqlite3_exec runs every statement in `sql`, so kSchema needs one call. SQLite allocates the
// message; it is copied into `error` and then freed.
bool OrderBook::Exec(const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    return false;
}

// IMMEDIATE takes the write lock at once, so a second writer waits at Begin instead of failing
// partway through a batch.
bool OrderBook::Begin(std::string& error) {
    return Exec("BEGIN IMMEDIATE", error);
}

bool OrderBook::Commit(std::string& error) {
    return Exec("COMMIT", error);
}

void OrderBook::Rollback() {
    std::string ignored;
    Exec("ROLLBACK", ignored);
}

// Gives only whether the stored problems text is non-empty. Because key is UNIQUE, at most one row
// matches.
bool OrderBook::Find(const std::string& key, std::optional<Stored>& stored, std::string& error) {
    stored.reset();
    Statement query(db_, "SELECT number, problems FROM orders WHERE key = ?");
    if (!query.Ok(error)) return false;
    query.Bind(1, key);
    const int rc = query.Step(error);
    if (rc == SQLITE_ROW) stored = Stored{query.Int(0), !query.Text(1).empty()};
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

namespace {

// The columns a fetch fills, from received to source, bound from parameter `first` on.
void BindFetched(Statement& statement, int first, const Order& order) {
    statement.Bind(first, order.received);
    statement.Bind(first + 1, order.fromName);
    statement.Bind(first + 2, order.fromAddress);
    statement.Bind(first + 3, order.subject);
    statement.Bind(first + 4, order.lines);
    statement.Bind(first + 5, Joined(order.problems));
    statement.Bind(first + 6, Joined(order.notes));
    statement.Bind(first + 7, order.source);
}

}  // namespace

// key and done are left out of the SET list, so both keep their stored values. number, bound after
// the eight fetched columns, picks the row.
bool OrderBook::Replace(const Order& order, std::string& error) {
    Statement update(db_,
                     "UPDATE orders SET received = ?, from_name = ?, from_address = ?, subject = ?, "
                     "lines = ?, problems = ?, notes = ?, source = ? WHERE number = ?");
    if (!update.Ok(error)) return false;
    BindFetched(update, 1, order);
    update.Bind(9, order.number);
    return update.Step(error) == SQLITE_DONE;
}

// Because key is UNIQUE, a key already in the book fails the insert, so callers check Find first.
// Parameters: key is 1, the fetched columns are 2 to 9, done is 10.
bool OrderBook::Add(Order& order, std::string& error) {
    Statement insert(db_,
                     "INSERT INTO orders (key, received, from_name, from_address, subject, "
                     "lines, problems, notes, source, done) VALUES (?,?,?,?,?,?,?,?,?,?)");
    if (!insert.Ok(error)) return false;
    insert.Bind(1, order.key);
    BindFetched(insert, 2, order);
    insert.Bind(10, std::int64_t{order.done ? 1 : 0});
    if (insert.Step(error) != SQLITE_DONE) return false;
    // number aliases the rowid, so the last inserted rowid on this connection is the new order's
    // number.
    order.number = sqlite3_last_insert_rowid(db_);
    return true;
}

// Status is derived from done and problems, so rows are filtered here after being read rather than
// in SQL. Matches are appended to whatever `orders` already holds.
bool OrderBook::List(const std::string& status, std::vector<Order>& orders, std::string& error) {
    const std::string sql =
        std::string("SELECT ") + kOrderColumns + " FROM orders ORDER BY received DESC, number DESC";
    Statement query(db_, sql.c_str());
    if (!query.Ok(error)) return false;
    int rc;
    while ((rc = query.Step(error)) == SQLITE_ROW) {
        Order order = RowToOrder(query);
        if (status.empty() || OrderStatus(order) == status) orders.push_back(std::move(order));
    }
    return rc == SQLITE_DONE;
}

bool OrderBook::Get(std::int64_t number, Order& order, std::string& error) {
    const std::string sql =
        std::string("SELECT ") + kOrderColumns + " FROM orders WHERE number = ?";
    Statement query(db_, sql.c_str());
    if (!query.Ok(error)) return false;
    query.Bind(1, number);
    const int rc = query.Step(error);
    if (rc == SQLITE_ROW) {
        order = RowToOrder(query);
        return true;
    }
    // On an SQL error, Step has already filled `error`; only a missing row gets this text.
    if (rc == SQLITE_DONE) error = "no order " + std::to_string(number);
    return false;
}

bool OrderBook::SetDone(std::int64_t number, bool done, std::string& error) {
    Statement update(db_, "UPDATE orders SET done = ? WHERE number = ?");
    if (!update.Ok(error)) return false;
    update.Bind(1, std::int64_t{done ? 1 : 0});
    update.Bind(2, number);
    if (update.Step(error) != SQLITE_DONE) return false;
    // SQLite counts every matched row, even one already at this done value, so 0 means only that
    // no order has this number.
    if (sqlite3_changes(db_) == 0) {
        error = "no order " + std::to_string(number);
        return false;
    }
    return true;
}

bool OrderBook::GetMark(const std::string& mailbox, std::optional<MailboxMark>& mark,
                        std::string& error) {
    Statement query(db_, "SELECT uid_validity, last_uid FROM mailboxes WHERE mailbox = ?");
    if (!query.Ok(error)) return false;
    query.Bind(1, mailbox);
    const int rc = query.Step(error);
    if (rc == SQLITE_ROW)
        mark = MailboxMark{static_cast<std::uint64_t>(query.Int(0)),
                           static_cast<std::uint64_t>(query.Int(1))};
    else
        mark.reset();
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Keeps one row per mailbox: the first call inserts it and later calls overwrite both values.
bool OrderBook::SetMark(const std::string& mailbox, const MailboxMark& mark, std::string& error) {
    Statement upsert(db_,
                     "INSERT INTO mailboxes (mailbox, uid_validity, last_uid) VALUES (?,?,?) "
                     "ON CONFLICT(mailbox) DO UPDATE SET uid_validity = excluded.uid_validity, "
                     "last_uid = excluded.last_uid");
    if (!upsert.Ok(error)) return false;
    upsert.Bind(1, mailbox);
    upsert.Bind(2, static_cast<std::int64_t>(mark.uidValidity));
    upsert.Bind(3, static_cast<std::int64_t>(mark.lastUid));
    return upsert.Step(error) == SQLITE_DONE;
}
