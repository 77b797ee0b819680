#include "platform/librarymessages.h"

#include <QtGlobal>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

namespace {

std::atomic<LibraryMessages> g_mode { LibraryMessages::Untouched };
thread_local LibraryMessageCount* t_count = nullptr;
QtMessageHandler g_qtHandler = nullptr; // the one before ours, for what still goes out

void countOnThisThread()
{
    if (t_count)
        t_count->add();
}

void countedQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        g_qtHandler(type, context, text);
        return;
    }
    countOnThisThread();
}

void countedTiffMessage(const char*, const char*, va_list) { countOnThisThread(); }

using TiffHandler = void (*)(const char*, const char*, va_list);
using SetTiffHandler = TiffHandler (*)(TiffHandler);

// libtiff's setters of its warning and its error handler, and the handlers before ours.
struct TiffHandlers {
    SetTiffHandler set[2] = { nullptr, nullptr };
    TiffHandler before[2] = { nullptr, nullptr };
};
TiffHandlers g_tiff;

// Qt's TIFF plugin leaves libtiff's handlers as they are, whose default writes to stderr. The
// program does not link libtiff itself, so it reaches the plugin's by its shared name (loaded
// here if the plugin is not yet, and kept); where there is none, no TIFF is read either.
void countTiffMessages()
{
    for (const char* name : { "libtiff.so.6", "libtiff.so.5" }) {
        void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            continue;
        const char* const setters[2] = { "TIFFSetWarningHandler", "TIFFSetErrorHandler" };
        for (int i = 0; i < 2; ++i) {
            g_tiff.set[i] = reinterpret_cast<SetTiffHandler>(dlsym(library, setters[i]));
            if (g_tiff.set[i])
                g_tiff.before[i] = g_tiff.set[i](countedTiffMessage);
        }
        return;
    }
}

void restoreTiffMessages()
{
    for (int i = 0; i < 2; ++i) {
        if (g_tiff.set[i])
            g_tiff.set[i](g_tiff.before[i]);
    }
    g_tiff = {};
}

} // namespace

void setLibraryMessages(LibraryMessages mode)
{
    const LibraryMessages before = g_mode.exchange(mode);
    if (mode == LibraryMessages::Counted && before != LibraryMessages::Counted) {
        g_qtHandler = qInstallMessageHandler(countedQtMessage);
        countTiffMessages();
    } else if (mode != LibraryMessages::Counted && before == LibraryMessages::Counted) {
        qInstallMessageHandler(g_qtHandler);
        restoreTiffMessages();
    }
}

LibraryMessageCount::LibraryMessageCount()
    : m_outer(t_count)
{
    t_count = this;
}

LibraryMessageCount::~LibraryMessageCount() { t_count = m_outer; }

void libraryWarning(const char* library, const std::string& text)
{
    switch (g_mode.load()) {
    case LibraryMessages::Untouched:
        return;
    case LibraryMessages::Shown:
        std::fprintf(stderr, "%s: %s\n", library, text.c_str());
        return;
    case LibraryMessages::Counted:
        countOnThisThread();
        return;
    }
}
