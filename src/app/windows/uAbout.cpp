/*
 * Builds the frameless About dialog. Its labels sit at fixed positions on a fixed 444 by 170 area.
 * Two of them are TClickLabel, whose callbacks mail the contact address or close the window. Under
 * them paintEvent draws gradients and the logo.
 */
#include "windows/uAbout.h"

#include "support/TeskUtils.h"
#include "widgets/Pictures.h"
#include "support/Version.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor SkyBlue(166, 202, 240);
const QColor MoneyGreen(192, 220, 192);

template <class TLabel>
TLabel* PlacedLabel(QWidget* Parent, const QRect& Place, int PixelSize, const QColor& Colour, const QString& Text)
{
    // One helper serves both QLabel and TClickLabel, so both get the same font, centring and
    // colour.
    auto* Label = new TLabel(Text, Parent);
    Label->setGeometry(Place);
    QFont Font("Tahoma");
    Font.setPixelSize(PixelSize);
    Label->setFont(Font);
    Label->setAlignment(Qt::AlignCenter);
    // A label that takes the keyboard shows that it has it.
    Label->setStyleSheet(QString("QLabel { color: %1; background: transparent; } QLabel:focus { border: 1px dotted %1; }")
                             .arg(Colour.name()));
    return Label;
}

} // namespace

// StrongFocus lets both Tab and a click give the label the keyboard, which keyPressEvent needs.
TClickLabel::TClickLabel(const QString& Text, QWidget* Parent) : QLabel(Text, Parent) { setFocusPolicy(Qt::StrongFocus); }

void TClickLabel::mousePressEvent(QMouseEvent* Event)
{
    // Only the left button counts as a click; with no OnClick set the press does nothing.
    if (Event->button() == Qt::LeftButton && OnClick)
        OnClick();
}

void TClickLabel::keyPressEvent(QKeyEvent* Event)
{
    const int Key = Event->key();
    // Any other key, or these keys with no OnClick set, goes to QLabel as usual.
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Space) && OnClick)
        OnClick();
    else
        QLabel::keyPressEvent(Event);
}

void TClickLabel::enterEvent(QEnterEvent*)
{
    if (OnMouseEnter)
        OnMouseEnter();
}

void TClickLabel::leaveEvent(QEvent*)
{
    if (OnMouseLeave)
        OnMouseLeave();
}

TfrmAbout::TfrmAbout(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("frmAbout");
    setFixedSize(444, 170);
    // The text labels share a right-hand column from x 252 to 444, stacked from the top; Zamknij
    // ends at the same right edge.
    lblTitle = PlacedLabel<QLabel>(this, {252, 8, 192, 57}, 15, SkyBlue, ProductName);
    lblVersion = PlacedLabel<QLabel>(this, {252, 51, 192, 30}, 13, SkyBlue, ProductVersion);
    lblRights = PlacedLabel<QLabel>(this, {252, 80, 192, 21}, 13, SkyBlue, QString::fromUtf8(RightsNotice));
    lblEmail = PlacedLabel<TClickLabel>(this, {252, 107, 192, 21}, 13, SkyBlue, ContactAddress);
    QFont Email = lblEmail->font();
    Email.setBold(true);
    Email.setUnderline(true);
    lblEmail->setFont(Email);
    lblEmail->setCursor(Qt::PointingHandCursor);
    lblEmail->setAccessibleDescription("Pisze wiadomość na ten adres");
    lblEmail->OnClick = [] { MailTo(QString(ProductName) + " " + ProductVersion, ContactAddress); };
    lblClose = PlacedLabel<TClickLabel>(this, {388, 141, 56, 21}, 13, MoneyGreen, "Zamknij");
    lblClose->setCursor(Qt::PointingHandCursor);
    lblClose->setAccessibleDescription("Zamyka okno");
    lblClose->OnClick = [this] { close(); };
    // SetBold captures this and is copied into both hover callbacks, so pointing at Zamknij makes
    // it bold and leaving it makes it plain again.
    const auto SetBold = [this](bool Bold) {
        QFont Font = lblClose->font();
        Font.setBold(Bold);
        lblClose->setFont(Font);
    };
    lblClose->OnMouseEnter = [SetBold] { SetBold(true); };
    lblClose->OnMouseLeave = [SetBold] { SetBold(false); };
}

// The background: a deep blue gradient, and the logo on the left.
void TfrmAbout::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.fillRect(rect(), Gradient({0, 0}, {0, double(height())}, QColor(20, 52, 104), QColor(6, 20, 46)));
    // The second fill covers the left 246 pixels under the logo and fades sideways to full
    // transparency, so it blends into the first fill.
    Painter.fillRect(QRect(0, 0, 246, 170), Gradient({0, 0}, {246, 0}, QColor(34, 86, 160), QColor(20, 52, 104, 0)));
    Painter.drawPixmap(63, 25, NamedPicture("Bivoxa", 120));
}
