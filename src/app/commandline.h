#pragma once

#include <QStringList>

// True when the program's arguments (program name first) ask for the command line rather than the
// window: any argument that starts with "-". A lone file name still opens the window with it.
bool isCommandLine(const QStringList& arguments);

// True when the command line writes a worksheet (--arbeitsblatt): its text needs fonts, so a
// QGuiApplication, which the offscreen platform gives without a display.
bool writesWorksheet(const QStringList& arguments);

// Runs the command line without a window: applies the operations named by --apply to each input
// through the model, as the window's buttons do with the automatic reset off, and writes the
// results. Returns the exit status: 0 on success, 1 when a picture could not be read or written
// (the others are still done), 2 for a wrong use, reported before any file is touched. Needs a
// QCoreApplication (a QGuiApplication for a worksheet); never a display.
int runCommandLine(const QStringList& arguments);
