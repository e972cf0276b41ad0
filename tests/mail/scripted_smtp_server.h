// A scripted SMTP peer on 127.0.0.1 for the fault tests: answers each command with a reply from
// its table (or not at all), records every line it receives, and can stay silent, close after
// the greeting or answer slowly. By default it is a server of the old kind that refuses EHLO;
// it can offer STARTTLS and then fail the handshake in the ways a broken server does. It runs
// on the test's own event loop, which the client's waits keep turning.
#pragma once

#include <sys/socket.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

class ScriptedSmtpServer : public QObject {
  public:
    ScriptedSmtpServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    ~ScriptedSmtpServer() override {
        for (QTcpSocket* s : clients_) s->abort();
    }

    quint16 Port() const { return server_.serverPort(); }

    // Replies by step: "GREETING", "EHLO", "HELO", "STARTTLS", "MAIL", "RCPT", "DATA", "."
    // (end of data), "QUIT", "UNKNOWN". A reply may hold several lines joined by CR LF; an
    // empty reply is never sent.
    std::map<std::string, std::string> replies = {{"GREETING", "220 fault.test ready"},
                                                  {"EHLO", "502 Command not implemented"},
                                                  {"HELO", "250 fault.test"},
                                                  {"STARTTLS", "220 Ready to start TLS"},
                                                  {"MAIL", "250 OK"},
                                                  {"RCPT", "250 OK"},
                                                  {"DATA", "354 Go ahead"},
                                                  {".", "250 Queued"},
                                                  {"QUIT", "221 Bye"}};
    bool closeAfterGreeting = false;
    int replyDelayMs = 0;
    // Resets the connection (a TCP RST, as a crashing or overloaded server does) instead of
    // answering this step; "GREETING" resets at once. Or, with resetAfterDataLines >= 0, resets
    // once that many message lines have arrived, in the middle of DATA.
    std::string resetAt;
    int resetAfterDataLines = -1;
    int resets = 0;

    // What the peer does with the client's first bytes after a 2xx reply to STARTTLS (the
    // start of the handshake): "garbage" answers with text that is no TLS, "close" closes the
    // connection, "reset" resets it, anything else stays silent. Those bytes and any later ones are kept raw.
    std::string afterStartTls = "garbage";
    std::string rawAfterStartTls;

    // Every command line received, and every data line as it arrived (still dot-stuffed).
    std::vector<std::string> commands;
    std::vector<std::string> dataLines;
    int connections = 0;
    std::function<void()> onConnection;
    bool clientClosed = false;

    bool Received(const std::string& command) const {
        for (const std::string& c : commands)
            if (c == command) return true;
        return false;
    }

  private:
    void Accept() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            ++connections;
            if (onConnection) onConnection();
            clients_.push_back(s);
            QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
            QObject::connect(s, &QTcpSocket::disconnected, this, [this] { clientClosed = true; });
            if (resetAt == "GREETING") {
                Reset(s);
                continue;
            }
            Reply(s, "GREETING");
            if (closeAfterGreeting) {
                s->flush();
                s->disconnectFromHost();
            }
        }
    }

    void Reset(QTcpSocket* s) {
        ++resets;
        // Closing with a zero linger time sends RST rather than FIN.
        const linger abrupt{1, 0};
        setsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt,
                   sizeof abrupt);
        s->abort();
        pending_.clear();
        inData_ = false;
    }

    void Reply(QTcpSocket* s, const std::string& step) {
        if (step == resetAt) return Reset(s);
        const std::string text = replies[step];
        if (text.empty()) return;
        const QByteArray bytes = QByteArray::fromStdString(text + "\r\n");
        if (replyDelayMs == 0) {
            s->write(bytes);
            return;
        }
        QTimer::singleShot(replyDelayMs, s, [s, bytes] { s->write(bytes); });
    }

    void Read(QTcpSocket* s) {
        if (tls_) {
            const bool first = rawAfterStartTls.empty();
            rawAfterStartTls += s->readAll().toStdString();
            if (!first) return;
            if (afterStartTls == "garbage")
                s->write("this is no TLS record, only text\r\n");
            else if (afterStartTls == "close")
                s->disconnectFromHost();
            else if (afterStartTls == "reset")
                Reset(s);
            return;
        }
        pending_ += s->readAll().toStdString();
        std::size_t end;
        while ((end = pending_.find("\r\n")) != std::string::npos) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            if (inData_) {
                if (line == ".") {
                    inData_ = false;
                    Reply(s, ".");
                } else {
                    dataLines.push_back(line);
                    if (resetAfterDataLines >= 0 &&
                        dataLines.size() == static_cast<std::size_t>(resetAfterDataLines))
                        return Reset(s);
                }
                continue;
            }
            commands.push_back(line);
            std::string verb = line.substr(0, line.find_first_of(" :"));
            for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (verb == "DATA") inData_ = replies["DATA"].compare(0, 3, "354") == 0;
            if (verb == "STARTTLS") tls_ = replies["STARTTLS"].compare(0, 1, "2") == 0;
            Reply(s, replies.count(verb) ? verb : "UNKNOWN");
            if (tls_) {
                rawAfterStartTls += pending_;
                pending_.clear();
                return;
            }
        }
    }

    QTcpServer server_;
    std::vector<QTcpSocket*> clients_;
    std::string pending_;
    bool inData_ = false;
    bool tls_ = false;
};
