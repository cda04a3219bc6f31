// What the program sets up in its application object before any window: its
// name, Qt's own texts (file dialogs, standard buttons) in Polish, and what a
// screen reader is told of the custom-painted widgets.
#pragma once

class QApplication;

void SetUpApplication(QApplication& Application);
