// The words of the song as it plays: the line being sung, the syllables sung so
// far in colour and the one being sung in bold, and the next line below it.
// Lines too wide for the panel are broken where words end, so that the line
// being sung always shows whole. Its context menu chooses the encoding the
// words are read in and opens the karaoke view. A screen reader finds the
// panel as "Tekst piosenki", the line being sung its description.
#pragma once

#include "platform/TextEncoding.h"
#include "unitLyrics.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;

class TLyricsPanel : public QWidget {
public:
    explicit TLyricsPanel(QWidget* Parent = nullptr);

    QLabel* lblLine;
    QLabel* lblNextLine;

    // The song's words; a song without any leaves the panel empty. The first
    // line shows, nothing of it sung.
    void SetLyrics(TLyrics Lyrics);
    const TLyrics& Lyrics() const { return FLyrics; }
    // The lines as the panel shows them, broken to its width.
    const TLyrics& ShownLyrics() const { return FFitted; }
    // For every position the player reports and after a seek: the labels change
    // only when the moment does.
    void ShowTick(int32_t Tick);
    // The first line again, nothing sung: after Stop and at the song's end.
    void ShowStart();

    // The colour of the part sung.
    void SetSungColor(const QColor& Color);
    // The lines broken again, for the labels' fonts after they changed.
    void FitToWidth();

    // The context menu: the encoding checked in it, and what choosing one does.
    void SetEncoding(TTextEncoding Encoding) { FEncoding = Encoding; }
    std::function<void(TTextEncoding)> OnEncodingChosen;
    // An action the menu offers after the encodings (the karaoke view).
    void AddMenuAction(QAction* Action) { FMenuActions.push_back(Action); }
    // The context menu, made afresh for Parent: "Kodowanie tekstu" with the
    // encodings (the one in use checked), then the actions added.
    QMenu* ContextMenu(QWidget* Parent);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    void ShowMoment(const TLyricMoment& Moment);
    // The moment shown, found again in lines broken afresh.
    void ShowAgain();
    int FitWidth() const;
    void FitIfWidthChanged();

    TLyrics FLyrics;
    TLyrics FFitted;
    TLyricMoment FShown;
    std::optional<int32_t> FTick; // the tick shown; none at the start
    int FFittedWidth = 0; // 0: not broken to any width
    QColor FSungColor{"#1d5fa8"};
    TTextEncoding FEncoding = TTextEncoding::Automatic;
    std::vector<QAction*> FMenuActions;
};
