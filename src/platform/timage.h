#pragma once

#include "image/picture.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>

// The image control: shows its picture unscaled with the picture's top-left pixel at its own
// top-left corner. With AutoSize on it takes the picture's size after every change notice (a
// picture without pixels leaves the size alone) and again after every move.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    TPicture& picture() { return m_picture; }
    const TPicture& picture() const { return m_picture; }

    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool autoSize);

    // Moving the control; with AutoSize on it then takes its picture's size, even 0 x 0.
    void setLeft(int left);
    void setTop(int top);

    // Redraws at once from the picture's current pixels, also those written through row access.
    void repaintNow();

    // A thin frame around one pixel of the picture (the pixel a tool window looks at), or none.
    void setMarker(std::optional<QPoint> pixel);
    std::optional<QPoint> marker() const { return m_marker; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void pictureChanged();
    void takePictureSize();

    TPicture m_picture;
    // The visible part of the picture as drawn last, kept for the next paint of that size.
    QImage m_shown;
    bool m_autoSize = false;
    std::optional<QPoint> m_marker;
};
