#pragma once

#include "Fft.h"

#include <complex>
#include <vector>

namespace korvane
{

/** The interaural time difference of a pair of ear signals as the synthesis keeps it and its
    tests measure it: both ears low-passed below lowPassHz (a fourth-order Butterworth power
    response, applied to both alike), cross-correlated, and the lag of the correlation's maximum
    within +-maxLagSeconds found to a fraction of a microsecond (the correlation is evaluated
    from the spectra at any lag, so the result does not depend on the sampling grid).

    Positive when the left ear leads (the right ear's signal arrives later).

    Threading: plain functions of their arguments; any thread but the audio thread.
*/
class InterauralTime
{
public:
    static constexpr double lowPassHz = 1500.0;
    static constexpr double maxLagSeconds = 0.001;

    /** From the bins 0 .. numBins - 1 (bin k at k * binHz) of the two ears' spectra. */
    static double
        fromSpectra (const std::complex<double>* left, const std::complex<double>* right, int numBins, double binHz);

    /** From two ear signals at sampleRate. */
    static double measure (const std::vector<double>& left, const std::vector<double>& right, double sampleRate);

    /** The bins that fromSpectra reads: those below this many hertz matter. */
    static constexpr double highestBinHz = 2.0 * lowPassHz;
};

} // namespace korvane
