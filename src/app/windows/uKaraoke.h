// "Widok karaoke": a window of its own with the karaoke view, for a room that
// sings. It may be moved to another screen and fill it (F11, Esc to leave);
// the main window stays usable meanwhile.
#pragma once

#include <QWidget>

class TKaraokeView;

class TfrmKaraoke : public QWidget {
public:
    explicit TfrmKaraoke(QWidget* Parent = nullptr);

    TKaraokeView* View;

    // Shown and in front, or hidden when it shows already.
    void Toggle();
    void ToggleFullScreen();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};
