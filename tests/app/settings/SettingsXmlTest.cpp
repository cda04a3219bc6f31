// The settings file's XML reader and writer at their limits: deep and huge
// documents, and characters that XML cannot carry.
#include "AppTest.h"

#include "settings/SettingsXml.h"
#include "platform/SysUtils.h"

namespace {

// Concatenates Part Count times, reserving the full size first so the 500,000-fold repeats below
// fill one buffer; Repeated("<a>", 2) gives "<a><a>", and a Count of zero gives an empty array.
QByteArray Repeated(const QByteArray& Part, int Count)
{
    QByteArray Bytes;
    Bytes.reserve(Part.size() * Count);
    for (int I = 0; I < Count; ++I)
        Bytes += Part;
    return Bytes;
}

// Follows Root, then WindowSettings, then LastOpenFolder; if either element is absent it returns
// "(missing)", so a failed comparison names the lost element instead of dereferencing null.
QString FolderOf(const TXmlDocument& Document)
{
    const TXmlElement* Window = Document.Root.Child("WindowSettings");
    const TXmlElement* Folder = Window != nullptr ? Window->Child("LastOpenFolder") : nullptr;
    return Folder != nullptr ? Folder->Text : QString("(missing)");
}

// Counts the element itself plus all its descendants, recursing once per level; a leaf counts as
// 1.
size_t ElementCount(const TXmlElement& Element)
{
    size_t Count = 1;
    for (const TXmlElement& Child : Element.Children)
        Count += ElementCount(Child);
    return Count;
}

} // namespace

class SettingsXmlTest : public QObject {
    Q_OBJECT

private slots:
    // A hand-edited or hostile file: 100,000 nested elements once overflowed the
    // reader's stack at every start.
    void aDeepDocumentIsReadWithoutItsDepth()
    {
        // The 100,000 nested a elements come after the folder element, so the folder must still be
        // read; the tree kept must then stay under 16 elements, which means the nested part is not
        // kept.
        const int Depth = 100000;
        const QByteArray Bytes = "<Settings><WindowSettings><LastOpenFolder>/muzyka</LastOpenFolder>" + Repeated("<a>", Depth)
            + Repeated("</a>", Depth) + "</WindowSettings></Settings>";
        const TXmlDocument Document = ReadXmlDocument(Bytes);
        QCOMPARE(FolderOf(Document), QString("/muzyka"));
        QVERIFY(ElementCount(Document.Root) < 16);
    }

    // 2.5 million empty elements once took 435 MB; what is kept is bounded, and a
    // document broken far below what is kept is still refused.
    void aHugeDocumentKeepsWhatMattersWithinABound()
    {
        // 500,000 empty x elements and 100,000 y elements; the folder before them must still be
        // found.
        const QByteArray Bytes = "<Settings><WindowSettings><LastOpenFolder>/muzyka</LastOpenFolder>" + Repeated("<x/>", 500000)
            + "</WindowSettings><MIDISettings>" + Repeated("<y>tekst</y>", 100000) + "</MIDISettings></Settings>";
        const TXmlDocument Document = ReadXmlDocument(Bytes);
        QCOMPARE(FolderOf(Document), QString("/muzyka"));
        // However many elements the input holds, at most 4097 are kept in the tree.
        QVERIFY(ElementCount(Document.Root) <= 4097);
        // f is closed by </e>, seven levels below the root, so the nesting is still checked in
        // parts that are not kept.
        QVERIFY_THROWS_EXCEPTION(Exception, ReadXmlDocument("<Settings><a><b><c><d><e><f></e></d></c></b></a></Settings>"));
    }

    void everyCharacterOfAFolderNameComesBack_data()
    {
        QTest::addColumn<QString>("Name");
        // XML 1.0 has no place for control characters other than tab, line feed and carriage
        // return, so the writer must encode them in a form the reader undoes.
        QTest::newRow("start of heading") << QString("/dom/a") + QChar(0x01) + "b";
        QTest::newRow("every control character")
            << QString::fromStdU32String(U"\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
                                         U"\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f");
        // XML readers turn a carriage return, and a carriage return followed by a line feed, into
        // a single line feed, so these survive only if the writer escapes them.
        QTest::newRow("tab, line feed and carriage return") << QString("a\tb\nc\rd\r\ne");
        // U+FFFE and U+FFFF are not allowed in XML text either.
        QTest::newRow("non-characters") << QString::fromStdU32String(U"x\uFFFEy\uFFFFz");
        // Text made only of blanks must not be dropped as ignorable whitespace.
        QTest::newRow("blanks only") << QString(" \t ");
        QTest::newRow("markup") << QString("<a href=\"x\">&amp; 'y'</a>");
        // The last character lies outside the Basic Multilingual Plane, so the QString holds it as
        // a surrogate pair.
        QTest::newRow("Polish and beyond") << QString::fromStdU32String(U"Zażółć gęślą jaźń €\u4E2D\U0001F3B5");
    }

    void everyCharacterOfAFolderNameComesBack()
    {
        QFETCH(QString, Name);
        TXmlDocument Written;
        Written.Root.Name = "Settings";
        // Each row is written as the LastOpenFolder text, serialised, read back and compared
        // through FolderOf.
        Written.Root.Add("WindowSettings").Add("LastOpenFolder", Name);
        const TXmlDocument Read = ReadXmlDocument(WriteXmlDocument(Written));
        QCOMPARE(FolderOf(Read), Name);
    }
};

BIVOXA_APP_TEST(SettingsXmlTest)
#include "SettingsXmlTest.moc"
