// The parts the settings window's pages are built of: the lists, the centred
// headers, the rule above the bottom row, and the bottom row with OK and Anuluj.
#pragma once

#include <QString>

#include <initializer_list>

class QDialog;
class QFrame;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

QListWidget* NewList(QWidget* Parent, const QString& Name, const QString& Hint);
// A centred header, Html in rich text.
QLabel* Header(QWidget* Parent, const QString& Html);
// The sunken line between a page's contents and its bottom row.
QFrame* Rule(QWidget* Parent);
// "OK", which closes Dialog accepting what is on screen.
QPushButton* OkButton(QDialog* Dialog, QWidget* Parent, const QString& Name);
// "Anuluj", which closes Dialog leaving what is in effect.
QPushButton* CancelButton(QDialog* Dialog, QWidget* Parent, const QString& Name);
// A page's bottom row: its help text, the page's own controls, and OK and Anuluj at the right.
QHBoxLayout* BottomRow(QLabel* Help, std::initializer_list<QWidget*> Controls, QPushButton* Ok, QPushButton* Cancel);
