#pragma once

#include "image/bitmap.h"
#include "platform/pictureinfo.h"

#include <QImage>

class QIODevice;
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

// Converts a decoded image of any format to a 24-bit bitmap, turned upright as the orientation
// says, with any transparency composited on white by the blend drawOnto makes: the colours Qt's
// conversion to Format_ARGB32 gives, each rounded (c * a + 255 * (255 - a)) / 255. 32-bit words
// are read as they are; other formats are converted by Qt a band of rows at a time.
TBitmap bitmapOnWhite(const QImage& image, Orientation orientation = {});

// Reads the reader's picture as bitmapOnWhite converts it. Where Qt decodes 32-bit words, it
// decodes straight into a store of the project's, which one pass turns into the bitmap. Returns
// an empty bitmap when the reader fails.
TBitmap readOnWhite(QImageReader& reader, Orientation orientation = {});

// Reads a picture through Qt's readers (the format named, or found from the content when empty)
// upright on white: the orientation from JPEG's and TIFF's tags through Qt, from PNG's and WebP's
// EXIF chunk by pictureinfo; a 16-bit RGB PNG's transparent colour is applied here, as Qt 6.4
// decodes such a file into a 64-bit image with the rows of 48-bit pixels. Throws "Out of memory"
// when the announced size needs more than maxPixelBytes at 32 bits a pixel and MemoryRefusal when
// it needs more than the computer can spare (image/memory.h), before decoding.
// Returns an empty bitmap and the reader's reason when Qt cannot read it.
TBitmap readThroughQt(
    QIODevice& device, const QByteArray& format, std::size_t maxPixelBytes, QString& reason);
