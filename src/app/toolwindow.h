#pragma once

#include "lesson/kurzanleitung.h"

#include <QKeyEvent>
#include <QWidget>

// A top-level window beside the main one (the Pixel-Lupe, the Betrachter, the Histogramm, the
// help): Esc hides it, and being open never keeps the program running once the main window has
// closed.
class ToolWindow : public QWidget {
public:
    explicit ToolWindow(Qt::WindowType type = Qt::Window)
        : QWidget(nullptr, type)
    {
        setAttribute(Qt::WA_QuitOnClose, false);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            hide();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};
