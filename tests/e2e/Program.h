// The player program started as a user starts it, in a home of the test's own:
// its settings, data, state and runtime folders lie under Home, so that it finds no
// other instance and writes nothing of the user's, and its session bus leads
// nowhere. Other settings (the device system) come from the test's environment.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

class TProgram {
public:
    explicit TProgram(QString Home);
    // A program still running is killed.
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    using TVariables = std::vector<std::pair<std::string, std::string>>;

    // From the next Start on, the program's standard output and error go to these files.
    void CaptureOutput(const QString& StandardOutput, const QString& StandardError);
    // Returns at once; the program runs on. Overrides replace variables of the test's environment.
    void Start(const QStringList& Arguments, const TVariables& Overrides = {});
    // The same with arguments as the system's bytes.
    void Start(const std::vector<std::string>& Arguments, const TVariables& Overrides = {});
    // True once the program has installed its own SIGTERM handler, as the kernel reports it.
    bool WaitUntilSigtermIsCaught(std::chrono::milliseconds Timeout) const;
    // True once the first instance listens for later starts.
    bool WaitUntilListening(std::chrono::milliseconds Timeout) const;
    // SIGTERM, then the exit status; a program still running after 20 s is
    // killed and reported as hung (-1). A program that has ended already is
    // not signalled: its exit status is returned again.
    int Terminate();
    // The exit status, once the program has ended by itself; -1 when it still
    // runs after Timeout, or when it never started.
    int WaitForExit(std::chrono::milliseconds Timeout);

    static QString ConfigFolder(const QString& Home);
    static QString DataFolder(const QString& Home);
    static QString StateFolder(const QString& Home);
    static QString RuntimeFolder(const QString& Home);

private:
    QString FHome;
    QString FStandardOutput; // empty: the test's own
    QString FStandardError;
    pid_t FPid = -1;
    int FExitStatus = -1; // once the program has ended
};
