/*
 * Cuts each line of the stored full text to the label's current width, and does so again on every
 * resize, while the accessible name keeps the whole text.
 */
#include "widgets/ElidedLabel.h"

#include <QStringList>

TElidedLabel::TElidedLabel(QWidget* Parent) : QLabel(Parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TElidedLabel::SetFullText(const QString& Text)
{
    FFullText = Text;
    setAccessibleName(Text);
    ShowElided();
}

QSize TElidedLabel::minimumSizeHint() const
{
    // A text with one line break asks for two lines' height, and always for eight average
    // characters of width.
    const int Lines = FFullText.isEmpty() ? 1 : int(FFullText.count('\n')) + 1;
    return {fontMetrics().averageCharWidth() * 8, Lines * fontMetrics().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* Event)
{
    QLabel::resizeEvent(Event);
    ShowElided();
}

void TElidedLabel::ShowElided()
{
    QStringList Lines = FFullText.split('\n');
    for (QString& Line : Lines)
        Line = fontMetrics().elidedText(Line, Qt::ElideRight, contentsRect().width());
    setText(Lines.join('\n'));
}
