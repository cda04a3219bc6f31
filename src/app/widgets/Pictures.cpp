/*
 * Draws the buttons' pictures from SVG resources, recolouring one base colour for each face, and
 * builds icons and square tool buttons from them. A name is split into a picture and a face
 * suffix, checked against the faces that picture has, then rendered at the requested square size.
 */
#include "widgets/Pictures.h"

#include <QAction>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

namespace {

// The pictures drawn in their base colour; faces recolour them.
const char* const BaseColour = "#1d5fa8";

struct TFace {
    const char* Suffix;
    const char* Colour;
};

const TFace Faces[] = {{"", BaseColour}, {"H", "#3a8ee6"}, {"D", "#a3acb6"}};

// Which faces the container holds for each picture.
bool Holds(const QString& Base, const QString& Suffix)
{
    static const QStringList Full = {"Play", "First", "Next", "Pause", "Stop", "Setup", "AddFile", "RemoveFile",
        "Save", "OpenPlayList"};
    if (Full.contains(Base))
        return true;
    if (Base == "Bivoxa")
        return Suffix.isEmpty(); // the program's own picture: window icon and About window
    return Base == "About" && Suffix != "D";
}

} // namespace

QPixmap NamedPicture(const QString& Name, int Size)
{
    for (const TFace& Face : Faces) {
        const QString Suffix = Face.Suffix;
        // The plain face matches every name, so names ending in H or D skip it: "PlayH" passes the
        // plain face by and matches the H face, with base "Play".
        if (!Name.endsWith(Suffix) || (Suffix.isEmpty() && (Name.endsWith('H') || Name.endsWith('D'))))
            continue;
        const QString Base = Name.left(Name.size() - Suffix.size());
        // A face the picture lacks moves on to the next face; with none left the result is an
        // empty pixmap, as for "AboutD".
        if (!Holds(Base, Suffix))
            continue;
        QFile Svg(":/icons/" + Base + ".svg");
        // A listed picture whose resource cannot be opened gives an empty pixmap at once.
        if (!Svg.open(QIODevice::ReadOnly))
            return {};
        // Every occurrence of the base colour text in the SVG is swapped for the face's colour
        // before parsing, so the plain face draws unchanged.
        QSvgRenderer Renderer(Svg.readAll().replace(BaseColour, Face.Colour));
        QPixmap Picture(Size, Size);
        Picture.fill(Qt::transparent);
        QPainter Painter(&Picture);
        Renderer.render(&Painter);
        return Picture;
    }
    return {};
}

QLinearGradient Gradient(QPointF From, QPointF To, const QColor& First, const QColor& Last)
{
    QLinearGradient Result(From, To);
    Result.setColorAt(0, First);
    Result.setColorAt(1, Last);
    return Result;
}

QIcon ButtonIcon(const QString& Name, int Size)
{
    QIcon Icon;
    Icon.addPixmap(NamedPicture(Name, Size), QIcon::Normal);
    Icon.addPixmap(NamedPicture(Name + "H", Size), QIcon::Active);
    Icon.addPixmap(NamedPicture(Name + "D", Size), QIcon::Disabled);
    return Icon;
}

QToolButton* PictureButton(QWidget* Parent, const QString& Name, QAction* Action, int Size)
{
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(Name);
    Button->setDefaultAction(Action);
    Button->setCursor(Qt::PointingHandCursor);
    Button->setFixedSize(Size, Size);
    Button->setIconSize(QSize(Size, Size));
    Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return Button;
}

void LoadButtonPictures(QToolButton* Button, const QString& Name)
{
    // Needs a button with a default action; the icon is drawn at the button's current width, so
    // the button must be sized first, as PictureButton does.
    Button->defaultAction()->setIcon(ButtonIcon(Name, Button->width()));
}
