#pragma once

#include <QKeyEvent>
#include <QWidget>
#include <span>

// A key of a tool window and what it does there, as the Kurzanleitung lists it (UTF-8).
struct KeyHelp {
    const char* keys;
    const char* meaning;
};

// The keys of one kind of tool window under the Kurzanleitung's heading for it.
struct ToolWindowKeys {
    const char* heading; // "In der Pixel-Lupe"
    std::span<const KeyHelp> keys;
};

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
