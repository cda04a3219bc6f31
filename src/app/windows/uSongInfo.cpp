/*
 * Fills the song information window, a form of label rows inside a scroll area. ShowSongFile opens
 * the file into a TMidiData. ShowSong then rebuilds the rows from the song's details,
 * ShowSongPorts appends the port rows, and the window is shown. A read failure is reported in a
 * message box instead. Rows with empty text are never added, and long texts are cut by Shortened
 * and JoinedLines.
 */
#include "windows/uSongInfo.h"

#include "settings/Settings.h"
#include "support/TeskUtils.h"
#include "cmpMidiData.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A song may carry endless headers or one of many kilobytes: the window shows
// the first ShownLines of a field, each cut at ShownChars.
constexpr int ShownChars = 500;
constexpr size_t ShownLines = 50;

QString Shortened(const std::string& Text)
{
    // Slices (500 + 1) * 4 = 2004 bytes at most before decoding, enough for ShownChars + 1
    // characters. A longer result is cut to 500 characters plus "...".
    const QString Decoded = QString::fromStdString(Text.substr(0, (ShownChars + 1) * 4)); // up to 4 bytes a character
    return Decoded.size() > ShownChars ? Decoded.left(ShownChars) + "..." : Decoded;
}

QString JoinedLines(const std::vector<std::string>& Lines)
{
    QStringList Joined;
    for (size_t Index = 0; Index < std::min(Lines.size(), ShownLines); ++Index)
        Joined.append(Shortened(Lines[Index]));
    // A count of the lines not shown follows; 53 lines give 50 shown lines and a count of 3.
    if (Lines.size() > ShownLines)
        Joined.append(QString("... i jeszcze %1").arg(Lines.size() - ShownLines));
    return Joined.join('\n');
}

// "0 (Port A), 1 (Port B)"; a number beyond Port H plays on Port A.
QString SongPortNames(const std::vector<int32_t>& Ports)
{
    QStringList Names;
    for (int32_t Number : Ports)
        Names << QString("%1 (%2)").arg(Number).arg(PortName(Number >= 0 && Number < MaxOutputPorts ? Number : 0));
    return Names.join(", ");
}

QString OwnPortsAnswer(const TSongPortUse& Use, bool SongPortsOption)
{
    // A song that does not name several ports always gets no, whatever the option.
    if (!Use.NamesSeveralPorts())
        return "nie (utwór wskazuje jeden port)";
    return SongPortsOption ? "tak (każda ścieżka gra na swoim porcie)" : "nie (opcja \"Porty z utworu\" wyłączona)";
}

} // namespace

TfrmSongInfo::TfrmSongInfo(QWidget* Parent) : QDialog(Parent), FForm(new QFormLayout)
{
    // Fifty headers in two fields make the rows taller than many screens.
    auto* Rows = new QWidget;
    Rows->setLayout(FForm);
    auto* Scroller = new QScrollArea;
    Scroller->setWidget(Rows);
    Scroller->setWidgetResizable(true);
    Scroller->setFrameShape(QFrame::NoFrame);
    Scroller->setAccessibleName("Informacje o utworze");
    (new QVBoxLayout(this))->addWidget(Scroller);
    setWindowTitle("Informacje o utworze");
    setMinimumWidth(320); // room for the whole caption in the title bar
}

void TfrmSongInfo::ShowSong(const TSongInfo& Info)
{
    // Rows are removed from the top until none remain, so a second song replaces the first instead
    // of adding to it.
    while (FForm->rowCount() > 0)
        FForm->removeRow(0);
    AddRow("Tytuł", Shortened(Info.Title));
    AddRow("Karaoke", JoinedLines(Info.KarTitles));
    AddRow("Opis", JoinedLines(Info.KarInfo));
    AddRow("Prawa autorskie", Shortened(Info.Copyright));
    // Formatted with the Polish locale and one decimal, so 120.5 shows as "120,5 BPM".
    AddRow("Tempo", QString("%1 BPM").arg(QLocale(QLocale::Polish).toString(Info.TempoBpm, 'f', 1)));
    AddRow("Metrum", QString::fromStdString(Info.TimeSignature));
    AddRow("Tonacja", QString::fromStdString(Info.Key));
    AddRow("Ścieżki", QString::number(Info.TrackCount));
    AddRow("Zdarzenia", QString::number(Info.EventCount));
}

void TfrmSongInfo::ShowSongPorts(const TSongPortUse& Use, bool SongPortsOption)
{
    AddRow("Porty utworu", SongPortNames(Use.Ports));
    // Zero channels passes an empty text, which AddRow skips.
    AddRow("Kanały", Use.Channels > 0 ? QString::number(Use.Channels) : QString());
    // A song that names no ports gets no answer row at all.
    AddRow("Gra na portach utworu", Use.Ports.empty() ? QString() : OwnPortsAnswer(Use, SongPortsOption));
}

bool TfrmSongInfo::ShowSongFile(const QString& FileName, bool SongPortsOption)
{
    try {
        // Any std::exception raised while opening or reading the song lands in the catch below,
        // and no window is shown.
        TMidiData Song(nullptr);
        Song.SetFileName(FileName.toStdString());
        Song.SetActive(true);
        ShowSong(ReadSongInfo(Song));
        ShowSongPorts(SongPortUse(Song), SongPortsOption);
    } catch (const std::exception& Error) {
        MsgBox({"Nie można odczytać utworu:", FileName, QString::fromUtf8(Error.what())}, windowTitle(), mbIconError);
        return false;
    }
    // The window is shown modeless and brought to the front only after both rows sets are filled.
    show();
    raise();
    activateWindow();
    return true;
}

QString TfrmSongInfo::Field(const QString& Caption) const
{
    for (int Row = 0; Row < FForm->rowCount(); ++Row) {
        // Label texts carry the colon that AddRow appended, hence the comparison with Caption +
        // ":".
        const auto* Label = qobject_cast<QLabel*>(FForm->itemAt(Row, QFormLayout::LabelRole)->widget());
        if (Label->text() == Caption + ":")
            return qobject_cast<QLabel*>(FForm->itemAt(Row, QFormLayout::FieldRole)->widget())->text();
    }
    return {};
}

void TfrmSongInfo::AddRow(const QString& Caption, const QString& Text)
{
    // Empty texts add no row; this is how ShowSong and ShowSongPorts leave out fields a song
    // lacks.
    if (Text.isEmpty())
        return;
    auto* Field = new QLabel(Text, this);
    // Plain text, so song data that looks like markup is shown literally.
    Field->setTextFormat(Qt::PlainText);
    Field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FForm->addRow(Caption + ":", Field);
}
