#pragma once

#include "image/bitmap.h"

#include <functional>
#include <memory>

// Holds and owns one graphic and passes every change notice of it on to the image control.
class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The graphic held, of whatever kind, or nullptr.
    const TGraphic* graphic() const { return m_graphic.get(); }
    // Replaces the graphic (the old one is freed), then sends the change notice.
    void setGraphic(std::unique_ptr<TGraphic> graphic);

    // The graphic as a bitmap; a picture that holds no bitmap gets a new, empty one first.
    TBitmap& bitmap();
    // The picture holds a bitmap of its own made from the given one (shared pixels, no later
    // change of either reaches the other), then sends the change notice.
    void assign(const TBitmap& source);

    int width() const { return m_graphic ? m_graphic->width() : 0; }
    int height() const { return m_graphic ? m_graphic->height() : 0; }

    // The image control listens here.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    void changed() const
    {
        if (m_onChange)
            m_onChange();
    }

private:
    void adopt(std::unique_ptr<TGraphic> graphic);

    std::unique_ptr<TGraphic> m_graphic;
    std::function<void()> m_onChange;
};
