#include "widgets/KeyboardView.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int WhiteKeyCount = 75; // keys 0 to 127: ten octaves and C to G
constexpr int KeysInOctave = 12, WhitesInOctave = 7;
// For each key of an octave: its white key's number, or the white key it sits after when black.
constexpr int WhiteOf[KeysInOctave] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr bool IsBlack[KeysInOctave] = {false, true, false, true, false, false, true, false, true, false, true, false};
constexpr const char* NoteNames[KeysInOctave] = {"C", "Cis", "D", "Dis", "E", "F", "Fis", "G", "Gis", "A", "B", "H"};
constexpr double BlackWidth = 0.6, BlackHeight = 0.6; // of a white key

} // namespace

TKeyboardView::TKeyboardView(QWidget* Parent) : QWidget(Parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Describe();
}

QSize TKeyboardView::sizeHint() const { return {WhiteKeyCount * 6, 18}; }

QSize TKeyboardView::minimumSizeHint() const { return {WhiteKeyCount * 4, 14}; }

void TKeyboardView::SetKeys(const TKeySet& Keys)
{
    if (Keys == FKeys)
        return;
    FKeys = Keys;
    Describe();
    update();
}

void TKeyboardView::SetColour(const QColor& Colour)
{
    if (Colour == FColour)
        return;
    FColour = Colour;
    update();
}

QString TKeyboardView::KeyName(int Key) { return QString("%1%2").arg(NoteNames[Key % KeysInOctave]).arg(Key / KeysInOctave - 1); }

void TKeyboardView::Describe()
{
    QStringList Names;
    for (int Key = 0; Key < 128; ++Key)
        if (FKeys.test(static_cast<size_t>(Key)))
            Names << KeyName(Key);
    setAccessibleDescription(Names.isEmpty() ? "Nie brzmi żaden klawisz" : "Brzmią: " + Names.join(", "));
}

// Whole pixels a key, so that every key of a kind is drawn alike; the keyboard is centred.
QRectF TKeyboardView::KeyRect(int Key) const
{
    const int White = std::max(2, width() / WhiteKeyCount);
    const int Margin = (width() - White * WhiteKeyCount) / 2;
    const int InOctave = Key % KeysInOctave;
    const int Left = Margin + (Key / KeysInOctave * WhitesInOctave + WhiteOf[InOctave]) * White;
    if (!IsBlack[InOctave])
        return QRect(Left, 0, White, height());
    const int Black = std::max(1, static_cast<int>(White * BlackWidth + 0.5));
    return QRect(Left + White - Black / 2, 0, Black, static_cast<int>(height() * BlackHeight));
}

// The white keys first, the black ones over them.
void TKeyboardView::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 0));
    for (const bool Black : {false, true})
        for (int Key = 0; Key < 128; ++Key) {
            if (IsBlack[Key % KeysInOctave] != Black)
                continue;
            const QColor Idle = Black ? QColor(0x20, 0x20, 0x20) : QColor(0xF4, 0xF4, 0xF4);
            Painter.setBrush(FKeys.test(static_cast<size_t>(Key)) ? FColour : Idle);
            Painter.drawRect(KeyRect(Key).adjusted(0, 0, -1, -1));
        }
}
