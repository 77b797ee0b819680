#pragma once

#include "bitmap.h"

#include <QImage>

class QImageReader;

// A picture decoded by one of Qt's readers (PNG, GIF, JPEG, ICO). It draws itself onto a bitmap
// with its alpha composited over the bitmap's pixels, so on a fresh white bitmap a transparent
// part shows as on white.
class QImageGraphic : public TGraphic {
public:
    explicit QImageGraphic(const QImage& image);

    int width() const override { return m_image.width(); }
    int height() const override { return m_image.height(); }
    void drawOnto(TBitmap& target, int x, int y) const override;
    std::size_t storeBytes() const override
    {
        return static_cast<std::size_t>(m_image.sizeInBytes());
    }

    const QImage& image() const { return m_image; }

private:
    QImage m_image; // Format_RGB32 when opaque, Format_ARGB32 (not premultiplied) otherwise
};

// Reads the reader's picture into a 24-bit bitmap with its transparency composited on white, as
// drawing a QImageGraphic onto a white bitmap shows it. Where Qt decodes 32-bit words, it decodes
// straight into a store of the project's, which one pass turns into the bitmap; other images are
// converted a band of rows at a time. Returns an empty bitmap when the reader fails.
TBitmap readOnWhite(QImageReader& reader);
