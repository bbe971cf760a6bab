#pragma once

#include "IMainProcessor.h"

#include <memory>

namespace korvane
{

/** Creates rendering chains for the graceful update.

    Threading: createMainProcessor runs on the thread that prepares the plug-in or on the chain builder's
    thread, one call at a time; it may throw (std::bad_alloc, std::runtime_error) when a chain cannot be built.
*/
class IMainProcessorFactory
{
public:
    virtual ~IMainProcessorFactory() = default;

    virtual std::unique_ptr<IMainProcessor> createMainProcessor (const ChainSettings& settings) = 0;
};

} // namespace korvane
