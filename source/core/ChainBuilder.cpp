/*
 * Runs a worker thread that turns the latest requested ChainSettings into a chain through the
 * factory and holds the result until the owner takes it.
 */
#include "ChainBuilder.h"

namespace korvane
{

ChainBuilder::ChainBuilder (IMainProcessorFactory& factoryIn, std::function<void()> onFinishedIn)
    : juce::Thread ("Tarn chain builder")
    , factory (factoryIn)
    , onFinished (std::move (onFinishedIn))
{
    // Started in the body, once every member the thread reads has been constructed.
    startThread();
}

ChainBuilder::~ChainBuilder()
{
    signalThreadShouldExit();
    // Wakes a thread sleeping in run so that it sees the exit flag; stopThread (-1) then waits
    // with no timeout.
    wakeUp.signal();
    stopThread (-1);
}

void ChainBuilder::request (const ChainSettings& settings)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        requested = settings;
    }

    wakeUp.signal();
}

std::optional<ChainBuilder::Result> ChainBuilder::takeResult()
{
    const std::lock_guard<std::mutex> guard (lock);
    // The optional is reset after the move, so a second call returns nothing until the next build
    // finishes.
    auto result = std::move (finished);
    finished.reset();
    return result;
}

void ChainBuilder::run()
{
    while (! threadShouldExit())
    {
        std::optional<ChainSettings> settings;
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Taking the request and clearing it in one step means each request is built only
            // once.
            settings = std::exchange (requested, std::nullopt);
        }

        if (! settings.has_value())
        {
            wakeUp.wait (-1);
            continue;
        }

        Result result{ *settings, nullptr };

        try
        {
            result.chain = factory.createMainProcessor (*settings);
        }
        catch (const std::exception&)
        {
            result.chain.reset(); // reported as a failed build; the owner tries again later
        }

        // During destruction the finished build is dropped here, and onFinished is not called.
        if (threadShouldExit())
            break;

        {
            const std::lock_guard<std::mutex> guard (lock);
            finished = std::move (result);
        }

        onFinished();
    }
}

} // namespace korvane
