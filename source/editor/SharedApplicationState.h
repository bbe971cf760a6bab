#pragma once

#include <memory>
#include <mutex>

namespace korvane
{

class TarnLookAndFeel;

/** What exists once per process, shared by every plug-in instance: the plug-in's look and feel with the
    embedded Roboto Medium typeface, installed as JUCE's default while any processor exists.

    The single instance lives as long as some processor holds it; the next processor after that creates a new
    one.
    Threading: getInstance may be called from any thread; the look and feel is installed and removed on the
    thread that creates the first processor and destroys the last one (the message thread).
*/
class SharedApplicationState
{
public:
    ~SharedApplicationState();

    static std::shared_ptr<SharedApplicationState> getInstance();

    TarnLookAndFeel& getLookAndFeel() noexcept { return *lookAndFeel; }

private:
    SharedApplicationState();

    std::unique_ptr<TarnLookAndFeel> lookAndFeel;

    static std::weak_ptr<SharedApplicationState> instance;
    static std::mutex instanceMutex;
};

} // namespace korvane
