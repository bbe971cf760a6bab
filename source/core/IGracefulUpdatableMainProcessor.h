#pragma once

#include "IGracefulUpdatableProcessor.h"
#include "IMainProcessor.h"

namespace korvane
{

/** A graceful-update wrapper around a rendering chain. */
class IGracefulUpdatableMainProcessor : public IGracefulUpdatableProcessor
{
public:
    /** The current chain; null until the first update completes. [message thread] */
    virtual IMainProcessor* getMainProcessor() = 0;
    virtual const IMainProcessor* getMainProcessor() const = 0;
};

} // namespace korvane
