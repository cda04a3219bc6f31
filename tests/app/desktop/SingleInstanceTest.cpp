// Later starts hand their files to the first. Both instances live in this
// process; a later one runs on a thread of its own, as it would block in its own
// process while the first one's event loop answers.
#include "AppTest.h"

#include "desktop/SingleInstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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
    return OnAnotherThread([&] { return TSingleInstance(Server).Start(Paths); });
}

// What the first instance answers to Bytes sent as they are: empty when it drops the connection.
QByteArray AnswerTo(const QString& Server, const QByteArray& Bytes)
{
    return OnAnotherThread([&] {
        QLocalSocket Socket;
        Socket.connectToServer(Server);
        if (!Socket.waitForConnected(2000))
            return QByteArray("no server");
        Socket.write(Bytes);
        while (Socket.bytesToWrite() > 0 && Socket.waitForBytesWritten(2000)) {
        }
        QByteArray Answer;
        do
            Answer += Socket.readAll();
        while (Socket.waitForReadyRead(2000));
        return Answer + Socket.readAll();
    });
}

QString ServerOfThisTest() { return Scratch().filePath(QString("%1.socket").arg(QTest::currentTestFunction())); }

QString Song(const QString& Name) { return WriteScratchFile(Name, SongBytes(1)); }

// What a crashed instance leaves: a socket file nobody listens on.
void LeaveStaleSocket(const QString& Path)
{
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray Name = QFile::encodeName(Path);
    std::memcpy(Address.sun_path, Name.constData(), static_cast<size_t>(Name.size()));
    QCOMPARE(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    ::close(Fd);
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TSingleInstance> FFirst;
    std::unique_ptr<QSignalSpy> FArrived;

    // The first start on this test's socket; true when it listens.
    bool StartFirst()
    {
        FFirst = std::make_unique<TSingleInstance>(ServerOfThisTest());
        FArrived = std::make_unique<QSignalSpy>(FFirst.get(), &TSingleInstance::FilesArrived);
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
        QCOMPARE(QFileInfo(ServerOfThisTest()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser
                                                                      | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
            QFile::Permissions());
        const QStringList Songs = {Song("kotek.mid"), Song("żółw i ślimak.kar")};
        QCOMPARE(LaterStart(ServerOfThisTest(), Songs), TSingleInstance::TRole::HandedOver);
        QCOMPARE(LaterStart(ServerOfThisTest(), {}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(Arrivals(), (QList<QStringList>{Songs, {}}));
    }

    void filesHandedOverBeforeAnyoneTakesThemWait()
    {
        TSingleInstance First(ServerOfThisTest());
        QCOMPARE(First.Start({}), TSingleInstance::TRole::First);
        const QStringList Songs = {Song("wczesny.mid"), Song("drugi wczesny.mid")};
        QCOMPARE(LaterStart(ServerOfThisTest(), {Songs[0]}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(LaterStart(ServerOfThisTest(), {}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(LaterStart(ServerOfThisTest(), {Songs[1]}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(First.TakeWaitingFiles(), Songs);
        QCOMPARE(First.TakeWaitingFiles(), QStringList());
        QSignalSpy Arrived(&First, &TSingleInstance::FilesArrived);
        QCOMPARE(LaterStart(ServerOfThisTest(), {Songs[0]}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(Arrived.size(), 1);
        QCOMPARE(First.TakeWaitingFiles(), QStringList());
    }

    void pathsThatNameNoRegularFileAreLeftOut()
    {
        QVERIFY(StartFirst());
        const QString Good = Song("dobry.mid");
        const QString Fifo = Scratch().filePath("kolejka");
        QCOMPARE(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
        const QStringList Sent = {Scratch().path(), Fifo, Scratch().filePath("brak.mid"), Good};
        QCOMPARE(LaterStart(ServerOfThisTest(), Sent), TSingleInstance::TRole::HandedOver);
        QCOMPARE(Arrivals(), QList<QStringList>{{Good}});
    }

    void linesBeyondTheBoundsOrNotAbsoluteAreLeftOut()
    {
        QVERIFY(StartFirst());
        const QString Good = Song("dobry.mid");
        const QByteArray OverLong = "/" + QByteArray(TSingleInstance::MaxPathBytes, 'a');
        const QByteArray Message = OverLong + "\n" + "dobry.mid\n" + QFile::encodeName(Good) + "\n\n";
        QCOMPARE(AnswerTo(ServerOfThisTest(), Message), QByteArray("OK\n"));
        QCOMPARE(Arrivals(), QList<QStringList>{{Good}});
    }

    void messagesBeyondTheBoundsAreDroppedUnanswered_data()
    {
        QTest::addColumn<QByteArray>("Message");
        const QByteArray Good = QFile::encodeName(Song("dobry.mid")) + "\n";
        QTest::newRow("more than a mebibyte") << QByteArray(TSingleInstance::MaxMessageBytes + 1, 'a');
        QTest::newRow("more paths than allowed") << Good.repeated(TSingleInstance::MaxPaths + 1) + "\n";
    }

    void messagesBeyondTheBoundsAreDroppedUnanswered()
    {
        QFETCH(QByteArray, Message);
        QVERIFY(StartFirst());
        QCOMPARE(AnswerTo(ServerOfThisTest(), Message), QByteArray());
        QCOMPARE(FArrived->size(), 0);
    }

    void aSocketLeftByACrashedInstanceIsTakenOver()
    {
        LeaveStaleSocket(ServerOfThisTest());
        QVERIFY(QFileInfo::exists(ServerOfThisTest()));
        QVERIFY(StartFirst());
        const QString Rescued = Song("po awarii.mid");
        QCOMPARE(LaterStart(ServerOfThisTest(), {Rescued}), TSingleInstance::TRole::HandedOver);
        QCOMPARE(Arrivals(), QList<QStringList>{{Rescued}});
    }
};

BIVOXA_APP_TEST(SingleInstanceTest)

#include "SingleInstanceTest.moc"
