// The name dialog's key rules, the file dialogs' filters and proposed names, and the About window.
#include "AppTest.h"

#include "desktop/AppStart.h"
#include "playlist/PlayListModel.h"
#include "windows/FileDialogs.h"
#include "windows/uAbout.h"
#include "windows/uNameInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The file dialog as Qt's own widgets show it (offscreen there is no other).
QFileDialog& Shown(QFileDialog& Dialog)
{
    // Sets DontUseNativeDialog so findChild can reach Qt's own child widgets (the combo box, the
    // file name edit). It returns the same dialog so a call can chain.
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    return Dialog;
}

// The patterns a name filter lets through, as a file dialog reads them from its last parentheses.
QStringList FilterPatterns(const QString& Filter)
{
    // Captures only the text inside parentheses at the very end of the filter. "Playlisty (*.dpp)
    // (*.dpp)" gives "*.dpp", and a filter with no parentheses gives an empty list.
    const QRegularExpressionMatch Found = QRegularExpression("\\(([^()]*)\\)$").match(Filter);
    return Found.hasMatch() ? Found.captured(1).split(' ', Qt::SkipEmptyParts) : QStringList();
}

bool FilterTakes(const QString& Filter, const QString& FileName)
{
    // fromWildcard anchors the pattern to the whole name, so "*.mid" does not take "a.midx".
    // Matching ignores case, and a filter with no patterns takes nothing.
    for (const QString& Pattern : FilterPatterns(Filter))
        if (QRegularExpression::fromWildcard(Pattern, Qt::CaseInsensitive).match(FileName).hasMatch())
            return true;
    return false;
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void leadingBlanksGoAtOnceTrailingOnesOnEnter()
    {
        TfrmNameInput Dialog(nullptr);
        // Blanks typed at the start are dropped as they are typed, while the trailing one stays
        // until Enter.
        QTest::keyClicks(Dialog.edName, "  Lista ");
        QCOMPARE(Dialog.edName->text(), QString("Lista "));
        QVERIFY(Dialog.btnOK->isEnabled());
        // Enter trims the trailing blank and accepts.
        QTest::keyClick(Dialog.edName, Qt::Key_Return);
        QCOMPARE(Dialog.edName->text(), QString("Lista"));
        QCOMPARE(Dialog.result(), int(QDialog::Accepted));
    }

    void theOkButtonKeepsTrailingBlanks()
    {
        TfrmNameInput Dialog(nullptr);
        QTest::keyClicks(Dialog.edName, "Lista  ");
        // Clicking OK accepts without trimming, so both trailing blanks remain.
        Dialog.btnOK->click();
        QCOMPARE(Dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Dialog.edName->text(), QString("Lista  "));
    }

    void typingInTheMiddleMovesTheCaretToTheEnd()
    {
        TfrmNameInput Dialog(nullptr);
        QTest::keyClicks(Dialog.edName, "Lita");
        // With the caret placed after "Li", the typed "s" goes in there, giving "Lista", and the
        // caret then jumps to the end (5).
        Dialog.edName->setCursorPosition(2);
        QTest::keyClicks(Dialog.edName, "s");
        QCOMPARE(Dialog.edName->text(), QString("Lista"));
        QCOMPARE(Dialog.edName->cursorPosition(), 5);
    }

    void anEmptyNameCannotBeConfirmedAndEscapeEmptiesThenCancels()
    {
        TfrmNameInput Dialog(nullptr);
        Dialog.show();
        // A name of blanks alone stays empty, which disables OK, and Enter does not close the
        // dialog.
        QTest::keyClicks(Dialog.edName, "   ");
        QCOMPARE(Dialog.edName->text(), QString());
        QVERIFY(!Dialog.btnOK->isEnabled());
        QTest::keyClick(Dialog.edName, Qt::Key_Return);
        QVERIFY(Dialog.isVisible());
        QTest::keyClicks(Dialog.edName, "Nazwa$");
        // The first Escape only empties the field. The second, on an empty field, rejects and
        // hides the dialog.
        QTest::keyClick(Dialog.edName, Qt::Key_Escape);
        QCOMPARE(Dialog.edName->text(), QString());
        QVERIFY(Dialog.isVisible());
        QTest::keyClick(Dialog.edName, Qt::Key_Escape);
        QVERIFY(!Dialog.isVisible());
        QCOMPARE(Dialog.result(), int(QDialog::Rejected));
    }

    void nameDialogLooksAsItShould()
    {
        TfrmNameInput Dialog(nullptr);
        QCOMPARE(Dialog.windowTitle(), QString("Podaj nazwę..."));
        QCOMPARE(Dialog.size(), QSize(204, 106));
        QCOMPARE(Dialog.edName->toolTip(), QString("Wprowadź nazwę. Niedozwolone jest użycie znaku \"$\""));
    }

    void qtsOwnDialogsArePolish()
    {
        // After SetUpApplication, Qt's own file dialog shows Polish label and button texts.
        SetUpApplication(*qApp);
        QFileDialog Dialog(nullptr, "Otwórz...");
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* LookIn = Dialog.findChild<QLabel*>("lookInLabel");
        QVERIFY(LookIn != nullptr);
        QCOMPARE(LookIn->text(), QString("Szukaj w:"));
        auto* Buttons = Dialog.findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(Buttons != nullptr);
        QVERIFY(Buttons->button(QDialogButtonBox::Cancel)->text().contains("Anuluj"));
    }

    void windowTitlesGetNoApplicationNameAppended()
    {
        SetUpApplication(*qApp);
        // The name is put back before any QCOMPARE. A failing comparison returns from the test,
        // and the altered name would otherwise leak into later tests.
        const QString Name = QCoreApplication::applicationName();
        // Qt appends the display name to every title when one is set; unset, it follows the name.
        QCoreApplication::setApplicationName("probe");
        const QString Shown = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(Name);
        // Setting a probe name changes the display name, which shows that no separate display name
        // is set. The real name is then checked separately.
        QCOMPARE(Shown, QString("probe"));
        QCOMPARE(Name, QString("Bivoxa"));
    }

    void theOpenDialogShowsEveryFilterWithItsPatterns_data()
    {
        QTest::addColumn<int>("Filter");
        QTest::addColumn<QString>("Selected");
        // Each row gives the filter passed in and the combo text that should be selected for it.
        QTest::newRow("songs") << int(ofSongs) << "Pliki MIDI (*.mid *.midi *.kar *.rmi)";
        QTest::newRow("playlists") << int(ofPlayLists) << "Playlisty (*.dpp)";
    }

    void theOpenDialogShowsEveryFilterWithItsPatterns()
    {
        QFETCH(int, Filter);
        QFETCH(QString, Selected);
        const auto Dialog = OpenFilesDialog(nullptr, Scratch().path(), TOpenFilter(Filter));
        auto* Types = Shown(*Dialog).findChild<QComboBox*>("fileTypeCombo");
        QVERIFY(Types != nullptr);
        QStringList Captions;
        for (int Row = 0; Row < Types->count(); ++Row)
            Captions << Types->itemText(Row);
        // Every filter is listed whichever one is chosen. The first caption shows no patterns.
        QCOMPARE(Captions, (QStringList{"Pliki Playera", "Pliki MIDI (*.mid *.midi *.kar *.rmi)", "Pliki SMF (*.mid *.midi)",
                               "Pliki karaoke (*.kar)", "Pliki RMI (*.rmi)", "Playlisty (*.dpp)", "Wszystkie pliki (*.*)"}));
        QCOMPARE(Types->currentText(), Selected);
        QCOMPARE(Dialog->windowTitle(), QString("Otwórz..."));
        QCOMPARE(Dialog->fileMode(), QFileDialog::ExistingFiles);
        // The dialog opens in the directory it was given and selects existing files only.
        QCOMPARE(Dialog->directory().absolutePath(), Scratch().path());
    }

    // The open dialog lists what the playlist takes: songs and playlists, and only those.
    void theOpenFiltersTakeWhatThePlayListTakes()
    {
        // Only nameFilters() is read here, so no native-dialog option is needed.
        const QStringList Filters = OpenFilesDialog(nullptr, Scratch().path(), ofSongs)->nameFilters();
        QVERIFY(Filters.size() > 1);
        // Names cover upper and lower case, and near misses ("a.mi", "a.midx", "a.txt") that no
        // filter may take.
        for (const QString Name : {"a.mid", "a.MID", "a.midi", "A.MIDI", "a.kar", "a.rmi", "a.dpp", "a.mi", "a.midx", "a.txt"}) {
            // The first filter takes songs and playlists; the second takes songs only. Both are
            // judged by the playlist's own tests.
            QCOMPARE(FilterTakes(Filters[0], Name), IsSongFile(Name) || IsPlayListFile(Name));
            QCOMPARE(FilterTakes(Filters[1], Name), IsSongFile(Name));
        }
    }

    void aPlayListIsProposedAsAFileOfItsName_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("FileName");
        QTest::newRow("plain") << "Moja lista" << "Moja lista.dpp";
        QTest::newRow("Polish") << "Łódź nocą" << "Łódź nocą.dpp";
        QTest::newRow("a folder's slash") << "Rock/Pop" << "Rock_Pop.dpp";
        // Each character in the list becomes an underscore, the control characters too.
        QTest::newRow("what other systems refuse") << "a\\b:c*d?e\"f<g>h|i" << "a_b_c_d_e_f_g_h_i.dpp";
        QTest::newRow("control characters") << "Linia\tdruga\x7f" << "Linia_druga_.dpp";
        // A leading dot is dropped. ".." would leave nothing, so it falls back to
        // DefaultPlayListName.
        QTest::newRow("a hidden file's dot") << ".ukryta" << "ukryta.dpp";
        QTest::newRow("the parent folder") << ".." << QString(DefaultPlayListName) + ".dpp";
        QTest::newRow("blanks round it") << "  Lista  " << "Lista.dpp";
        // An existing extension, in any case, is kept and not added twice.
        QTest::newRow("with its extension") << "Lista.DPP" << "Lista.DPP";
        // A name is at most 255 bytes: 125 two-byte characters and ".dpp" fit, the rest does not.
        QTest::newRow("too long") << QString(300, QChar(0x142)) << QString(125, QChar(0x142)) + ".dpp";
        const QString Note = QString::fromUcs4(U"\U0001F3B5"); // four bytes, two UTF-16 units
        // "x" plus 62 four-byte notes plus ".dpp" make 253 bytes; a 63rd note would make 257. The
        // cut falls between notes and never inside a UTF-16 pair.
        QTest::newRow("too long, cut between characters") << "x" + Note.repeated(200) << "x" + Note.repeated(62) + ".dpp";
    }

    void aPlayListIsProposedAsAFileOfItsName()
    {
        QFETCH(QString, Name);
        QFETCH(QString, FileName);
        QCOMPARE(PlayListFileName(Name), FileName);
        // Every proposed name also fits the 255-byte UTF-8 limit.
        QVERIFY(PlayListFileName(Name).toUtf8().size() <= 255);
    }

    void theSaveDialogProposesThePlayListsFileName()
    {
        const auto Dialog = SavePlayListDialog(nullptr, Scratch().path(), "Rock/Pop");
        // The proposed name is read from the dialog's own file name edit, so Shown is applied
        // first.
        auto* Edit = Shown(*Dialog).findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(Edit != nullptr);
        QCOMPARE(Edit->text(), QString("Rock_Pop.dpp"));
        QCOMPARE(Dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(Dialog->directory().absolutePath(), Scratch().path());
        // The first filter is the caption with its patterns appended, so FilterPatterns would read
        // "*.dpp" from its last parentheses.
        QCOMPARE(Dialog->nameFilters().first(), QString("Playlisty (*.dpp) (*.dpp)"));
    }

    void aboutShowsTheProductAndClosesByEscapeOrClick()
    {
        TfrmAbout About(nullptr);
        QCOMPARE(About.size(), QSize(444, 170));
        QCOMPARE(About.lblTitle->text(), QString("Bivoxa OEM"));
        QCOMPARE(About.lblVersion->text(), QString("2009.1.0a"));
        QVERIFY(About.lblEmail->text().contains('@'));
        About.show();
        // Escape closes the About window.
        QTest::keyClick(&About, Qt::Key_Escape);
        QVERIFY(!About.isVisible());
        About.show();
        // The hover handlers are called directly, without mouse moves: entering makes the close
        // label bold and leaving restores it.
        About.lblClose->OnMouseEnter();
        QVERIFY(About.lblClose->font().bold());
        About.lblClose->OnMouseLeave();
        QVERIFY(!About.lblClose->font().bold());
        // A click on the close label hides the window.
        QTest::mouseClick(About.lblClose, Qt::LeftButton);
        QVERIFY(!About.isVisible());
    }
};

BIVOXA_APP_TEST(DialogsTest)
#include "DialogsTest.moc"
