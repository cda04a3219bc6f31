#include "support/TeskUtils.h"

#include "support/SystemPaths.h"
#include "platform/Cp1250.h"
#include "unitSongLength.h"

#include <QCoreApplication>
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
    if ((Flags & 0x0F) == mbYesNo) {
        QMessageBox Box(BoxIcon(Flags), Caption, Text, QMessageBox::Yes | QMessageBox::No);
        Box.setDefaultButton(QMessageBox::No);
        return Box.exec() == QMessageBox::Yes ? idYes : idNo;
    }
    QMessageBox Box(BoxIcon(Flags), Caption, Text, QMessageBox::Ok);
    return Box.exec() == QMessageBox::Ok ? 1 : 0;
}

TMsgBoxPresenter& Presenter()
{
    static TMsgBoxPresenter Current = ShowMessageBox;
    return Current;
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
    LogList().append(TimeStamp(QDateTime::currentDateTime()) + " : " + Text);
    LogList().append(QString(37, '='));
    while (LogList().size() > MaxLogLines)
        LogList().removeFirst();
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

QString LogFileName()
{
    const QFileInfo Program(QCoreApplication::applicationFilePath());
    return Program.path() + "/" + Program.completeBaseName() + ".log";
}

void LoadLogList()
{
    QFile File(LogFileName());
    if (!File.open(QIODevice::ReadOnly))
        return; // missing or unreadable: the log starts empty
    const QString Text = QString::fromStdString(TextFileToUtf8(File.readAll().toStdString()));
    for (QString Line : Text.split('\n')) {
        if (Line.endsWith('\r'))
            Line.chop(1);
        LogList().append(Line);
    }
    if (!LogList().isEmpty() && LogList().last().isEmpty())
        LogList().removeLast(); // the line end of the last item
}

void SaveLogList()
{
    QFile File(LogFileName());
    if (File.open(QIODevice::WriteOnly | QIODevice::Truncate))
        for (const QString& Item : LogList())
            File.write((Item + "\r\n").toUtf8());
}

QString GetSpecialFolder(int CSIDL)
{
    QString Folder;
    if (CSIDL == 5) {
        Folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    } else if (CSIDL == 26) {
        Folder = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (Folder.isEmpty() || !QDir::isAbsolutePath(Folder))
            Folder = QDir::homePath() + "/.config";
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

int GetMediaLength(const QString& FileName)
{
    try {
        return MeasureSongLength(SystemPath(FileName).toStdString());
    } catch (const std::exception&) {
        return 0;
    }
}
