#include "desktop/SingleInstance.h"

#include "support/SystemPaths.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaMethod>
#include <QTimer>

#include <memory>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// A paths message: each path and a line feed, then an empty line.
const QByteArray Terminator = "\n";
const QByteArray Acknowledgement = "OK\n";
constexpr int AnswerTimeoutMs = 5000;

bool IsSendable(const QByteArray& Path)
{
    return !Path.isEmpty() && Path.size() <= TSingleInstance::MaxPathBytes && !Path.contains('\n') && !Path.contains('\0');
}

// The paths as absolute file names; what cannot travel, or would pass the
// bounds of a message, stays behind.
QByteArray MessageOf(const QStringList& Paths)
{
    QByteArray Message;
    int Count = 0;
    for (const QString& Path : Paths) {
        const QByteArray Name = SystemPath(AbsolutePath(Path));
        if (!IsSendable(Name))
            continue;
        if (Count == TSingleInstance::MaxPaths || Message.size() + Name.size() + 2 > TSingleInstance::MaxMessageBytes)
            break;
        Message += Name + '\n';
        ++Count;
    }
    return Message + Terminator;
}

// A received line as a command-line argument is taken: an absolute path of
// bounded length naming a regular file; empty otherwise.
QString CheckedPath(const QByteArray& Line)
{
    if (!Line.startsWith('/') || !IsSendable(Line))
        return {};
    const QString Path = PathFromSystem(Line);
    return IsRegularFile(Path) ? Path : QString();
}

// The end of a complete message's paths in Buffer, or -1 while it is incomplete.
qsizetype EndOfPaths(const QByteArray& Buffer)
{
    if (Buffer.startsWith('\n'))
        return 0;
    const qsizetype End = Buffer.indexOf("\n\n");
    return End < 0 ? -1 : End + 1;
}

// A folder itself (no link to one) that the user owns and nobody else may enter.
bool IsPrivateFolder(const QString& Folder)
{
    struct stat Status {};
    return QDir::isAbsolutePath(Folder) && ::lstat(QFile::encodeName(Folder).constData(), &Status) == 0
        && S_ISDIR(Status.st_mode) && Status.st_uid == ::getuid() && (Status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Folder, made private when missing; empty when what is there is not private.
QString OwnPrivateFolder(const QString& Folder)
{
    ::mkdir(QFile::encodeName(Folder).constData(), S_IRWXU);
    return IsPrivateFolder(Folder) ? Folder : QString();
}

QString SocketFolder()
{
    const QString Runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(Runtime))
        return Runtime;
    return OwnPrivateFolder(QDir::tempPath() + QString("/bivoxa-%1").arg(::getuid()));
}

bool IsFromUser(const QLocalSocket& Socket, uid_t User)
{
    ucred Peer{};
    socklen_t Size = sizeof(Peer);
    return ::getsockopt(static_cast<int>(Socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &Peer, &Size) == 0
        && Peer.uid == User;
}

} // namespace

TSingleInstance::TSingleInstance(QString ServerName, QObject* Parent, uid_t User)
    : QObject(Parent), FServerName(std::move(ServerName)), FUser(User)
{
}

QString TSingleInstance::DefaultServerName()
{
    const QString Folder = SocketFolder();
    return Folder.isEmpty() ? QString() : Folder + "/bivoxa.socket";
}

TSingleInstance::TRole TSingleInstance::Start(const QStringList& Paths)
{
    if (FServerName.isEmpty())
        return TRole::Alone;
    // Two starts at once must not both find no server and take the socket from
    // each other. A lock left by a crashed instance is stale and taken over; a
    // start that cannot get the lock goes on without it.
    QLockFile Lock(FServerName + ".lock");
    Lock.tryLock(AnswerTimeoutMs);
    switch (HandOver(Paths)) {
    case THandOver::Accepted:
        return TRole::HandedOver;
    case THandOver::Refused:
        return TRole::Alone;
    case THandOver::NoServer:
        break;
    }
    return Listen() ? TRole::First : TRole::Alone;
}

TSingleInstance::THandOver TSingleInstance::HandOver(const QStringList& Paths) const
{
    QLocalSocket Socket;
    Socket.connectToServer(FServerName);
    if (!Socket.waitForConnected(AnswerTimeoutMs))
        return THandOver::NoServer;
    if (!IsFromUser(Socket, FUser))
        return THandOver::Refused;
    Socket.write(MessageOf(Paths));
    while (Socket.bytesToWrite() > 0 && Socket.waitForBytesWritten(AnswerTimeoutMs)) {
    }
    while (Socket.bytesAvailable() < Acknowledgement.size() && Socket.waitForReadyRead(AnswerTimeoutMs)) {
    }
    return Socket.read(Acknowledgement.size()) == Acknowledgement ? THandOver::Accepted : THandOver::Refused;
}

// Called when no instance answers on the socket, so that a socket file still
// there was left by one that crashed.
bool TSingleInstance::Listen()
{
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FServerName)) {
        QLocalServer::removeServer(FServerName);
        if (!FServer->listen(FServerName))
            return false;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::AcceptConnections);
    return true;
}

void TSingleInstance::AcceptConnections()
{
    while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
        if (FOpenConnections == MaxOpenConnections || !IsFromUser(*Socket, FUser)) {
            Socket->abort();
            Socket->deleteLater();
            continue;
        }
        ++FOpenConnections;
        connect(Socket, &QObject::destroyed, this, [this] { --FOpenConnections; });
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        // A peer that stalls must not hold its place for ever.
        QTimer::singleShot(MaxConnectionMs, Socket, [Socket] {
            Socket->abort();
            Socket->deleteLater();
        });
        auto Buffer = std::make_shared<QByteArray>();
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket, Buffer] { Receive(*Socket, *Buffer); });
    }
}

// A message beyond the bounds is not read on: the connection is dropped unanswered.
void TSingleInstance::Receive(QLocalSocket& Socket, QByteArray& Buffer)
{
    Buffer += Socket.read(MaxMessageBytes + 1 - Buffer.size());
    const qsizetype End = EndOfPaths(Buffer);
    if (End < 0) {
        if (Buffer.size() > MaxMessageBytes)
            Socket.abort();
        return;
    }
    Socket.disconnect(this); // one message a connection: what follows it is not read
    const QList<QByteArray> Lines = Buffer.left(End).split('\n');
    if (Lines.size() - 1 > MaxPaths) {
        Socket.abort();
        return;
    }
    QStringList Accepted;
    for (const QByteArray& Line : Lines)
        if (const QString Path = CheckedPath(Line); !Path.isEmpty())
            Accepted.append(Path);
    Socket.write(Acknowledgement);
    Socket.disconnectFromServer();
    Deliver(Accepted);
}

// The later start is answered at once, whoever is there to take its files.
void TSingleInstance::Deliver(const QStringList& Paths)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&TSingleInstance::FilesArrived)))
        emit FilesArrived(Paths);
    else
        FWaiting << Paths;
}

QStringList TSingleInstance::TakeWaitingFiles() { return std::exchange(FWaiting, {}); }
