#include "platform/timage.h"

#include "image/pixelrows.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

TImage::TImage(QWidget* parent)
    : QWidget(parent)
{
    m_picture.setOnChange([this] { pictureChanged(); });
}

void TImage::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    if (m_autoSize && m_picture.width() > 0 && m_picture.height() > 0)
        takePictureSize();
}

void TImage::setLeft(int left)
{
    move(left, y());
    if (m_autoSize)
        takePictureSize();
}

void TImage::setTop(int top)
{
    move(x(), top);
    if (m_autoSize)
        takePictureSize();
}

void TImage::repaintNow() { repaint(); }

void TImage::setMarker(std::optional<QPoint> pixel)
{
    if (pixel == m_marker)
        return;
    auto area = [](const std::optional<QPoint>& p) {
        return p ? QRect(p->x() - 2, p->y() - 2, 5, 5) : QRect();
    };
    const QRect old = area(m_marker);
    m_marker = pixel;
    update(old | area(m_marker));
}

void TImage::pictureChanged()
{
    if (m_autoSize && m_picture.width() > 0 && m_picture.height() > 0)
        takePictureSize();
    update();
}

void TImage::takePictureSize() { resize(m_picture.width(), m_picture.height()); }

void TImage::paintEvent(QPaintEvent* event)
{
    const TGraphic* graphic = m_picture.graphic();
    const auto* bitmap = dynamic_cast<const TBitmap*>(graphic);
    if (!bitmap || bitmap->empty())
        return;

    // Only the part that the panel lets through is drawn: its rows are copied top-down into one
    // image, 24-bit pixels spread into opaque words as Qt would, and drawn at once; a drawing
    // call per row took five to six times as long for a full panel.
    const QRect visible = event->rect() & QRect(0, 0, bitmap->width(), bitmap->height());
    if (visible.isEmpty())
        return;
    if (m_shown.size() != visible.size())
        m_shown = QImage(visible.size(), QImage::Format_RGB32);
    const bool words = bitmap->pixelFormat() == PixelFormat::Bit32;
    const std::size_t left = static_cast<std::size_t>(visible.left()) * (words ? 4 : 3);
    for (int y = 0; y < visible.height(); ++y) {
        const std::uint8_t* row = bitmap->constScanLine(visible.top() + y) + left;
        if (words)
            std::memcpy(m_shown.scanLine(y), row, 4 * static_cast<std::size_t>(visible.width()));
        else
            spreadToWords(m_shown.scanLine(y), row, visible.width(), 0xFF);
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Under an enlarged display size each pixel stays a sharp block of screen pixels, never
    // blended with its neighbours.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(visible.topLeft(), m_shown);
    if (m_marker) {
        // Black inside white, so it shows on any picture; the pixel itself stays visible.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::white);
        painter.drawRect(m_marker->x() - 2, m_marker->y() - 2, 4, 4);
        painter.setPen(Qt::black);
        painter.drawRect(m_marker->x() - 1, m_marker->y() - 1, 2, 2);
    }
}
