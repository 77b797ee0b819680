#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The pictures loaded or saved last, newest first, each once, at most kMaxFiles of them.
class RecentFiles {
public:
    static constexpr std::size_t kMaxFiles = 8;

    const std::vector<std::string>& names() const { return m_names; }
    // Takes a list as kept between runs: empty names and repeats dropped, cut to kMaxFiles.
    void setNames(const std::vector<std::string>& names);
    // Puts the name first, taking it from further down if it was there already.
    void add(const std::string& name);
    // False when the name was not in the list.
    bool remove(const std::string& name);
    void clear() { m_names.clear(); }
    bool operator==(const RecentFiles&) const = default;

private:
    std::vector<std::string> m_names;
};
