#pragma once

#include "ProcessorBase.h"

namespace korvane
{

/** A rendering chain for one speaker layout, as a factory produces it.

    Threading: settleEngines runs on the message thread while no audio thread uses the chain.
*/
class IMainProcessor : public ProcessorBase
{
public:
    /** Lets the chain's convolution engines install the responses they load in the background, one block of
        silence per call; true once the chain renders with its real responses. A chain that is never settled
        still works, but starts with JUCE's placeholder responses.
    */
    virtual bool settleEngines() { return true; }
};

} // namespace korvane
