// A TCP relay on 127.0.0.1 between the client and a real server that records every byte in each
// direction: what an eavesdropper on the wire sees. It runs on the test's own event loop, which
// the client's waits keep turning.
#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstddef>
#include <string>
#include <string_view>

class RecordingRelay : public QObject {
  public:
    explicit RecordingRelay(quint16 serverPort) : serverPort_(serverPort) {
        listener_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listener_, &QTcpServer::newConnection, this, [this] { Accept(); });
    }

    quint16 Port() const { return listener_.serverPort(); }

    std::string fromClient;
    std::string fromServer;

  private:
    void Accept() {
        QTcpSocket* client = listener_.nextPendingConnection();
        auto* server = new QTcpSocket(client);
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, server] {
            const QByteArray bytes = client->readAll();
            fromClient += bytes.toStdString();
            server->write(bytes);
        });
        QObject::connect(server, &QTcpSocket::readyRead, this, [this, client, server] {
            const QByteArray bytes = server->readAll();
            fromServer += bytes.toStdString();
            client->write(bytes);
        });
        QObject::connect(server, &QTcpSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        QObject::connect(client, &QTcpSocket::disconnected, server,
                         [server] { server->disconnectFromHost(); });
    }

    QTcpServer listener_;
    quint16 serverPort_;
};

// The bytes are nothing but whole TLS records (content types 20 to 23, version 3.x): no line of
// clear text can hide among them. Empty bytes are no TLS.
inline bool IsTlsRecords(std::string_view bytes) {
    if (bytes.empty()) return false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 5) return false;
        const auto type = static_cast<unsigned char>(bytes[at]);
        const auto major = static_cast<unsigned char>(bytes[at + 1]);
        const std::size_t length = static_cast<unsigned char>(bytes[at + 3]) * 256u +
                                   static_cast<unsigned char>(bytes[at + 4]);
        if (type < 20 || type > 23 || major != 3 || length > 16384 + 2048) return false;
        at += 5 + length;
    }
    return at == bytes.size();
}
