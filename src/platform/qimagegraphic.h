#pragma once

#include "bitmap.h"

#include <QImage>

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
