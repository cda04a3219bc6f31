/*
 * Shows the progress of a render run by a TAudioExport that the dialog owns. The constructor sizes
 * the bar to BarSteps per song, connects Cancel to the export and the export's Progress and
 * Finished signals back to the dialog, then starts the export. ShowProgress maps a song index and
 * its fraction onto the label and the bar. ShowEnd reports errors unless the run was cancelled,
 * and closes the dialog with Accepted or Rejected.
 */
#include "windows/AudioExportProgress.h"

#include "support/TeskUtils.h"

#include <QPushButton>

#include <cmath>

namespace {

constexpr int BarSteps = 1000; // for each song

QString MinutesAndSeconds(double Seconds)
{
    // Rounded up, so 59.2 seconds left shows "1:00" and 0.4 shows "0:01", never "0:00" while time
    // remains.
    const int Whole = static_cast<int>(std::ceil(Seconds));
    return QString("%1:%2").arg(Whole / 60).arg(Whole % 60, 2, 10, QChar('0'));
}

} // namespace

TAudioExportProgress::TAudioExportProgress(std::vector<TRenderRequest> Requests, QStringList Names, QWidget* Parent)
    : QProgressDialog(Parent), FNames(std::move(Names)), FExport(std::make_unique<TAudioExport>(std::move(Requests)))
{
    setWindowTitle("Zapisywanie plików audio");
    setCancelButtonText("Anuluj");
    setRange(0, FExport->SongCount() * BarSteps);
    setMinimumDuration(0);
    // With both off, reaching the maximum neither hides nor resets the dialog; only ShowEnd closes
    // it.
    setAutoClose(false);
    setAutoReset(false);
    setWindowModality(Qt::WindowModal);
    connect(this, &QProgressDialog::canceled, FExport.get(), &TAudioExport::Cancel);
    connect(FExport.get(), &TAudioExport::Progress, this, &TAudioExportProgress::ShowProgress);
    connect(FExport.get(), &TAudioExport::Finished, this, &TAudioExportProgress::ShowEnd);
    // The label and bar are filled for the first song before Start, so the dialog never shows
    // empty.
    ShowProgress(0, 0, 0);
    FExport->Start();
}

void TAudioExportProgress::ShowProgress(int Song, double Fraction, double SecondsLeft)
{
    const QString Name = Song < FNames.size() ? FNames[Song] : QString();
    QString Text = QString("%1 (%2 z %3)").arg(Name).arg(Song + 1).arg(FExport->SongCount());
    if (Fraction > 0)
        Text += QString("\nZostało: %1").arg(MinutesAndSeconds(SecondsLeft));
    setLabelText(Text);
    // Example: the third song (index 2) a quarter done gives 2 * 1000 + 250 = 2250 on a bar whose
    // maximum is SongCount * 1000.
    setValue(Song * BarSteps + static_cast<int>(Fraction * BarSteps));
}

void TAudioExportProgress::ShowEnd(const QStringList& Errors, bool Cancelled)
{
    if (!Cancelled && !Errors.isEmpty())
        MsgBox(QStringList{"Nie wszystkie utwory udało się zapisać:"} + Errors, "Zapisz jako plik audio", mbIconError);
    done(Cancelled ? QDialog::Rejected : QDialog::Accepted);
}
