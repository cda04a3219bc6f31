// What a lyrics label shows, read back from its rich text: all of the line,
// the part in the highlight colour (sung: the main window's panel's unless
// another is named) and the part in bold (being sung).
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>

struct TShownLine {
    QString Text, Sung, Bold;
};

inline TShownLine ShownLine(const QLabel& Label, const QColor& SungColor = QColor("#1d5fa8"))
{
    QTextDocument Document;
    Document.setHtml(Label.text());
    TShownLine Shown{Document.toPlainText(), {}, {}};
    for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next()) {
        for (auto Fragment = Block.begin(); !Fragment.atEnd(); ++Fragment) {
            const QTextCharFormat Format = Fragment.fragment().charFormat();
            if (Format.foreground().color() == SungColor)
                Shown.Sung += Fragment.fragment().text();
            if (Format.fontWeight() == QFont::Bold)
                Shown.Bold += Fragment.fragment().text();
        }
    }
    return Shown;
}
