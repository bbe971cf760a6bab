#pragma once

#include <functional>
#include <vector>

namespace korvane::bench
{

/** Runs measure in a child process forked from this one and returns the numbers it returned, or an empty
    list if the child failed or took longer than timeoutSeconds (it is then killed).

    The child starts with this process's memory as it is: forked before this process has resampled a response
    or planned an FFT, it measures a cold start as a host's newly loaded plug-in sees it, and it can do so as
    often as needed. Only the forking thread exists in the child; it leaves with _exit, without running any
    destructor.
*/
std::vector<double> measureInFreshProcess (const std::function<std::vector<double>()>& measure,
                                           int timeoutSeconds = 300);

} // namespace korvane::bench
