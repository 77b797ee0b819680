#include "image/picture.h"

void TPicture::adopt(std::unique_ptr<TGraphic> graphic)
{
    m_graphic = std::move(graphic);
    if (m_graphic)
        m_graphic->setOnChange([this] { changed(); });
}

void TPicture::setGraphic(std::unique_ptr<TGraphic> graphic)
{
    adopt(std::move(graphic));
    changed();
}

TBitmap& TPicture::bitmap()
{
    auto* held = dynamic_cast<TBitmap*>(m_graphic.get());
    if (!held) {
        auto fresh = std::make_unique<TBitmap>();
        held = fresh.get();
        adopt(std::move(fresh));
    }
    return *held;
}

void TPicture::assign(const TBitmap& source)
{
    // A picture handed its own bitmap keeps it as it is (assigning a bitmap to itself).
    if (&source == m_graphic.get()) {
        changed();
        return;
    }
    adopt(std::make_unique<TBitmap>(source));
    changed();
}
