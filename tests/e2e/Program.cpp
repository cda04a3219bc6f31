/*
 * Runs the player as a child process for end-to-end tests and tracks it until it is reaped. Start
 * builds argv and the environment before the fork, so the child only redirects output and execs.
 * The environment is the test's own, then fixed XDG, platform and bus variables under the home,
 * then the caller's overrides. FPid holds the child's pid while it may run, and -1 once it is
 * reaped or never started. FExitStatus keeps the decoded status, so Terminate and WaitForExit can
 * report it again; the waits poll every 20 ms against a steady-clock deadline.
 */
#include "Program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Decodes a waitpid status as shells do: a normal exit gives its code, a death by signal gives 128
// plus the signal, so SIGTERM (15) gives 143 and SIGKILL (9) gives 137.
int ExitStatus(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status); }

using TVariables = TProgram::TVariables;

// The test's environment with Overrides in place, as NAME=value words.
std::vector<std::string> Environment(const TVariables& Overrides)
{
    // Inherited entries whose name matches an override are dropped, then every override is
    // appended: with HOME=/h and XDG_DATA_HOME=/x inherited and XDG_DATA_HOME overridden, the
    // result is HOME=/h, then the override's word.
    std::vector<std::string> Words;
    for (char** Entry = environ; *Entry != nullptr; ++Entry) {
        const std::string Word = *Entry;
        // An entry without '=' gives npos here, so the whole entry counts as its name.
        const std::string Name = Word.substr(0, Word.find('='));
        if (std::none_of(Overrides.begin(), Overrides.end(), [&](const auto& Override) { return Override.first == Name; }))
            Words.push_back(Word);
    }
    for (const auto& [Name, Value] : Overrides) {
        std::string Word = Name;
        Word += '=';
        Word += Value;
        Words.push_back(std::move(Word));
    }
    return Words;
}

// A null-terminated array over Words, as exec takes it.
std::vector<char*> Pointers(std::vector<std::string>& Words)
{
    // The pointers point into the buffers of Words, so Words must stay alive and unchanged until
    // execve; Start keeps both vectors as locals for that.
    std::vector<char*> Result;
    for (std::string& Word : Words)
        Result.push_back(Word.data());
    Result.push_back(nullptr);
    return Result;
}

std::string Local(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

// The file opened for the child to write to; -1 for none named.
int OpenOutput(const QString& Path)
{
    // O_CLOEXEC keeps this descriptor from outliving exec, while the child's dup2 copy on 1 or 2
    // does not carry the flag. A failed open also gives -1, which leaves the child on the test's
    // stream.
    return Path.isEmpty() ? -1 : ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

} // namespace

TProgram::TProgram(QString Home) : FHome(std::move(Home)) {}

void TProgram::CaptureOutput(const QString& StandardOutput, const QString& StandardError)
{
    FStandardOutput = StandardOutput;
    FStandardError = StandardError;
}

TProgram::~TProgram()
{
    // A pid of 0 or less means never started, fork failed or already reaped; otherwise the child
    // is killed and reaped so that no zombie stays.
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
}

QString TProgram::ConfigFolder(const QString& Home) { return Home + "/config"; }

QString TProgram::DataFolder(const QString& Home) { return Home + "/data"; }

QString TProgram::StateFolder(const QString& Home) { return Home + "/state"; }

QString TProgram::RuntimeFolder(const QString& Home) { return Home + "/run"; }

// Everything the child needs is made before the fork: it only execs.
void TProgram::Start(const QStringList& Arguments, const TVariables& Overrides)
{
    std::vector<std::string> Words;
    for (const QString& Argument : Arguments)
        Words.push_back(Local(Argument));
    Start(Words, Overrides);
}

void TProgram::Start(const std::vector<std::string>& Arguments, const TVariables& Overrides)
{
    // The runtime folder must be the user's own, or Qt does not use it.
    QDir().mkpath(RuntimeFolder(FHome));
    ::chmod(QFile::encodeName(RuntimeFolder(FHome)).constData(), 0700);
    // Cleared so that a status from an earlier run is not reported for this one.
    FExitStatus = -1;
    // argv[0] is the program's own path, followed by the caller's arguments.
    std::vector<std::string> Words = {BIVOXA_PROGRAM};
    for (const std::string& Argument : Arguments)
        Words.push_back(Argument);
    // Keeps the program inside FHome, off any display and off a session bus; an override of the
    // same name replaces its entry below.
    TVariables Variables = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"XDG_CONFIG_HOME", Local(ConfigFolder(FHome))},
        {"XDG_DATA_HOME", Local(DataFolder(FHome))},
        {"XDG_STATE_HOME", Local(StateFolder(FHome))},
        {"XDG_RUNTIME_DIR", Local(RuntimeFolder(FHome))},
        {"DBUS_SESSION_BUS_ADDRESS", Local("unix:path=" + FHome + "/no-session-bus")},
    };
    for (const auto& Override : Overrides) {
        // Two words of one name would leave the first in force.
        std::erase_if(Variables, [&Override](const auto& Variable) { return Variable.first == Override.first; });
        Variables.push_back(Override);
    }
    // Not const, because Pointers takes char* into it; it must outlive the exec just as Words
    // does.
    std::vector<std::string> EnvironmentWords = Environment(Variables);
    const std::vector<char*> Argv = Pointers(Words);
    const std::vector<char*> Envp = Pointers(EnvironmentWords);
    const int Output = OpenOutput(FStandardOutput), Error = OpenOutput(FStandardError);
    // In the parent FPid is the child's pid, or -1 when fork fails; either way the parent closes
    // the output files, which only the child uses.
    FPid = ::fork();
    if (FPid != 0) {
        for (const int File : {Output, Error})
            if (File >= 0)
                ::close(File);
        return;
    }
    // Only the child gets here: it redirects, then execs, and should execve return, _exit(127)
    // ends it without running the test's exit handlers.
    if (Output >= 0)
        ::dup2(Output, STDOUT_FILENO);
    if (Error >= 0)
        ::dup2(Error, STDERR_FILENO);
    ::execve(BIVOXA_PROGRAM, Argv.data(), Envp.data());
    ::_exit(127);
}

bool TProgram::WaitUntilListening(std::chrono::milliseconds Timeout) const
{
    // The first instance's socket in the runtime folder; its existence is taken as listening.
    const QString Socket = RuntimeFolder(FHome) + "/bivoxa.socket";
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (!QFileInfo::exists(Socket)) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool TProgram::WaitUntilSigtermIsCaught(std::chrono::milliseconds Timeout) const
{
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    while (std::chrono::steady_clock::now() < Deadline) {
        // SigCgt is a hex mask of caught signals, bit n-1 for signal n: SIGTERM (15) is bit 14,
        // 0x4000. While the file cannot be opened, the loop just waits for the deadline.
        QFile Status(QString("/proc/%1/status").arg(FPid));
        if (Status.open(QIODevice::ReadOnly))
            for (const QByteArray& Line : Status.readAll().split('\n'))
                if (Line.startsWith("SigCgt:") && (Line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1) & 1) != 0)
                    return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int TProgram::Terminate()
{
    if (FPid <= 0)
        return FExitStatus; // ended already: kill(-1) would signal every process of the user
    ::kill(FPid, SIGTERM);
    // Up to 20 s for the program to handle SIGTERM and exit; -1 means it still runs.
    const int Status = WaitForExit(std::chrono::seconds(20));
    if (Status != -1)
        return Status;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    // After the kill the program counts as ended; FExitStatus is still -1 from Start, so later
    // calls report the hang again.
    FPid = -1;
    return -1;
}

int TProgram::WaitForExit(std::chrono::milliseconds Timeout)
{
    if (FPid <= 0)
        return FExitStatus; // waitpid(-1) would take another child's status
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    int Status = 0;
    // With WNOHANG waitpid gives 0 while the child runs; any other result ends the loop.
    while (::waitpid(FPid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reaped now: a second waitpid on this pid would fail, so later calls return the saved status.
    FPid = -1;
    FExitStatus = ExitStatus(Status);
    return FExitStatus;
}
