#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <cstdlib>
#include <unistd.h>

namespace {
constexpr QByteArrayView kShow = "show\n";
constexpr QByteArrayView kShown = "ok\n";
// A first copy that has its lock may still be building its window before it listens.
constexpr int kAnswerLimitMs = 5000;
} // namespace

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() {
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

std::string CSingleInstance::ServerName(const std::string& dataFolder) {
    QByteArray key = QByteArray::fromStdString(dataFolder);
    key += '\n' + QByteArray::number(static_cast<qulonglong>(getuid()));
    const QByteArray hash =
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    const std::string name = "lexoria-" + hash.toStdString();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return std::string(runtime) + "/" + name;
    return name;
}

CSingleInstance::EClaim CSingleInstance::Claim(const std::string& dataFolder) {
    m_lock = std::make_unique<QLockFile>(QString::fromStdString(dataFolder + kLockFileName));
    // Stale only when its owner is gone, however long a copy has been running.
    m_lock->setStaleLockTime(0);
    const std::string name = ServerName(dataFolder);
    if (m_lock->tryLock(0)) {
        Listen(name);
        return EClaim::First;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        m_lock.reset();
        return EClaim::NoLock;
    }
    m_lock.reset();
    return AskToShow(name) ? EClaim::AskedOther : EClaim::OtherSilent;
}

bool CSingleInstance::AskToShow(const std::string& name) const {
    const QDeadlineTimer deadline(kAnswerLimitMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(name));
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.write(kShow.data(), kShow.size());
            QByteArray answer;
            while (!answer.contains('\n') && !deadline.hasExpired() &&
                   socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                answer += socket.readAll();
            return answer.startsWith(kShown.data());
        }
        // Not listening yet: the first copy is still starting.
        QThread::msleep(50);
    }
    return false;
}

void CSingleInstance::Listen(const std::string& name) {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString qname = QString::fromStdString(name);
    // We hold the lock, so a socket of that name was left by a copy that was killed.
    QLocalServer::removeServer(qname);
    if (!m_server->listen(qname)) {
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(64);
                if (line == QByteArray(kShow.data(), kShow.size())) {
                    if (onShowRequest)
                        onShowRequest();
                    socket->write(kShown.data(), kShown.size());
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}
