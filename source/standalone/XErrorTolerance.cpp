#include "standalone/XErrorTolerance.h"

#include <dlfcn.h>

namespace korvane
{
namespace
{
using ErrorHandler = int (*) (void* display, void* event);
using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

extern "C" int ignoreXError (void*, void*)
{
    return 0;
}
} // namespace

bool XErrorTolerance::install()
{
    // The library JUCE loads; it stays loaded.
    void* library = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (library == nullptr)
        return false;

    const auto setErrorHandler = reinterpret_cast<SetErrorHandler> (::dlsym (library, "XSetErrorHandler"));
    if (setErrorHandler == nullptr)
        return false;

    setErrorHandler (ignoreXError);
    return true;
}
} // namespace korvane
