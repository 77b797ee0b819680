/*
 * Keeps undo and redo as two deques of whole picture states. A step holds the state before it
 * while done and the state after it while undone, so undo() and redo() are one exchange in
 * opposite directions, made by move(). After record() and move(), enforceBound() drops steps while
 * a limit is exceeded.
 */
#include "model/history.h"

#include "image/memory.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// With bytes null the stores are just marked as seen. bytesHeld() does so for the current state
// first, so a store it shares with a step costs nothing, and one shared by several steps counts
// once.
void addStores(
    const PictureState& state, std::unordered_set<const void*>& seen, std::size_t* bytes = nullptr)
{
    auto add = [&](const TGraphic* graphic) {
        if (!graphic || !graphic->storeKey())
            return;
        if (seen.insert(graphic->storeKey()).second && bytes)
            *bytes += graphic->storeBytes();
    };
    add(state.source.get());
    add(&state.sicherung);
    add(&state.view);
}

} // namespace

std::size_t History::memoryBound()
{
    // A machine with 4 GiB gets 1 GiB; from 6 GiB on kMaxBytes is the limit.
    return static_cast<std::size_t>(std::min<std::uint64_t>(kMaxBytes, machineMemory() / 4));
}

History::History(std::size_t maxSteps, std::size_t maxBytes)
    : m_maxSteps(maxSteps)
    , m_maxBytes(maxBytes)
{
}

void History::record(std::string name, PictureState before, const PictureState& current)
{
    m_undone.clear();
    m_done.push_back({ std::move(name), std::move(before) });
    enforceBound(current);
}

std::string History::undoName() const
{
    return m_done.empty() ? std::string() : m_done.back().name;
}

std::string History::redoName() const
{
    return m_undone.empty() ? std::string() : m_undone.back().name;
}

PictureState History::undo(PictureState current)
{
    return move(m_done, m_undone, std::move(current));
}

PictureState History::redo(PictureState current)
{
    return move(m_undone, m_done, std::move(current));
}

PictureState History::move(std::deque<Step>& from, std::deque<Step>& to, PictureState current)
{
    Step step = std::move(from.back());
    from.pop_back();
    to.push_back({ step.name, std::move(current) });
    // The bound is reckoned against the state about to become current, so that state must still be
    // in step here and is moved out afterwards.
    enforceBound(step.state);
    return std::move(step.state);
}

void History::clear()
{
    m_done.clear();
    m_undone.clear();
}

std::size_t History::bytesHeld(const PictureState& current) const
{
    std::unordered_set<const void*> seen;
    addStores(current, seen);
    std::size_t bytes = 0;
    for (const auto* steps : { &m_done, &m_undone }) {
        for (const Step& step : *steps)
            addStores(step.state, seen, &bytes);
    }
    return bytes;
}

// Undo and redo change what the current state holds, so the bound is kept after them too: the
// oldest steps go first, then the redo steps furthest away.
void History::enforceBound(const PictureState& current)
{
    const auto over = [&] { return steps() > m_maxSteps || bytesHeld(current) > m_maxBytes; };
    while (!m_done.empty() && over())
        m_done.pop_front();
    while (!m_undone.empty() && over())
        m_undone.pop_front();
}
