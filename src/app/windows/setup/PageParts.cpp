/*
 * Builds the widgets the settings pages share: named, hinted lists, centred rich-text headers, a
 * sunken rule, and OK and Anuluj buttons wired to the dialog's accept and reject, which BottomRow
 * puts at the right of a row whose help text takes the spare width.
 */
#include "windows/setup/PageParts.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// A button that closes Dialog through Slot (accept or reject).
QPushButton* ClosingButton(QDialog* Dialog, QWidget* Parent, const QString& Name, const QString& Text,
    const QString& ToolTip, void (QDialog::*Slot)())
{
    auto* Button = new QPushButton(Text, Parent);
    Button->setObjectName(Name);
    Button->setToolTip(ToolTip);
    // The dialog is the receiver, so Qt drops this connection when the dialog is destroyed; Slot
    // is accept for OK and reject for Anuluj.
    QObject::connect(Button, &QPushButton::clicked, Dialog, Slot);
    return Button;
}

} // namespace

QListWidget* NewList(QWidget* Parent, const QString& Name, const QString& Hint)
{
    auto* List = new QListWidget(Parent);
    List->setObjectName(Name);
    List->setToolTip(Hint);
    return List;
}

QLabel* Header(QWidget* Parent, const QString& Html)
{
    auto* Label = new QLabel(Html, Parent);
    Label->setAlignment(Qt::AlignCenter);
    // Rich text is set outright so the headers' HTML spans and line breaks render instead of
    // relying on Qt's guess at the format.
    Label->setTextFormat(Qt::RichText);
    return Label;
}

QFrame* Rule(QWidget* Parent)
{
    auto* Line = new QFrame(Parent);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);
    return Line;
}

QPushButton* OkButton(QDialog* Dialog, QWidget* Parent, const QString& Name)
{
    return ClosingButton(Dialog, Parent, Name, "OK", "Zamknij", &QDialog::accept);
}

QPushButton* CancelButton(QDialog* Dialog, QWidget* Parent, const QString& Name)
{
    return ClosingButton(Dialog, Parent, Name, "Anuluj", "Zamknij bez zmian", &QDialog::reject);
}

QHBoxLayout* BottomRow(QLabel* Help, std::initializer_list<QWidget*> Controls, QPushButton* Ok, QPushButton* Cancel)
{
    auto* Row = new QHBoxLayout;
    // Stretch 1 on the help text alone gives it all the spare width, which pushes the page's
    // controls and the two buttons to the right edge.
    Row->addWidget(Help, 1);
    for (QWidget* Control : Controls)
        Row->addWidget(Control, 0, Qt::AlignBottom);
    Row->addSpacing(12);
    Row->addWidget(Ok, 0, Qt::AlignBottom);
    Row->addWidget(Cancel, 0, Qt::AlignBottom);
    return Row;
}
