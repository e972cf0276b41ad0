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

#include "tls_records.h"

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
