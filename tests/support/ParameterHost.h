#pragma once

#include "core/ApvtsManager.h"
#include "core/ProcessorBase.h"

namespace korvane::test
{

/** A host processor that carries the plug-in's three parameters and nothing else, for testing the parts
    that read them (rendering chain, graceful update, constrainer, views).
*/
class ParameterHost final : public ProcessorBase
{
public:
    ParameterHost()
        : parameters (*this)
    {
    }

    ApvtsManager parameters;
};

} // namespace korvane::test
