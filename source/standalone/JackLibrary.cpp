#include "standalone/JackLibrary.h"

#include <dlfcn.h>

namespace korvane
{
namespace
{
template <typename Function>
bool lookUp (void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (::dlsym (handle, name));
    return function != nullptr;
}

/** Silences libjack's messages (a missing server is reported by the device type, not by libjack on stderr). */
extern "C" void ignoreJackMessage (const char*) {}

const JackLibrary* load()
{
    void* handle = ::dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);

    if (handle == nullptr)
        handle = ::dlopen ("libjack.so", RTLD_LAZY | RTLD_LOCAL);

    if (handle == nullptr)
        return nullptr;

    static JackLibrary library;
    auto& l = library;

    const auto complete = lookUp (handle, "jack_client_open", l.clientOpen)
        && lookUp (handle, "jack_client_close", l.clientClose) && lookUp (handle, "jack_activate", l.activate)
        && lookUp (handle, "jack_deactivate", l.deactivate) && lookUp (handle, "jack_get_buffer_size", l.getBufferSize)
        && lookUp (handle, "jack_get_sample_rate", l.getSampleRate) && lookUp (handle, "jack_on_shutdown", l.onShutdown)
        && lookUp (handle, "jack_set_process_callback", l.setProcessCallback)
        && lookUp (handle, "jack_set_xrun_callback", l.setXrunCallback)
        && lookUp (handle, "jack_port_register", l.portRegister)
        && lookUp (handle, "jack_port_get_buffer", l.portGetBuffer) && lookUp (handle, "jack_port_name", l.portName)
        && lookUp (handle, "jack_port_get_latency_range", l.portGetLatencyRange)
        && lookUp (handle, "jack_get_ports", l.getPorts) && lookUp (handle, "jack_connect", l.connect)
        && lookUp (handle, "jack_free", l.free) && lookUp (handle, "jack_set_error_function", l.setErrorFunction)
        && lookUp (handle, "jack_set_info_function", l.setInfoFunction);

    if (! complete)
        return nullptr;

    l.setErrorFunction (ignoreJackMessage);
    l.setInfoFunction (ignoreJackMessage);
    return &library;
}
} // namespace

const JackLibrary* JackLibrary::get()
{
    // Loaded once; the library stays loaded until the process ends.
    static const JackLibrary* const library = load();
    return library;
}
} // namespace korvane
