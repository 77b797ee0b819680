#pragma once

#include "app/toolwindow.h"
#include "model/listeners.h"
#include "ops/explain.h"

#include <QPoint>
#include <QWidget>
#include <optional>

class Neighbourhood;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TBitmap;
class Model;
class TImage;

// The tool window "Pixel-Lupe": for the pixel under the pointer in the view (or the pinned one),
// its neighbourhood before and after, and the arithmetic the next "Filter anwenden" does there,
// read from the grid, the factor and the border option as they stand. Never copies the picture.
class Lupe : public ToolWindow {
    Q_OBJECT

public:
    // The view control whose pixels it explains; the filter settings are the model's entries.
    Lupe(Model& model, TImage& viewControl);

    static const ToolWindowKeys keys;

    // The pixel shown, counted from the view's top-left; none until the pointer has been over it.
    std::optional<QPoint> pixel() const { return m_pixel; }
    bool pinned() const { return m_pinned; }
    // Shows a pixel; pinned, it stays when the pointer moves on.
    void showPixel(QPoint pixel, bool pin);
    // What "Kopieren" puts on the clipboard: the next filter's calculation, one line per channel,
    // then how the view came to be.
    QString rechenweg() const { return m_rechenweg; }
    // Brings everything up to date (the model, the controls or the pixel changed).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void copy();
    void updateMarker();

    Model& m_model;
    TImage& m_viewControl;
    Listeners::Subscription m_modelListener;
    std::optional<QPoint> m_pixel;
    bool m_pinned = false;
    QString m_rechenweg;

    QLabel* m_position = nullptr;
    Neighbourhood* m_before = nullptr;
    Neighbourhood* m_after = nullptr;
    QLabel* m_values = nullptr;
    QPlainTextEdit* m_origin = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_kopieren = nullptr;
};
