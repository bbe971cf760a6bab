#include "standalone/QuitSignalWatcher.h"

#include <csignal>

namespace korvane
{
namespace
{
volatile std::sig_atomic_t quitRequested = 0;

extern "C" void requestQuit (int)
{
    quitRequested = 1;
}

constexpr int watchedSignals[] = { SIGTERM, SIGINT, SIGHUP };
} // namespace

QuitSignalWatcher::QuitSignalWatcher (std::function<void()> onQuitRequestedIn)
    : onQuitRequested (std::move (onQuitRequestedIn))
{
    quitRequested = 0;

    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset (&action.sa_mask);

    for (const auto signal : watchedSignals)
        sigaction (signal, &action, nullptr);

    startTimer (100);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    stopTimer();

    for (const auto signal : watchedSignals)
        std::signal (signal, SIG_DFL);
}

void QuitSignalWatcher::timerCallback()
{
    if (quitRequested == 0)
        return;

    quitRequested = 0;
    onQuitRequested();
}
} // namespace korvane
