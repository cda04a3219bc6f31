#include "settings/SettingsXml.h"

#include "platform/Cp1250.h"
#include "platform/SysUtils.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

const char* const LineEnd = "\r\n";

// What the reader keeps: the settings lie three levels below the root, and
// junk beyond these bounds is read past without being kept.
constexpr int MaxKeptDepth = 4;
constexpr size_t MaxKeptElements = 4096;
constexpr qsizetype MaxKeptText = 65536;

// Characters that XML cannot carry, not even as references: the file keeps them
// as references all the same, and the reader takes them through the parser as
// private-use stand-ins (U+F0000 to U+F00FF), which the finished document turns
// back; those few private-use characters themselves read back as what they stand for.
constexpr char32_t StandInBase = 0xF0000;

bool NeedsStandIn(char32_t Char)
{
    return (Char < 0x20 && Char != '\t' && Char != '\n' && Char != '\r') || Char == 0xFFFE || Char == 0xFFFF;
}

char32_t StandIn(char32_t Char) { return StandInBase + (Char & 0xFF); }

QString TakeBackStandIns(const QString& Text)
{
    std::u32string Chars = Text.toStdU32String();
    bool Changed = false;
    for (char32_t& Char : Chars) {
        if (Char < StandInBase || Char > StandInBase + 0xFF)
            continue;
        const char32_t Low = Char - StandInBase;
        Char = Low < 0x20 ? Low : 0xFF00 | Low;
        Changed = true;
    }
    return Changed ? QString::fromStdU32String(Chars) : Text;
}

void WriteElement(QString& Out, const TXmlElement& Element, int Depth)
{
    const QString Indent(2 * Depth, ' ');
    if (!Element.Children.empty()) {
        Out += Indent + "<" + Element.Name + ">" + LineEnd;
        for (const TXmlElement& Child : Element.Children)
            WriteElement(Out, Child, Depth + 1);
        Out += Indent + "</" + Element.Name + ">" + LineEnd;
    } else if (Element.Text.isEmpty()) {
        Out += Indent + "<" + Element.Name + "/>" + LineEnd;
    } else {
        Out += Indent + "<" + Element.Name + ">" + EscapeXmlText(Element.Text) + "</" + Element.Name + ">" + LineEnd;
    }
}

QString DecodeBytes(const QByteArray& Bytes)
{
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.mid(3));
    if (Bytes.startsWith("\xFF\xFE"))
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData() + 2), (Bytes.size() - 2) / 2);
    if (Bytes.startsWith("\xFE\xFF")) {
        QByteArray Swapped = Bytes.mid(2);
        for (qsizetype I = 0; I + 1 < Swapped.size(); I += 2)
            std::swap(Swapped[I], Swapped[I + 1]);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Swapped.constData()), Swapped.size() / 2);
    }
    return QString::fromStdString(TextFileToUtf8(Bytes.toStdString()));
}

// The character a reference that the parser cannot take stands for, or 0 for
// the references it takes as they are. Short references name Windows-1250
// bytes, as files written on Windows have them.
char32_t ResolvedReference(const QString& Digits)
{
    const bool Hex = Digits.startsWith('x');
    const uint Value = Hex ? Digits.mid(1).toUInt(nullptr, 16) : Digits.toUInt();
    if (NeedsStandIn(Value))
        return StandIn(Value);
    const bool Short = Digits.size() <= 3; // "xHH" or up to three decimal digits
    if (Short && Value >= 0x80 && Value <= 0xFF)
        return Cp1250ToUnicode(static_cast<uint8_t>(Value));
    return 0;
}

QString ResolveReferences(const QString& Text)
{
    static const QRegularExpression Reference(R"(&#(x[0-9A-Fa-f]{1,8}|[0-9]{1,10});)");
    QString Out;
    qsizetype Done = 0;
    auto Match = Reference.globalMatch(Text);
    while (Match.hasNext()) {
        const auto Found = Match.next();
        const char32_t Char = ResolvedReference(Found.captured(1));
        if (Char == 0)
            continue;
        Out += Text.mid(Done, Found.capturedStart() - Done);
        Out += QString::fromUcs4(&Char, 1);
        Done = Found.capturedEnd();
    }
    return Out + Text.mid(Done);
}

// Reads the element the reader stands on, keeping at most Budget elements in all
// and nothing deeper than MaxKeptDepth; what is not kept is still parsed, so
// that a malformed file is noticed wherever its fault lies.
TXmlElement ReadElement(QXmlStreamReader& Reader, int Depth, size_t& Budget)
{
    TXmlElement Element;
    Element.Name = Reader.name().toString();
    while (Reader.readNext() != QXmlStreamReader::EndElement && !Reader.atEnd()) {
        if (Reader.isStartElement()) {
            if (Depth < MaxKeptDepth && Budget > 0) {
                --Budget;
                Element.Children.push_back(ReadElement(Reader, Depth + 1, Budget));
            } else {
                Reader.skipCurrentElement();
            }
        } else if (Reader.isCharacters() && Element.Children.empty() && Element.Text.size() < MaxKeptText) {
            // Blanks are text too ("<A> </A>" holds " "); before children they are layout, dropped below.
            Element.Text += TakeBackStandIns(Reader.text().left(MaxKeptText - Element.Text.size()).toString());
        }
    }
    if (!Element.Children.empty())
        Element.Text.clear();
    return Element;
}

} // namespace

const TXmlElement* TXmlElement::Child(const QString& ChildName) const
{
    for (const TXmlElement& Element : Children)
        if (Element.Name == ChildName)
            return &Element;
    return nullptr;
}

TXmlElement& TXmlElement::Add(const QString& ChildName, const QString& ChildText)
{
    Children.push_back({ChildName, ChildText, {}});
    return Children.back();
}

QString EscapeXmlText(const QString& Text)
{
    QString Out;
    for (char32_t Char : Text.toUcs4()) {
        switch (Char) {
        case '&': Out += "&amp;"; continue;
        case '<': Out += "&lt;"; continue;
        case '>': Out += "&gt;"; continue;
        case '"': Out += "&quot;"; continue;
        case '\'': Out += "&apos;"; continue;
        default: break;
        }
        if (NeedsStandIn(Char) || Char == '\r') { // a raw CR would come back as LF
            Out += QString::asprintf("&#x%.4x;", static_cast<unsigned>(Char));
            continue;
        }
        if (Char < 0x80) {
            Out += QChar(static_cast<char16_t>(Char));
            continue;
        }
        const int Byte = UnicodeToCp1250(Char);
        Out += Byte >= 0 ? QString::asprintf("&#x%.2x;", Byte) : QString::asprintf("&#x%.4x;", static_cast<unsigned>(Char));
    }
    return Out;
}

QByteArray WriteXmlDocument(const TXmlDocument& Document)
{
    QString Out = QString(R"(<?xml version="1.0" encoding="UTF-8"?>)") + LineEnd;
    for (const QString& Comment : Document.Comments)
        Out += "<!--" + Comment + "-->" + LineEnd;
    WriteElement(Out, Document.Root, 1);
    return Out.toUtf8(); // all ASCII
}

TXmlDocument ReadXmlDocument(const QByteArray& Bytes)
{
    QXmlStreamReader Reader(ResolveReferences(DecodeBytes(Bytes)));
    TXmlDocument Document;
    bool RootSeen = false;
    while (!Reader.atEnd()) {
        Reader.readNext();
        if (Reader.isComment() && !RootSeen)
            Document.Comments.append(Reader.text().toString());
        else if (Reader.isStartElement() && !RootSeen) {
            size_t Budget = MaxKeptElements;
            Document.Root = ReadElement(Reader, 1, Budget);
            RootSeen = true;
        }
    }
    if (Reader.hasError())
        throw Exception(Reader.errorString().toStdString());
    return Document;
}
