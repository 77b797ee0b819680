#include "timage.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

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

    // Each visible row is wrapped as a one-row image over the stored bytes: no conversion of the
    // picture, and only the part that the panel lets through is drawn.
    const QRect visible = event->rect() & QRect(0, 0, bitmap->width(), bitmap->height());
    if (visible.isEmpty())
        return;
    const QImage::Format format = bitmap->pixelFormat() == PixelFormat::Bit24
        ? QImage::Format_BGR888
        : QImage::Format_RGB32;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect source(visible.left(), 0, visible.width(), 1);
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        const QImage row(bitmap->constScanLine(y), bitmap->width(), 1,
            static_cast<qsizetype>(bitmap->stride()), format);
        painter.drawImage(QPoint(visible.left(), y), row, source);
    }
    if (m_marker) {
        // Black inside white, so it shows on any picture; the pixel itself stays visible.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::white);
        painter.drawRect(m_marker->x() - 2, m_marker->y() - 2, 4, 4);
        painter.setPen(Qt::black);
        painter.drawRect(m_marker->x() - 1, m_marker->y() - 1, 2, 2);
    }
}
