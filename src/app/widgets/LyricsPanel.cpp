/*
 * Shows the lyrics line being sung, its sung part in colour, with the next line greyed below it.
 * SetLyrics stores the words and FitToWidth breaks them to the line label's width into FFitted.
 * ShowTick finds the moment for a tick in those fitted lines and rewrites the labels only when it
 * differs from the one shown. When the width or the lyrics change, the lines are fitted again and
 * the last tick is shown again, or the start if there is none.
 */
#include "widgets/LyricsPanel.h"

#include "LyricsLines.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Escaped(const std::string& Text) { return QString::fromStdString(Text).toHtmlEscaped(); }

// The line as rich text: what has been sung in the highlight colour, the
// syllable being sung in bold too.
QString LineHtml(const TLyricLine& Line, int32_t SungSyllable, const QColor& SungColor)
{
    QString Sung, Rest;
    for (int32_t I = 0; I < static_cast<int32_t>(Line.Syllables.size()); ++I) {
        const QString Text = Escaped(Line.Syllables[static_cast<size_t>(I)].Text);
        // SungSyllable -1 leaves every syllable in Rest; with syllables "la", "la", "la" and 1 it
        // gives Sung "la<b>la</b>" and Rest "la".
        if (I == SungSyllable)
            Sung += "<b>" + Text + "</b>";
        else
            (I < SungSyllable ? Sung : Rest) += Text;
    }
    // The span is always present, so the HTML is never empty, even for a line without text;
    // ShowMoment relies on this.
    return "<span style=\"color:" + SungColor.name() + "\">" + Sung + "</span>" + Rest;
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

const char* EncodingCaption(TTextEncoding Encoding)
{
    switch (Encoding) {
    case TTextEncoding::Automatic: return "Automatycznie";
    case TTextEncoding::Utf8: return "UTF-8";
    case TTextEncoding::Windows1250: return "Windows-1250 (środkowoeuropejskie)";
    case TTextEncoding::Windows1252: return "Windows-1252 (zachodnioeuropejskie)";
    case TTextEncoding::ShiftJis: return "Shift-JIS (japońskie)";
    case TTextEncoding::Koi8R: return "KOI8-R (rosyjskie)";
    }
    return "";
}

} // namespace

TLyricsPanel::TLyricsPanel(QWidget* Parent) : QWidget(Parent)
{
    setObjectName("pnlLyrics");
    setAccessibleName("Tekst utworu");
    setAttribute(Qt::WA_StyledBackground); // the theme's panel background
    lblLine = LineLabel(this, "lblLine");
    lblNextLine = LineLabel(this, "lblNextLine");
    // The next line is set from the line's plain text, so any markup in the words shows as
    // written.
    lblNextLine->setTextFormat(Qt::PlainText);
    lblNextLine->setEnabled(false); // the line to come, greyed
    setAccessibleName("Tekst piosenki");
    // The words never widen the window: a line too long is broken instead.
    for (QLabel* Label : {lblLine, lblNextLine})
        Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(lblLine);
    Layout->addWidget(lblNextLine);
}

void TLyricsPanel::SetLyrics(TLyrics Lyrics)
{
    FLyrics = std::move(Lyrics);
    FTick.reset();
    FitToWidth();
}

void TLyricsPanel::ShowTick(int32_t Tick)
{
    FTick = Tick;
    // The labels are rewritten only when the moment found differs from the one shown.
    const TLyricMoment Moment = FFitted.At(Tick);
    if (Moment != FShown)
        ShowMoment(Moment);
}

void TLyricsPanel::ShowStart()
{
    FTick.reset();
    const auto Count = static_cast<int32_t>(FFitted.Lines().size());
    ShowMoment({Count > 0 ? 0 : -1, -1, Count > 1 ? 1 : -1});
}

void TLyricsPanel::SetSungColor(const QColor& Color)
{
    FSungColor = Color;
    // FShown indexes FFitted, so the same moment is drawn again in the new colour without fitting
    // the lines again.
    ShowMoment(FShown);
}

void TLyricsPanel::ShowAgain()
{
    if (FTick)
        ShowMoment(FFitted.At(*FTick));
    else
        ShowStart();
}

// The width the lines are broken to: the line label's, inside its margins; 0
// (nothing broken) while the panel is hidden, when its width means nothing.
int TLyricsPanel::FitWidth() const
{
    if (!isVisible())
        return 0;
    // Both margins are subtracted; the floor of 1 stops a visible but squeezed label from getting
    // 0, which would mean unbroken lines.
    return std::max(1, lblLine->contentsRect().width() - lblLine->margin() * 2);
}

void TLyricsPanel::FitIfWidthChanged()
{
    if (FitWidth() != FFittedWidth)
        FitToWidth();
}

void TLyricsPanel::FitToWidth()
{
    const int Width = FitWidth();
    FFittedWidth = Width;
    if (Width == 0) {
        // While hidden, the lines stay as written, and the width of 0 is kept so that the first
        // show fits them again.
        FFitted = FLyrics;
    } else {
        // Measured in bold, the widest the sung syllable shows in.
        QFont Bold = lblLine->font();
        Bold.setBold(true);
        const QFontMetrics Metrics(Bold);
        FFitted = FittedLyrics(FLyrics,
            [&Metrics](std::string_view Text) {
                return Metrics.horizontalAdvance(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())));
            },
            Width);
    }
    ShowAgain(); // the moment found again in the new lines
}

void TLyricsPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    FitIfWidthChanged();
}

void TLyricsPanel::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    FitIfWidthChanged();
}

void TLyricsPanel::ShowMoment(const TLyricMoment& Moment)
{
    FShown = Moment;
    const auto& Lines = FFitted.Lines();
    const auto Valid = [&Lines](int32_t Index) { return Index >= 0 && Index < static_cast<int32_t>(Lines.size()); };
    lblLine->setText(Valid(Moment.Line) ? LineHtml(Lines[static_cast<size_t>(Moment.Line)], Moment.Syllable, FSungColor) : QString());
    lblNextLine->setText(Valid(Moment.NextLine) ? QString::fromStdString(Lines[static_cast<size_t>(Moment.NextLine)].Text()) : QString());
    // A valid line always yields non-empty HTML, so an empty label here means Moment.Line is out
    // of range.
    const QString Line = lblLine->text().isEmpty() ? QString() : QString::fromStdString(Lines[static_cast<size_t>(Moment.Line)].Text());
    lblLine->setAccessibleName(Line);
    if (accessibleDescription() != Line)
        setAccessibleDescription(Line); // a screen reader hears of the line's change
}

void TLyricsPanel::contextMenuEvent(QContextMenuEvent* Event)
{
    QMenu* Menu = ContextMenu(this);
    // Each popup deletes itself on close, because a new menu is built for every right click.
    Menu->setAttribute(Qt::WA_DeleteOnClose);
    Menu->popup(Event->globalPos());
}

QMenu* TLyricsPanel::ContextMenu(QWidget* Parent)
{
    auto* Menu = new QMenu(Parent);
    QMenu* Encodings = Menu->addMenu("Kodowanie tekstu");
    // The group makes the encoding choices exclusive; it belongs to the submenu and is deleted
    // with it.
    auto* Group = new QActionGroup(Encodings);
    for (const TTextEncoding Encoding : TextEncodings) {
        QAction* Action = Encodings->addAction(EncodingCaption(Encoding));
        Action->setCheckable(true);
        Action->setChecked(Encoding == FEncoding);
        Group->addAction(Action);
        connect(Action, &QAction::triggered, this, [this, Encoding] {
            // The panel only reports the choice; the handler decides what follows.
            if (OnEncodingChosen)
                OnEncodingChosen(Encoding);
        });
    }
    // The shared actions are added, not created, so they outlive each menu and can appear in
    // several.
    for (QAction* Action : FMenuActions)
        Menu->addAction(Action);
    return Menu;
}
