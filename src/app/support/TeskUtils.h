// Services the windows and the controller share: the error box with its log,
// kept in memory and in a file, the user's folders, the mail link and song durations.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMessageBox;

// Style flags of MsgBox, as the callers pass them, and the buttons it returns.
constexpr int mbYesNo = 4;
constexpr int mbIconError = 16;
constexpr int mbIconQuestion = 32;
constexpr int idYes = 6;
constexpr int idNo = 7;

// Fixed settings of the log.
constexpr int MaxLogLines = 16384;
constexpr qint64 MaxLogFileBytes = 1 << 20; // beyond it the log file moves to <name>.1

// Shows the box; returns the button pressed. Tests replace it so that no modal box blocks them.
using TMsgBoxPresenter = std::function<int(const QString& Text, const QString& Caption, int Flags)>;
void SetMsgBoxPresenter(TMsgBoxPresenter Presenter);

// The box MsgBox and AskYesNo show: OK, or Yes and No with No the default.
std::unique_ptr<QMessageBox> NewMessageBox(const QString& Text, const QString& Caption, int Flags);

// Shows Lines (joined by CR LF) in a modal box and appends them, time-stamped, to the log.
int MsgBox(const QStringList& Lines, const QString& Caption, int Flags);
// Asks a question with Yes and No in a modal box; true for Yes. Not logged.
bool AskYesNo(const QString& Text, const QString& Caption);
// Appends Text to the log, time-stamped, with its separator, and to the log file
// when there is one; on the main thread only.
void AddToLog(const QString& Text);

// The in-memory log: an entry and a separator per message.
QStringList& LogList();
// The log file that each message is appended to; empty (as until InitLogFile): none.
// Once a message would take it past MaxLogFileBytes, it is renamed to <name>.1,
// replacing an older one, and a new file is begun.
QString& LogFileName();
// $XDG_STATE_HOME/Bivoxa/bivoxa.log; ~/.local/state/... when XDG_STATE_HOME is
// not set or not an absolute path.
QString StateLogFileName();
// The log file becomes StateLogFileName, and what it holds is read into the log,
// one item per line.
void InitLogFile();

// CSIDL 5: the documents folder; 26: the application-data folder. No trailing slash.
QString GetSpecialFolder(int CSIDL);
QString GetMyDocumentsFolder();
QString GetAppDataFolder();

// "mailto:" + Address + "?subject=" + Subject, nothing percent-encoded.
QString MailToLink(const QString& Subject, const QString& Address);
void MailTo(const QString& Subject, const QString& Address);

// Playing time of a song in ms: the time of its last channel event under its
// tempo map; 0 when the file cannot be loaded.
int64_t GetMediaLength(const QString& FileName);
