// The main window's transport on the session bus: the desktop's media keys and
// sound menu run the window's actions, and the bus hears what the player does.
#pragma once

#include <QObject>

class TfrmMain;
class TMpris;
class TPlayer;

class TMprisLink : public QObject {
    Q_OBJECT
public:
    // The link, owned by the window, once the player holds its name on the
    // session bus; nullptr without a bus, and the program runs on without it.
    static TMprisLink* Attach(TfrmMain& Window);

    TMpris& Mpris() const { return *FMpris; }

private:
    explicit TMprisLink(TfrmMain& Window);
    // The status and the song as the controller has them now.
    void Report(const TPlayer& Player);

    TfrmMain& FWindow;
    TMpris* FMpris;
};
