// Later starts hand their files to the first. Both instances live in this
// process; a later one runs on a thread of its own, as it would block in its own
// process while the first one's event loop answers.
#include "AppTest.h"

#include "desktop/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs Work on a new QThread while this thread turns the event loop in WaitFor, so a first
// instance living here can answer a later start that blocks. Result must be default-constructible.
// Capturing by reference holds because wait() joins the thread before Result and Work leave scope,
// even after WaitFor's 10 s run out.
template <class TWork>
auto OnAnotherThread(TWork Work) -> decltype(Work())
{
    decltype(Work()) Result{};
    std::unique_ptr<QThread> Thread(QThread::create([&] { Result = Work(); }));
    Thread->start();
    WaitFor([&] { return Thread->isFinished(); }, 10000);
    Thread->wait();
    return Result;
}

TSingleInstance::TRole LaterStart(const QString& Server, const QStringList& Paths)
{
    // A second TSingleInstance on the same server name, started with Paths; its role tells whether
    // it handed over.
    return OnAnotherThread([&] { return TSingleInstance(Server).Start(Paths); });
}

// What the first instance answers to Bytes sent as they are: empty when it drops the connection.
QByteArray AnswerTo(const QString& Server, const QByteArray& Bytes)
{
    return OnAnotherThread([&] {
        QLocalSocket Socket;
        Socket.connectToServer(Server);
        // A marker that cannot be confused with the empty answer a dropped connection gives.
        if (!Socket.waitForConnected(2000))
            return QByteArray("no server");
        Socket.write(Bytes);
        // Keeps writing until nothing is left, or a write stalls for 2 s.
        while (Socket.bytesToWrite() > 0 && Socket.waitForBytesWritten(2000)) {
        }
        QByteArray Answer;
        // Reads until 2 s pass with no new data, which covers both an answer followed by a close
        // and a close with no answer; the final readAll picks up bytes left after the last wait.
        do
            Answer += Socket.readAll();
        while (Socket.waitForReadyRead(2000));
        return Answer + Socket.readAll();
    });
}

// One socket per test function, so a server left by one test is never met by another.
QString ServerOfThisTest() { return Scratch().filePath(QString("%1.socket").arg(QTest::currentTestFunction())); }

QString Song(const QString& Name) { return WriteScratchFile(Name, SongBytes(1)); }

// What a crashed instance leaves: a socket file nobody listens on.
void LeaveStaleSocket(const QString& Path)
{
    // The socket is bound and then closed without listening, so the file stays but refuses
    // connections. On failure, the QCOMPARE returns from this function early.
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray Name = QFile::encodeName(Path);
    std::memcpy(Address.sun_path, Name.constData(), static_cast<size_t>(Name.size()));
    QCOMPARE(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    ::close(Fd);
}

// A fresh folder of Name in the scratch folder with Mode, owned by Owner.
QString FolderOf(const QString& Name, mode_t Mode, uid_t Owner)
{
    const QString Folder = Scratch().filePath(Name);
    // Leftovers from an earlier data row are removed so that mkdir can succeed.
    QDir(Folder).removeRecursively();
    const QByteArray Path = QFile::encodeName(Folder);
    // chmod follows mkdir because the umask may strip bits from mkdir's mode; a group of -1 leaves
    // the group as it is. Giving the folder to another user needs root, and any failure gives an
    // empty string.
    if (::mkdir(Path.constData(), Mode) != 0 || ::chmod(Path.constData(), Mode) != 0 || ::chown(Path.constData(), Owner, static_cast<gid_t>(-1)) != 0)
        return {};
    return Folder;
}

// Sets an environment variable for the life of the object; unset while Value is null.
class TEnvironment {
public:
    // FWasSet is kept apart from FOld because an unset variable and a set-but-empty one both read
    // as empty.
    TEnvironment(const char* Name, const QString& Value) : FName(Name), FWasSet(qEnvironmentVariableIsSet(Name)), FOld(qgetenv(Name))
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, QFile::encodeName(Value));
    }
    // Puts back the old value, or unsets the variable if it had none.
    ~TEnvironment()
    {
        if (FWasSet)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FWasSet;
    QByteArray FOld;
};

// A peer that sends half a message and stalls, its socket not blocking.
int StalledPeer(const QString& Server)
{
    // The socket is non-blocking, so neither send nor the later peek in IsOpen can hang the test.
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray Name = QFile::encodeName(Server);
    std::memcpy(Address.sun_path, Name.constData(), static_cast<size_t>(Name.size()));
    // The bytes start an absolute path with no newline after them, so the message never ends and
    // the server waits. MSG_NOSIGNAL keeps a closed server from raising SIGPIPE. Returns -1 if the
    // connection or the send fails.
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 || ::send(Fd, "/a", 2, MSG_NOSIGNAL) != 2) {
        ::close(Fd);
        return -1;
    }
    return Fd;
}

// True while the server keeps the peer's connection open.
bool IsOpen(int Peer)
{
    char Byte = 0;
    // EAGAIN on a non-blocking peek means no data and no end of file yet. A return of 0, meaning
    // the server closed, or any other error counts as closed.
    return ::recv(Peer, &Byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

// A uid one above the current one, used as an owner or peer that is not this user.
const uid_t AnotherUser = ::getuid() + 1;

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSingleInstance> FFirst;
    // Spies on FilesArrived of FFirst; cleanup drops the spy before the instance it watches.
    std::unique_ptr<QSignalSpy> FArrived;

    // The first start on this test's socket; true when it listens.
    bool StartFirst()
    {
        FFirst = std::make_unique<TSingleInstance>(ServerOfThisTest());
        FArrived = std::make_unique<QSignalSpy>(FFirst.get(), &TSingleInstance::FilesArrived);
        // Starts with no paths of its own; role First means it took the socket and serves.
        return FFirst->Start({}) == TSingleInstance::TRole::First;
    }

    QList<QStringList> Arrivals() const
    {
        QList<QStringList> Lists;
        for (const QList<QVariant>& Emitted : *FArrived)
            Lists.append(Emitted[0].toStringList());
        return Lists;
    }

private slots:
    void cleanup()
    {
        FArrived.reset();
        FFirst.reset();
    }

    void laterStartsHandTheirFilesToTheFirst()
    {
        QVERIFY(StartFirst());
        // Clearing the user and owner bits must leave nothing, so the group and others have no
        // access to the socket.
        QCOMPARE(QFileInfo(ServerOfThisTest()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser
                                                                      | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
            QFile::Permissions());
        const QStringList Songs = {Song("kotek.mid"), Song("żółw i ślimak.kar")};
        QCOMPARE(LaterStart(ServerOfThisTest(), Songs), TSingleInstance::TRole::HandedOver);
        QCOMPARE(LaterStart(ServerOfThisTest(), {}), TSingleInstance::TRole::HandedOver);
        // A later start with no paths still hands over, and it gives an emission with an empty
        // list.
        QCOMPARE(Arrivals(), (QList<QStringList>{Songs, {}}));
    }

    void filesHandedOverBeforeAnyoneTakesThemWait()
    {
        TSingleInstance First(ServerOfThisTest());
        // No receiver is connected to FilesArrived yet, so handed-over files wait in First.
        QCOMPARE(First.Start({}), TSingleInstance::TRole::First);
        const QStringList Songs = {Song("wczesny.mid"), Song("drugi wczesny.mid")};
        QCOMPARE(LaterStart(ServerOfThisTest(), {Songs[0]}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(LaterStart(ServerOfThisTest(), {}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(LaterStart(ServerOfThisTest(), {Songs[1]}), TSingleInstance::TRole::HandedOver);
        // The waiting files come out in order, the empty handover adds nothing, and taking them
        // leaves none behind.
        QCOMPARE(First.TakeWaitingFiles(), Songs);
        QCOMPARE(First.TakeWaitingFiles(), QStringList());
        QSignalSpy Arrived(&First, &TSingleInstance::FilesArrived);
        QCOMPARE(LaterStart(ServerOfThisTest(), {Songs[0]}), TSingleInstance::TRole::HandedOver);
        // Once a receiver is connected, files go out through the signal and none are kept waiting.
        QCOMPARE(Arrived.size(), 1);
        QCOMPARE(First.TakeWaitingFiles(), QStringList());
    }

    void pathsThatNameNoRegularFileAreLeftOut()
    {
        QVERIFY(StartFirst());
        const QString Good = Song("dobry.mid");
        const QString Fifo = Scratch().filePath("kolejka");
        // A FIFO exists, but it is not a regular file.
        QCOMPARE(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
        // A folder, a FIFO and a missing file are left out; only Good arrives.
        const QStringList Sent = {Scratch().path(), Fifo, Scratch().filePath("brak.mid"), Good};
        QCOMPARE(LaterStart(ServerOfThisTest(), Sent), TSingleInstance::TRole::HandedOver);
        QCOMPARE(Arrivals(), QList<QStringList>{{Good}});
    }

    void linesBeyondTheBoundsOrNotAbsoluteAreLeftOut()
    {
        QVERIFY(StartFirst());
        const QString Good = Song("dobry.mid");
        // A slash plus MaxPathBytes bytes, one more byte than a path may have.
        const QByteArray OverLong = "/" + QByteArray(TSingleInstance::MaxPathBytes, 'a');
        // An overlong line, a relative name and a good path, then an empty line that ends the
        // message. OK means the message was taken, with the bad lines skipped.
        const QByteArray Message = OverLong + "\n" + "dobry.mid\n" + QFile::encodeName(Good) + "\n\n";
        QCOMPARE(AnswerTo(ServerOfThisTest(), Message), QByteArray("OK\n"));
        QCOMPARE(Arrivals(), QList<QStringList>{{Good}});
    }

    void messagesBeyondTheBoundsAreDroppedUnanswered_data()
    {
        QTest::addColumn<QByteArray>("Message");
        const QByteArray Good = QFile::encodeName(Song("dobry.mid")) + "\n";
        // MaxMessageBytes + 1 bytes with no newline at all.
        QTest::newRow("more than a mebibyte") << QByteArray(TSingleInstance::MaxMessageBytes + 1, 'a');
        // MaxPaths + 1 valid lines, then the closing empty line.
        QTest::newRow("more paths than allowed") << Good.repeated(TSingleInstance::MaxPaths + 1) + "\n";
    }

    void messagesBeyondTheBoundsAreDroppedUnanswered()
    {
        QFETCH(QByteArray, Message);
        QVERIFY(StartFirst());
        // An empty answer means the connection was dropped without a reply, and nothing arrives.
        QCOMPARE(AnswerTo(ServerOfThisTest(), Message), QByteArray());
        QCOMPARE(FArrived->size(), 0);
    }

    // A runtime folder that is not the user's own and closed to others is passed
    // over for a folder of the program's own in the temporary folder, which must be
    // such a folder too, else the start runs alone.
    void theSocketLiesOnlyInAFolderOfTheUsersOwn_data()
    {
        QTest::addColumn<QString>("Runtime");
        QTest::addColumn<mode_t>("RuntimeMode");
        QTest::addColumn<uid_t>("RuntimeOwner");
        QTest::addColumn<mode_t>("FallbackMode"); // 0 for none there before
        QTest::addColumn<uid_t>("FallbackOwner");
        QTest::addColumn<QString>("Expected"); // "runtime", "fallback" or "none"
        const uid_t Me = ::getuid();
        QTest::newRow("the user's own") << "runtime" << mode_t(0700) << Me << mode_t(0) << Me << "runtime";
        QTest::newRow("unset") << QString() << mode_t(0) << Me << mode_t(0) << Me << "fallback";
        QTest::newRow("not absolute") << "run/user" << mode_t(0) << Me << mode_t(0) << Me << "fallback";
        QTest::newRow("open to all") << "runtime" << mode_t(0777) << Me << mode_t(0) << Me << "fallback";
        QTest::newRow("open to the group") << "runtime" << mode_t(0750) << Me << mode_t(0) << Me << "fallback";
        QTest::newRow("another user's") << "runtime" << mode_t(0700) << AnotherUser << mode_t(0) << Me << "fallback";
        QTest::newRow("fallback of the user's own") << QString() << mode_t(0) << Me << mode_t(0700) << Me << "fallback";
        // Mode 01777 is world-writable with the sticky bit, and it is still refused.
        QTest::newRow("fallback open to all") << QString() << mode_t(0) << Me << mode_t(01777) << Me << "none";
        QTest::newRow("fallback of another user") << QString() << mode_t(0) << Me << mode_t(0700) << AnotherUser << "none";
    }

    void theSocketLiesOnlyInAFolderOfTheUsersOwn()
    {
        QFETCH(QString, Runtime);
        QFETCH(mode_t, RuntimeMode);
        QFETCH(uid_t, RuntimeOwner);
        QFETCH(mode_t, FallbackMode);
        QFETCH(uid_t, FallbackOwner);
        QFETCH(QString, Expected);
        // Rows that need a folder owned by another user are skipped unless the effective user is
        // root.
        if ((RuntimeOwner != ::getuid() || FallbackOwner != ::getuid()) && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        // TMPDIR points at a private tmp folder, so the fallback is known to be tmp/bivoxa-<uid>.
        const QString Temporary = FolderOf("tmp", 0700, ::getuid());
        const QString Fallback = Temporary + QString("/bivoxa-%1").arg(::getuid());
        if (FallbackMode != 0)
            QVERIFY(!FolderOf(QString("tmp/bivoxa-%1").arg(::getuid()), FallbackMode, FallbackOwner).isEmpty());
        if (RuntimeMode != 0)
            Runtime = FolderOf(Runtime, RuntimeMode, RuntimeOwner);
        QVERIFY(!Runtime.isEmpty() || RuntimeMode == 0);
        // Both variables are restored when the row ends, including after the early return below.
        const TEnvironment RuntimeFolder("XDG_RUNTIME_DIR", Runtime);
        const TEnvironment TemporaryFolder("TMPDIR", Temporary);
        const QString Server = TSingleInstance::DefaultServerName();
        if (Expected == "none") {
            QCOMPARE(Server, QString());
            // An instance with an empty server name runs alone.
            QCOMPARE(TSingleInstance(Server).Start({}), TSingleInstance::TRole::Alone);
            return;
        }
        QCOMPARE(Server, (Expected == "runtime" ? Runtime : Fallback) + "/bivoxa.socket");
        struct stat Folder {};
        // Whether the folder was there before or made by DefaultServerName, it must now be 0700.
        // lstat keeps a symbolic link from being followed.
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(Server).path()).constData(), &Folder), 0);
        QCOMPARE(Folder.st_mode & 07777, mode_t(0700));
    }

    // Whatever the folder, either end hands nothing to a peer of another user.
    void aPeerOfAnotherUserIsRefused()
    {
        // Given AnotherUser as its third argument, the first instance refuses this process's own
        // connection and drops it unanswered.
        FFirst = std::make_unique<TSingleInstance>(ServerOfThisTest(), nullptr, AnotherUser);
        FArrived = std::make_unique<QSignalSpy>(FFirst.get(), &TSingleInstance::FilesArrived);
        QCOMPARE(FFirst->Start({}), TSingleInstance::TRole::First);
        const QByteArray Message = QFile::encodeName(Song("obcy.mid")) + "\n\n";
        QCOMPARE(AnswerTo(ServerOfThisTest(), Message), QByteArray());
        QCOMPARE(FArrived->size(), 0);
        // Called by hand, so the first server is gone before the second half reuses the same
        // socket path.
        cleanup();

        QVERIFY(StartFirst());
        const TSingleInstance::TRole Role = OnAnotherThread([&] {
            // Now the later start is the one given AnotherUser; it hands nothing over and runs
            // alone.
            return TSingleInstance(ServerOfThisTest(), nullptr, AnotherUser).Start({Song("do obcego.mid")});
        });
        QCOMPARE(Role, TSingleInstance::TRole::Alone);
        QCOMPARE(FArrived->size(), 0);
    }

    // Starts that stall cannot pile up: the connections past the bound are
    // dropped at once, the rest when their time is up, and the first serves on.
    void stalledConnectionsAreBoundedInNumberAndTime()
    {
        QVERIFY(StartFirst());
        std::vector<int> Peers;
        // MaxOpenConnections + 8 peers, each stalled halfway through a message.
        for (int I = 0; I < TSingleInstance::MaxOpenConnections + 8; ++I)
            Peers.push_back(StalledPeer(ServerOfThisTest()));
        QVERIFY(std::find(Peers.begin(), Peers.end(), -1) == Peers.end());
        const auto OpenPeers = [&Peers] { return std::count_if(Peers.begin(), Peers.end(), IsOpen); };
        // Within half the time limit, exactly MaxOpenConnections are still open, so the 8 extra
        // were closed at once rather than by timeout.
        QVERIFY(WaitFor([&] { return OpenPeers() == TSingleInstance::MaxOpenConnections; }, TSingleInstance::MaxConnectionMs / 2));
        // Given the limit plus one second, the rest are closed too, by their timeout.
        QVERIFY(WaitFor([&] { return OpenPeers() == 0; }, TSingleInstance::MaxConnectionMs + 1000));
        for (int Peer : Peers)
            ::close(Peer);
        const QString Song = ::Song("po zatorze.mid");
        // After all that, the first instance still takes a normal handover.
        QCOMPARE(LaterStart(ServerOfThisTest(), {Song}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(Arrivals(), QList<QStringList>{{Song}});
    }

    void aSocketLeftByACrashedInstanceIsTakenOver()
    {
        LeaveStaleSocket(ServerOfThisTest());
        QVERIFY(QFileInfo::exists(ServerOfThisTest()));
        // The socket file is already there, and the first start must still become First by taking
        // it over.
        QVERIFY(StartFirst());
        const QString Rescued = Song("po awarii.mid");
        QCOMPARE(LaterStart(ServerOfThisTest(), {Rescued}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(Arrivals(), QList<QStringList>{{Rescued}});
    }
};

BIVOXA_APP_TEST(SingleInstanceTest)

#include "SingleInstanceTest.moc"
