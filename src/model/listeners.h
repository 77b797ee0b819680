#pragma once

#include <functional>
#include <memory>
#include <vector>

// What a change of the work touched.
struct Changes {
    bool pixels = false; // the view's pixels (or its format)
    bool place = false; // the view's size or its place in the panel
    bool source = false; // the source picture and sicherung
    bool settings = false; // the filter settings or the automatic reset
    bool files = false; // the recent files or the file last saved to
    bool entries = false; // the filter's entries as typed
    // Another picture came, loaded or with a kept session: what was kept of the one before goes.
    bool picture = false;
    bool hidden = false; // the practice task whose result the tool windows keep to themselves

    bool any() const
    {
        return pixels || place || source || settings || files || entries || picture || hidden;
    }
    Changes& operator|=(const Changes& other)
    {
        pixels |= other.pixels;
        place |= other.place;
        source |= other.source;
        settings |= other.settings;
        files |= other.files;
        entries |= other.entries;
        picture |= other.picture;
        hidden |= other.hidden;
        return *this;
    }
    bool operator==(const Changes&) const = default;
};

// Any number of functions told of every change. Each lives as long as the Subscription that
// subscribe() returned, so a listener that holds its subscription unsubscribes when destroyed.
class Listeners {
public:
    using Function = std::function<void(const Changes&)>;

    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }
        void reset();

    private:
        friend class Listeners;
        struct Registry;
        Subscription(std::weak_ptr<Registry> registry, int id)
            : m_registry(std::move(registry))
            , m_id(id)
        {
        }
        std::weak_ptr<Registry> m_registry;
        int m_id = 0;
    };

    Listeners();
    [[nodiscard]] Subscription subscribe(Function function);
    // Tells every listener, in the order they subscribed. One that unsubscribes meanwhile (say,
    // a window closed by another listener) is not called any more.
    void notify(const Changes& changes) const;
    std::size_t count() const;

private:
    std::shared_ptr<Subscription::Registry> m_registry;
};
