#pragma once

class QCoreApplication;

// Qt's own texts in German (the file dialogs, the text fields' context menus, the message boxes'
// buttons), from the translations Qt installs beside itself. False when they are not there; the
// program then shows Qt's English texts.
bool installGermanQtTexts(QCoreApplication& application);
