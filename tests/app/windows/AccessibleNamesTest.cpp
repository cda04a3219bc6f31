// What a screen reader finds in every window the program shows: each control
// the user can reach or work has a name, read through Qt's accessibility
// interface as an assistive technology reads it.
#include "AppTest.h"

#include "support/TeskUtils.h"
#include "windows/FileDialogs.h"
#include "windows/uAbout.h"
#include "windows/uMain.h"
#include "windows/uNameInput.h"
#include "windows/uSetup.h"
#include "windows/uSongInfo.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// The roles of controls that act or take input, whether or not they take the keyboard.
bool IsControlRole(QAccessible::Role Role)
{
    switch (Role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

bool IsItemView(QAccessible::Role Role)
{
    return Role == QAccessible::List || Role == QAccessible::Table || Role == QAccessible::Tree;
}

// Where an interface stands, for the failure message: its widget's class and
// object name, or its role and index under its parent.
QString Described(QAccessibleInterface& Interface)
{
    QString Text = QString("role 0x%1").arg(int(Interface.role()), 0, 16);
    if (QObject* Object = Interface.object())
        Text += QString(" %1 \"%2\"").arg(Object->metaObject()->className(), Object->objectName());
    if (QAccessibleInterface* Parent = Interface.parent(); Parent && Parent->object())
        Text += QString(" in \"%1\"").arg(Parent->object()->objectName());
    return Text;
}

// The controls under Interface (itself included) that a user could reach or work
// but a screen reader could not name. The items of a list or table are its data,
// not controls: the view itself is checked, not its rows.
void CollectUnnamed(QAccessibleInterface& Interface, QStringList& Unnamed)
{
    const QAccessible::Role Role = Interface.role();
    const bool Control = IsControlRole(Role) || Interface.state().focusable;
    if (Control && Role != QAccessible::ScrollBar && Interface.text(QAccessible::Name).trimmed().isEmpty())
        Unnamed << Described(Interface);
    if (IsItemView(Role) || Role == QAccessible::ComboBox)
        return; // a combo box's list of choices is the box's own, which is named
    for (int Index = 0; Index < Interface.childCount(); ++Index)
        if (QAccessibleInterface* Child = Interface.child(Index))
            CollectUnnamed(*Child, Unnamed);
}

QStringList UnnamedControls(QWidget& Window)
{
    QStringList Unnamed;
    QAccessibleInterface* Interface = QAccessible::queryAccessibleInterface(&Window);
    if (!Interface)
        return {"no accessible interface for " + Window.objectName()};
    CollectUnnamed(*Interface, Unnamed);
    return Unnamed;
}

void VerifyAllNamed(QWidget& Window)
{
    const QStringList Unnamed = UnnamedControls(Window);
    if (!Unnamed.isEmpty())
        QFAIL(qPrintable(QString("%1 \"%2\": controls without an accessible name:\n  %3")
                             .arg(Window.metaObject()->className(), Window.windowTitle(), Unnamed.join("\n  "))));
}

// A window Owner made (itself included), but a combo box's list of choices, which
// belongs to its box.
bool OwnedBy(QWidget& TopLevel, QWidget& Owner)
{
    for (QWidget* Widget = TopLevel.parentWidget(); Widget; Widget = Widget->parentWidget())
        if (qobject_cast<QComboBox*>(Widget))
            return false;
    for (QWidget* Widget = &TopLevel; Widget; Widget = Widget->parentWidget())
        if (Widget == &Owner)
            return true;
    return false;
}

// The window as the program shows it: Qt's own widgets where no desktop dialog stands in.
template <class TDialog>
void VerifyFileDialog(std::unique_ptr<TDialog> Dialog)
{
    Dialog->setOption(QFileDialog::DontUseNativeDialog);
    Dialog->show();
    VerifyAllNamed(*Dialog);
}

} // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

private slots:
    // Every top-level window the main window makes (itself, the settings window, song
    // information, menus, and whatever else it owns), walked alike.
    void everyWindowOfTheMainWindowNamesItsControls()
    {
        const std::unique_ptr<TfrmMain> Window = NewMainWindow();
        Window->show();
        Window->AddFiles({WriteScratchFile("piosenka.mid", SongBytes(4))}, false);
        int Walked = 0;
        for (QWidget* TopLevel : QApplication::topLevelWidgets())
            if (OwnedBy(*TopLevel, *Window)) {
                VerifyAllNamed(*TopLevel);
                ++Walked;
            }
        QVERIFY2(Walked >= 3, "the main window, the settings window and song information are walked");
    }

    void theDialogsNameTheirControls()
    {
        TfrmAbout About(nullptr);
        VerifyAllNamed(About);
        TfrmNameInput Name(nullptr);
        VerifyAllNamed(Name);
        TfrmSongInfo SongInfo(nullptr);
        VerifyAllNamed(SongInfo);
    }

    void theFileDialogsNameTheirControls()
    {
        VerifyFileDialog(OpenFilesDialog(nullptr, Scratch().path(), ofSongs));
        VerifyFileDialog(SavePlayListDialog(nullptr, Scratch().path(), "Lista"));
        VerifyFileDialog(SoundFontDialog(nullptr, Scratch().path()));
    }

    void theMessageBoxesNameTheirControls()
    {
        for (int Flags : {mbIconError, mbYesNo | mbIconQuestion}) {
            const std::unique_ptr<QMessageBox> Box = NewMessageBox("Nie można zapisać playlisty.", "Bivoxa", Flags);
            VerifyAllNamed(*Box);
        }
    }
};

BIVOXA_APP_TEST(AccessibleNamesTest)
#include "AccessibleNamesTest.moc"
