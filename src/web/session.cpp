// The session for the page: the desktop's session file as bytes, kept in the browser's storage
// or downloaded, and read back with the desktop's checks as the step "Sitzung wiederherstellen".

#include "model/session.h"

#include "web/core.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t>& kept()
{
    static std::vector<std::uint8_t> bytes;
    return bytes;
}

} // namespace

FL_EXPORT int fl_session_keep(int always)
{
    return webGuarded([always] {
        // As on the desktop, the untouched start is not worth keeping: an older session stays.
        kept().clear();
        kept().shrink_to_fit();
        if (always || webModel().worthKeeping())
            kept() = sessionBytes(webModel().session());
    });
}

FL_EXPORT std::uintptr_t fl_session_address()
{
    return reinterpret_cast<std::uintptr_t>(kept().data());
}

FL_EXPORT int fl_session_length() { return static_cast<int>(kept().size()); }

FL_EXPORT int fl_session_restore(std::uintptr_t address, int length, const char* fileName)
{
    return webGuarded([&] {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
        webModel().restoreSession(readSession(
            bytes, static_cast<std::size_t>(length), fileName, webPanelWidth(), webPanelHeight()));
    });
}
