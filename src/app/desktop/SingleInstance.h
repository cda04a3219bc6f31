// One program per user: the first start listens on a local socket that only its
// user may reach, in a folder that is the user's own and closed to others; a
// later start hands its files over to it and ends. Either end talks only to a
// peer of its own user. What
// arrives is checked as the command line's files are: absolute paths of regular
// files, of bounded length, in a message of bounded size, sent in bounded time
// over one of a bounded number of connections open at once.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxMessageBytes = 1 << 20;
    static constexpr int MaxPaths = 10000;
    static constexpr qsizetype MaxPathBytes = 4096;
    // Connections beyond these are dropped unanswered.
    static constexpr int MaxOpenConnections = 16;
    static constexpr int MaxConnectionMs = 2000;

    enum class TRole {
        First,      // listening: later starts hand their files to this one
        HandedOver, // a running instance took the files: this start ends
        Alone,      // a running instance did not answer as it should: this one runs on its own
    };

    // ServerName is the socket's path; by default it lies in the user's runtime
    // folder. User is the user served: peers of any other are refused.
    explicit TSingleInstance(QString ServerName = DefaultServerName(), QObject* Parent = nullptr, uid_t User = ::getuid());

    // In $XDG_RUNTIME_DIR when that is an absolute path of a folder of the user's
    // own closed to others, else in such a folder made in the temporary folder;
    // empty when neither is to be had, and then the start runs alone.
    static QString DefaultServerName();

    // Hands Paths (made absolute; none when the start brought none) to the
    // instance listening, or, when none answers, listens: a socket left by an
    // instance that crashed is taken over. Blocks for a few seconds at most.
    TRole Start(const QStringList& Paths);
    // The files handed over while nothing took FilesArrived (the start was still
    // held by a box), in their order; they are given out once.
    QStringList TakeWaitingFiles();

signals:
    // The files a later start handed over that passed the checks; empty when it
    // brought none, which asks the window to show itself.
    void FilesArrived(const QStringList& Paths);

private:
    enum class THandOver { NoServer, Accepted, Refused };

    THandOver HandOver(const QStringList& Paths) const;
    bool Listen();
    void AcceptConnections();
    void Receive(QLocalSocket& Socket, QByteArray& Buffer);
    void Deliver(const QStringList& Paths);

    QString FServerName;
    uid_t FUser;
    QLocalServer* FServer = nullptr;
    QStringList FWaiting;
    int FOpenConnections = 0;
};
