#pragma once

namespace korvane
{

class ControlView;

/** Told when one of the control view's buttons was clicked. The editor implements it.

    Threading: message thread.
*/
class ControlViewListener
{
public:
    virtual void aboutButtonClicked (ControlView* view) = 0;
    virtual void helpButtonClicked (ControlView* view) = 0;

protected:
    // Never deleted through the interface.
    ~ControlViewListener() = default;
};

} // namespace korvane
