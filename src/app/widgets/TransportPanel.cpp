/*
 * The transport panel holds the progress strip and six picture buttons wired to shared actions. It
 * uses no layout: resizeEvent places everything by hand around the panel's horizontal middle.
 * ShowPlaying swaps the big button between the Play and Pause actions and their pictures. The
 * panel's context menu lists its own actions, which is only StopAfterSong.
 */
#include "widgets/TransportPanel.h"

#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "widgets/Pictures.h"
#include "widgets/SongProgress.h"

#include <QAction>
#include <QToolButton>

#include <utility>

TTransportPanel::TTransportPanel(const TEngine& Engine, const TTransportActions& Actions, QWidget* Parent)
    : QWidget(Parent), FActions(Actions)
{
    setObjectName("pnlTransport");
    // The fixed height of 68 fits the 16-pixel progress strip at the top and the 48-pixel play
    // button from y 18.
    setFixedHeight(68);
    Progress = new TSongProgress(Engine.Data(), Engine.Sequencer(), this);
    btnSetup = PictureButton(this, "btnSetup", Actions.Setup, 32);
    btnStop = PictureButton(this, "btnStop", Actions.Stop, 32);
    btnFirst = PictureButton(this, "btnFirst", Actions.Previous, 32);
    btnPlay = PictureButton(this, "btnPlay", Actions.Play, 48);
    btnNext = PictureButton(this, "btnNext", Actions.Next, 32);
    btnAbout = PictureButton(this, "btnAbout", Actions.About, 32);
    btnSetup->move(16, 26);
    for (auto [Button, Name] : {std::pair{btnPlay, "Play"}, {btnFirst, "First"}, {btnNext, "Next"}, {btnStop, "Stop"},
             {btnSetup, "Setup"}, {btnAbout, "About"}})
        LoadButtonPictures(Button, Name);
    // The Pause icon is sized to the play button, since Pause takes that button's place.
    Actions.Pause->setIcon(ButtonIcon("Pause", btnPlay->width()));
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(Actions.StopAfterSong);
}

void TTransportPanel::ShowPlaying(bool Playing)
{
    // setDefaultAction also adds its action to the button, so the old actions are removed first.
    // Otherwise the button would collect both Play and Pause.
    for (QAction* Old : btnPlay->actions())
        btnPlay->removeAction(Old);
    btnPlay->setDefaultAction(Playing ? FActions.Pause : FActions.Play);
    LoadButtonPictures(btnPlay, Playing ? "Pause" : "Play");
}

// The buttons keep their places round the middle of the panel.
void TTransportPanel::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    const int W = width();
    Progress->setGeometry(0, 0, W, 16);
    const int Top = 18;
    // Play's left edge, not its centre, sits at the middle. Example: W 400, Play 48 wide at x 200;
    // Next 32 wide at 264; First at 152; Stop at 104. The +8 centres the 32-pixel buttons on the
    // 48-pixel one.
    btnPlay->move(W / 2, Top);
    btnNext->move(btnPlay->x() + btnPlay->width() + btnNext->width() / 2, Top + 8);
    btnFirst->move(btnPlay->x() - btnFirst->width() - btnFirst->width() / 2, Top + 8);
    btnStop->move(btnFirst->x() - btnStop->width() - btnStop->width() / 2, Top + 8);
    // About stands half its width from the right edge: for W 400 and width 32, at x 352.
    btnAbout->move(W - static_cast<int>(1.5 * btnAbout->width()), Top + 8);
}
