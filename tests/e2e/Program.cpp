#include "Program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void SetEnvironment(const char* Name, const QString& Value) { ::setenv(Name, QFile::encodeName(Value).constData(), 1); }

int ExitStatus(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status); }

} // namespace

TProgram::TProgram(QString Home) : FHome(std::move(Home)) {}

TProgram::~TProgram()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
}

QString TProgram::ConfigFolder(const QString& Home) { return Home + "/config"; }

QString TProgram::DataFolder(const QString& Home) { return Home + "/data"; }

QString TProgram::RuntimeFolder(const QString& Home) { return Home + "/run"; }

void TProgram::Start(const QStringList& Arguments)
{
    // The runtime folder must be the user's own, or Qt does not use it.
    QDir().mkpath(RuntimeFolder(FHome));
    ::chmod(QFile::encodeName(RuntimeFolder(FHome)).constData(), 0700);
    std::vector<std::string> Words = {BIVOXA_PROGRAM};
    for (const QString& Argument : Arguments)
        Words.push_back(QFile::encodeName(Argument).toStdString());
    FPid = ::fork();
    if (FPid != 0)
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetEnvironment("XDG_CONFIG_HOME", ConfigFolder(FHome));
    SetEnvironment("XDG_DATA_HOME", DataFolder(FHome));
    SetEnvironment("XDG_RUNTIME_DIR", RuntimeFolder(FHome));
    SetEnvironment("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FHome + "/no-session-bus");
    std::vector<char*> Argv;
    for (std::string& Word : Words)
        Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    ::execv(BIVOXA_PROGRAM, Argv.data());
    ::_exit(127);
}

bool TProgram::WaitUntilListening(std::chrono::milliseconds Timeout) const
{
    const QString Socket = RuntimeFolder(FHome) + "/bivoxa.socket";
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!QFileInfo::exists(Socket)) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int TProgram::Terminate()
{
    ::kill(FPid, SIGTERM);
    int Status = 0;
    ::waitpid(FPid, &Status, 0);
    FPid = -1;
    return ExitStatus(Status);
}

int TProgram::WaitForExit(std::chrono::milliseconds Timeout)
{
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    int Status = 0;
    while (::waitpid(FPid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FPid = -1;
    return ExitStatus(Status);
}
