#include "support/TeskUtils.h"

#include "support/SystemPaths.h"
#include "platform/Cp1250.h"
#include "unitSongLength.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

namespace {

QMessageBox::Icon BoxIcon(int Flags)
{
    switch (Flags & 0xF0) {
    case mbIconError: return QMessageBox::Critical;
    case mbIconQuestion: return QMessageBox::Question;
    default: return QMessageBox::Information;
    }
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags)
{
    const std::unique_ptr<QMessageBox> Box = NewMessageBox(Text, Caption, Flags);
    const int Answer = Box->exec();
    if ((Flags & 0x0F) == mbYesNo)
        return Answer == QMessageBox::Yes ? idYes : idNo;
    return Answer == QMessageBox::Ok ? 1 : 0;
}

} // namespace

std::unique_ptr<QMessageBox> NewMessageBox(const QString& Text, const QString& Caption, int Flags)
{
    if ((Flags & 0x0F) == mbYesNo) {
        auto Box = std::make_unique<QMessageBox>(BoxIcon(Flags), Caption, Text, QMessageBox::Yes | QMessageBox::No);
        Box->setDefaultButton(QMessageBox::No);
        return Box;
    }
    return std::make_unique<QMessageBox>(BoxIcon(Flags), Caption, Text, QMessageBox::Ok);
}

namespace {

TMsgBoxPresenter& Presenter()
{
    static TMsgBoxPresenter Current = ShowMessageBox;
    return Current;
}

// An XDG base folder: the variable's value when it is an absolute path, else Fallback in the home folder.
QString XdgFolder(const char* Variable, const QString& Fallback)
{
    const QString Folder = qEnvironmentVariable(Variable);
    return Folder.isEmpty() || !QDir::isAbsolutePath(Folder) ? QDir::homePath() + "/" + Fallback : Folder;
}

// Makes room for Bytes more in the log file: a file they would take past the limit moves aside.
void RotateLogFile(const QString& Name, qint64 Bytes)
{
    const qint64 Size = QFileInfo(Name).size();
    if (Size == 0 || Size + Bytes <= MaxLogFileBytes)
        return;
    QFile::remove(Name + ".1");
    QFile::rename(Name, Name + ".1");
}

// Lines end in LF in the file; a message's own CR LF line breaks too.
void AppendToLogFile(const QStringList& Items)
{
    const QString& Name = LogFileName();
    if (Name.isEmpty())
        return;
    QByteArray Bytes;
    for (const QString& Item : Items)
        Bytes += QString(Item).replace("\r\n", "\n").toUtf8() + '\n';
    QDir().mkpath(QFileInfo(Name).path());
    RotateLogFile(Name, Bytes.size());
    QFile File(Name);
    if (File.open(QIODevice::WriteOnly | QIODevice::Append))
        File.write(Bytes);
}

// The whole lines of the last MaxLogFileBytes of the file: one grown past its size
// by other hands is not read whole.
QByteArray LastLogBytes(QFile& File)
{
    if (File.size() <= MaxLogFileBytes)
        return File.readAll();
    // One byte more tells whether the first line read starts where the read does.
    File.seek(File.size() - MaxLogFileBytes - 1);
    const QByteArray Bytes = File.read(MaxLogFileBytes + 1);
    const qsizetype FirstLineEnd = Bytes.indexOf('\n');
    return FirstLineEnd < 0 ? QByteArray() : Bytes.mid(FirstLineEnd + 1); // no whole line: nothing
}

void LoadLogList()
{
    QFile File(LogFileName());
    if (!File.open(QIODevice::ReadOnly))
        return; // missing or unreadable: the log starts empty
    const QString Text = QString::fromStdString(TextFileToUtf8(LastLogBytes(File).toStdString()));
    for (QString Line : Text.split('\n')) {
        if (Line.endsWith('\r'))
            Line.chop(1);
        LogList().append(Line);
    }
    if (!LogList().isEmpty() && LogList().last().isEmpty())
        LogList().removeLast(); // the line end of the last item
    while (LogList().size() > MaxLogLines)
        LogList().removeFirst();
}

QString TimeStamp(const QDateTime& Now)
{
    const QLocale Locale = QLocale::system();
    QString Stamp = Locale.toString(Now.date(), QLocale::ShortFormat);
    if (Now.time() != QTime(0, 0))
        Stamp += " " + Locale.toString(Now.time(), QLocale::LongFormat);
    return Stamp;
}

} // namespace

void SetMsgBoxPresenter(TMsgBoxPresenter Value) { Presenter() = Value ? std::move(Value) : ShowMessageBox; }

QStringList& LogList()
{
    static QStringList List;
    return List;
}

void AddToLog(const QString& Text)
{
    const QStringList Items = {TimeStamp(QDateTime::currentDateTime()) + " : " + Text, QString(37, '=')};
    LogList().append(Items);
    while (LogList().size() > MaxLogLines)
        LogList().removeFirst();
    AppendToLogFile(Items);
}

int MsgBox(const QStringList& Lines, const QString& Caption, int Flags)
{
    const QString Text = Lines.join("\r\n");
    AddToLog(Text);
    return Presenter()(Text, Caption, Flags);
}

bool AskYesNo(const QString& Text, const QString& Caption)
{
    return Presenter()(Text, Caption, mbYesNo | mbIconQuestion) == idYes;
}

QString& LogFileName()
{
    static QString Name;
    return Name;
}

QString StateLogFileName() { return XdgFolder("XDG_STATE_HOME", ".local/state") + "/Bivoxa/bivoxa.log"; }

void InitLogFile()
{
    LogFileName() = StateLogFileName();
    LoadLogList();
}

QString GetSpecialFolder(int CSIDL)
{
    QString Folder;
    if (CSIDL == 5) {
        Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    } else if (CSIDL == 26) {
        Folder = XdgFolder("XDG_CONFIG_HOME", ".config");
    }
    while (Folder.size() > 1 && Folder.endsWith('/'))
        Folder.chop(1);
    return Folder;
}

QString GetMyDocumentsFolder() { return GetSpecialFolder(5); }

QString GetAppDataFolder() { return GetSpecialFolder(26); }

QString MailToLink(const QString& Subject, const QString& Address) { return "mailto:" + Address + "?subject=" + Subject; }

void MailTo(const QString& Subject, const QString& Address)
{
    QDesktopServices::openUrl(QUrl(MailToLink(Subject, Address), QUrl::TolerantMode));
}

int64_t GetMediaLength(const QString& FileName)
{
    try {
        return MeasureSongLength(SystemPath(FileName).toStdString());
    } catch (const std::exception&) {
        return 0;
    }
}
