/*
 * Holds the subscribed functions in a registry owned by Listeners, while a Subscription has a weak
 * reference and an id, so either may be destroyed first. notify() walks a snapshot of the entries
 * but asks the live registry before each call.
 */
#include "model/listeners.h"

#include <algorithm>

struct Listeners::Subscription::Registry {
    struct Entry {
        int id;
        // Shared, so that the snapshot in notify() keeps a function alive that unsubscribes itself
        // while it runs.
        std::shared_ptr<Function> function;
    };
    std::vector<Entry> entries;
    int nextId = 1;
};

Listeners::Subscription& Listeners::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The subscription held until now ends first; otherwise its entry would stay registered
        // with nothing left to remove it.
        reset();
        m_registry = std::move(other.m_registry);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void Listeners::Subscription::reset()
{
    if (auto registry = m_registry.lock())
        std::erase_if(registry->entries, [this](const Registry::Entry& e) { return e.id == m_id; });
    m_registry.reset();
    m_id = 0;
}

Listeners::Listeners()
    : m_registry(std::make_shared<Subscription::Registry>())
{
}

Listeners::Subscription Listeners::subscribe(Function function)
{
    const int id = m_registry->nextId++;
    m_registry->entries.push_back({ id, std::make_shared<Function>(std::move(function)) });
    return Subscription(m_registry, id);
}

void Listeners::notify(const Changes& changes) const
{
    // A snapshot, since a listener may subscribe or unsubscribe others while it is told.
    const auto snapshot = m_registry->entries;
    for (const auto& entry : snapshot) {
        const auto& entries = m_registry->entries;
        const bool subscribed = std::any_of(
            entries.begin(), entries.end(), [&](const auto& e) { return e.id == entry.id; });
        if (subscribed)
            (*entry.function)(changes);
    }
}

std::size_t Listeners::count() const { return m_registry->entries.size(); }
