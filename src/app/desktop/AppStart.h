// What the program sets up in its application object before any window: its
// name, and Qt's own texts (file dialogs, standard buttons) in Polish.
#pragma once

class QApplication;

void SetUpApplication(QApplication& Application);
