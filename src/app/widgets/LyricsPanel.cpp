#include "widgets/LyricsPanel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QString Escaped(const std::string& Text) { return QString::fromStdString(Text).toHtmlEscaped(); }

// The line as rich text: what has been sung in the highlight colour, the
// syllable being sung in bold too.
QString LineHtml(const TLyricLine& Line, int32_t SungSyllable)
{
    QString Sung, Rest;
    for (int32_t I = 0; I < static_cast<int32_t>(Line.Syllables.size()); ++I) {
        const QString Text = Escaped(Line.Syllables[static_cast<size_t>(I)].Text);
        if (I == SungSyllable)
            Sung += "<b>" + Text + "</b>";
        else
            (I < SungSyllable ? Sung : Rest) += Text;
    }
    return "<span style=\"color:#1d5fa8\">" + Sung + "</span>" + Rest;
}

// Sizes and colours come from the theme, by the label's name.
QLabel* LineLabel(QWidget* Parent, const char* Name)
{
    auto* Label = new QLabel(Parent);
    Label->setObjectName(Name);
    Label->setTextFormat(Qt::RichText);
    Label->setAlignment(Qt::AlignCenter);
    return Label;
}

} // namespace

TLyricsPanel::TLyricsPanel(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("pnlLyrics");
    setAttribute(Qt::WA_StyledBackground); // the theme's panel background
    lblLine = LineLabel(this, "lblLine");
    lblNextLine = LineLabel(this, "lblNextLine");
    lblNextLine->setTextFormat(Qt::PlainText);
    lblNextLine->setEnabled(false); // the line to come, greyed
    setAccessibleName("Tekst piosenki");
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(lblLine);
    Layout->addWidget(lblNextLine);
}

void TLyricsPanel::SetLyrics(TLyrics Lyrics)
{
    FLyrics = std::move(Lyrics);
    ShowMoment(FLyrics.At(0));
}

void TLyricsPanel::ShowTick(int32_t Tick)
{
    const TLyricMoment Moment = FLyrics.At(Tick);
    if (Moment != FShown)
        ShowMoment(Moment);
}

void TLyricsPanel::ShowMoment(const TLyricMoment& Moment)
{
    FShown = Moment;
    const auto& Lines = FLyrics.Lines();
    const QString Line = Moment.Line < 0 ? QString() : QString::fromStdString(Lines[static_cast<size_t>(Moment.Line)].Text());
    lblLine->setText(Moment.Line < 0 ? QString() : LineHtml(Lines[static_cast<size_t>(Moment.Line)], Moment.Syllable));
    lblNextLine->setText(Moment.NextLine < 0 ? QString() : QString::fromStdString(Lines[static_cast<size_t>(Moment.NextLine)].Text()));
    if (accessibleDescription() != Line)
        setAccessibleDescription(Line); // a screen reader hears of the line's change
}
