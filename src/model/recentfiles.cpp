/*
 * Keeps a list of distinct names, newest first, found by linear search.
 */
#include "model/recentfiles.h"

#include <algorithm>

void RecentFiles::setNames(const std::vector<std::string>& names)
{
    m_names.clear();
    for (const std::string& name : names) {
        if (m_names.size() == kMaxFiles)
            break;
        if (!name.empty() && std::find(m_names.begin(), m_names.end(), name) == m_names.end())
            m_names.push_back(name);
    }
}

void RecentFiles::add(const std::string& name)
{
    if (name.empty())
        return;
    remove(name);
    m_names.insert(m_names.begin(), name);
    // The insert adds one name at most, so only the oldest can drop out: a ninth distinct name
    // cuts the last.
    if (m_names.size() > kMaxFiles)
        m_names.resize(kMaxFiles);
}

bool RecentFiles::remove(const std::string& name) { return std::erase(m_names, name) > 0; }
