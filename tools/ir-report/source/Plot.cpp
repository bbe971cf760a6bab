/*
 * Renders one SVG page for a stereo pair of binaural responses. It has four panels: stacked time
 * traces, energy-time curves, 1/12-octave magnitude responses, and per-ear tone relative to
 * bypass, with the check's 1/3-octave bands. writeStereoPairSvg builds the traces and a common
 * peak, and has each draw function append to one ostringstream. It then closes the svg element and
 * writes the text to a file. Panel maps data values to clamped pixel positions on a linear or
 * logarithmic x axis. Panel positions are fixed, so call order affects only the element order in
 * the output.
 */
#include "Plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace korvane
{

namespace
{
struct Trace
{
    // A pointer, not a copy: the BinauralResponse it comes from must outlive the trace.
    const std::vector<double>* signal;
    const char* label;
    const char* colour;
    const char* dash;
};

struct Panel
{
    double x, y, width, height;
    double xMin, xMax, yMin, yMax;
    bool logX;

    double px (double v) const
    {
        // With logX, 632.5 Hz on 20 .. 20000 Hz gives t = log10(31.6) / 3 = 0.5, the panel's
        // middle; clamping pins out-of-range values to the edges.
        const double t = logX ? std::log10 (v / xMin) / std::log10 (xMax / xMin) : (v - xMin) / (xMax - xMin);
        return x + std::clamp (t, 0.0, 1.0) * width;
    }

    // SVG y grows downward, so yMax maps to the top edge and yMin to the bottom.
    double py (double v) const { return y + height - std::clamp ((v - yMin) / (yMax - yMin), 0.0, 1.0) * height; }
};

std::string number (double v, int decimals = 1)
{
    char buffer[32];
    // Output longer than the 32-byte buffer is truncated by snprintf.
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, v);
    return buffer;
}

std::string frequencyLabel (double f)
{
    // 20000 gives "20k", 1500 gives "1.5k", 2000 gives "2k" and 500 gives "500".
    return f >= 1000.0 ? number (f / 1000.0, f >= 10000.0 || std::fmod (f, 1000.0) == 0.0 ? 0 : 1) + "k"
                       : number (f, 0);
}

void frame (std::ostringstream& svg,
            const Panel& p,
            const std::string& title,
            const std::string& xLabel,
            const std::string& yLabel,
            const std::vector<double>& xTicks,
            const std::vector<double>& yTicks,
            const std::function<std::string (double)>& xText)
{
    // Draws the panel box, grid lines with tick labels, the title above and both axis labels;
    // xText formats x ticks, while y ticks show integers bare and others with two decimals.
    svg << "<rect x='" << p.x << "' y='" << p.y << "' width='" << p.width << "' height='" << p.height
        << "' fill='#ffffff' stroke='#444444' stroke-width='1'/>\n";

    for (double t : xTicks)
        svg << "<line x1='" << p.px (t) << "' y1='" << p.y << "' x2='" << p.px (t) << "' y2='" << p.y + p.height
            << "' stroke='#dddddd'/>\n<text x='" << p.px (t) << "' y='" << p.y + p.height + 16
            << "' font-size='12' text-anchor='middle'>" << xText (t) << "</text>\n";

    for (double t : yTicks)
        svg << "<line x1='" << p.x << "' y1='" << p.py (t) << "' x2='" << p.x + p.width << "' y2='" << p.py (t)
            << "' stroke='#dddddd'/>\n<text x='" << p.x - 6 << "' y='" << p.py (t) + 4
            << "' font-size='12' text-anchor='end'>" << number (t, std::fmod (t, 1.0) == 0.0 ? 0 : 2) << "</text>\n";

    svg << "<text x='" << p.x << "' y='" << p.y - 8 << "' font-size='15' font-weight='bold'>" << title << "</text>\n";
    svg << "<text x='" << p.x + p.width / 2 << "' y='" << p.y + p.height + 34
        << "' font-size='12' text-anchor='middle'>" << xLabel << "</text>\n";
    // The y label is rotated -90 degrees about its own anchor, 44 px left of the panel.
    svg << "<text x='" << p.x - 44 << "' y='" << p.y + p.height / 2
        << "' font-size='12' text-anchor='middle' transform='rotate(-90 " << p.x - 44 << " " << p.y + p.height / 2
        << ")'>" << yLabel << "</text>\n";
}

void polyline (std::ostringstream& svg,
               const std::vector<std::pair<double, double>>& points,
               const char* colour,
               const char* dash,
               double widthPx = 1.3)
{
    // Points must already be in pixels; each is written with two decimals.
    svg << "<polyline fill='none' stroke='" << colour << "' stroke-width='" << widthPx << "' stroke-dasharray='" << dash
        << "' points='";

    for (const auto& [x, y] : points)
        svg << number (x, 2) << "," << number (y, 2) << " ";

    svg << "'/>\n";
}

void legend (std::ostringstream& svg, const Panel& p, const std::vector<Trace>& traces)
{
    // Entries stack down from the panel's top-right corner, 16 px apart.
    double y = p.y + 16;

    for (const auto& t : traces)
    {
        svg << "<line x1='" << p.x + p.width - 190 << "' y1='" << y - 4 << "' x2='" << p.x + p.width - 160 << "' y2='"
            << y - 4 << "' stroke='" << t.colour << "' stroke-width='2' stroke-dasharray='" << t.dash << "'/>\n";
        svg << "<text x='" << p.x + p.width - 154 << "' y='" << y << "' font-size='12'>" << t.label << "</text>\n";
        y += 16;
    }
}

std::vector<double> smoothedDb (const std::vector<double>& power, double octaves)
{
    const double binHz = analysisSampleRate / 65536.0;
    // Prefix sums give each bin's mean over its window in constant time.
    std::vector<double> prefix (power.size() + 1, 0.0);

    for (size_t k = 0; k < power.size(); ++k)
        prefix[k + 1] = prefix[k] + power[k];

    // Bin 0 keeps -200 dB, the same as the 1e-20 floor below.
    std::vector<double> out (power.size(), -200.0);
    // For 1/12 octave, halfWidth = 2^(1/24), about 1.0293: bin 1000 (about 2930 Hz) averages bins
    // 971 .. 1030.
    const double halfWidth = std::pow (2.0, 0.5 * octaves);

    for (size_t k = 1; k < power.size(); ++k)
    {
        const double f = k * binHz;
        const auto lo = (size_t) std::max (1.0, std::floor (f / halfWidth / binHz));
        // hi is clamped to the last bin so prefix[hi + 1] stays in range.
        const auto hi = (size_t) std::min ((double) power.size() - 1, std::ceil (f * halfWidth / binHz));
        out[k] = 10.0 * std::log10 (std::max ((prefix[hi + 1] - prefix[lo]) / (double) (hi - lo + 1), 1.0e-20));
    }

    return out;
}
constexpr double pageWidth = 1100.0, panelWidth = 960.0, panelLeft = 90.0;
const std::vector<double> frequencyTicks{ 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

using Points = std::vector<std::pair<double, double>>;

std::vector<Trace> stereoPairTraces (const BinauralResponse& leftSpeaker, const BinauralResponse& rightSpeaker)
{
    // The order sets stacking from top to bottom and legend order: same-side ears are solid,
    // opposite ears dashed.
    return {
        { &leftSpeaker.left, "Stereo_L30, left ear", "#1f5fa8", "none" },
        { &leftSpeaker.right, "Stereo_L30, right ear", "#7fb0e0", "6,3" },
        { &rightSpeaker.right, "Stereo_R30, right ear", "#c0392b", "none" },
        { &rightSpeaker.left, "Stereo_R30, left ear", "#eb9a8f", "6,3" },
    };
}

double largestMagnitude (const std::vector<Trace>& traces)
{
    // Spans the whole signals, not just the plotted window, so all traces share one scale.
    double peak = 0.0;

    for (const auto& t : traces)
        for (double v : *t.signal)
            peak = std::max (peak, std::abs (v));

    return peak;
}

// A smoothed spectrum in dB (65536-point grid) sampled every 1/48 octave from 20 Hz to 20 kHz.
Points spectrumCurve (const Panel& p, const std::vector<double>& db)
{
    Points points;

    // About 479 points from 20 Hz to 20 kHz; 20 Hz rounds to bin 7 and 20 kHz to bin 6827, so db
    // needs at least 6828 entries.
    for (double f = 20.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 48.0))
        points.emplace_back (p.px (f), p.py (db[(size_t) std::lround (f * 65536.0 / analysisSampleRate)]));

    return points;
}

void drawPage (std::ostringstream& svg)
{
    // Height 1330 holds the four panels; the last ends at 1260, with room for its axis label.
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << pageWidth
        << "' height='1330' font-family='DejaVu Sans, sans-serif'>\n";
    svg << "<rect width='100%' height='100%' fill='#f7f7f7'/>\n";
    svg << "<text x='" << panelLeft
        << "' y='30' font-size='18' font-weight='bold'>\"Stereo\" pair: binaural room responses (192 kHz)</text>\n";
}

// Time responses, first 12 ms, stacked on a common scale.
void drawTimeResponses (std::ostringstream& svg, const std::vector<Trace>& traces, double peak)
{
    // The y range -4 .. 4 holds four traces at offsets 3, 1, -1 and -3; each is scaled to +-0.95,
    // so neighbours never overlap.
    const Panel p{ panelLeft, 70.0, panelWidth, 260.0, 0.0, 12.0, -4.0, 4.0, false };
    frame (svg,
           p,
           "Time responses (first 12 ms; stacked, common scale, peak " + number (peak, 3) + ")",
           "time (ms)",
           "amplitude (stacked)",
           { 0, 2, 4, 6, 8, 10, 12 },
           {},
           [] (double v) { return number (v, 0); });

    for (size_t i = 0; i < traces.size(); ++i)
    {
        const double offset = 3.0 - 2.0 * (double) i;
        Points points;
        const auto& x = *traces[i].signal;

        // 2304 frames is 12 ms, so each signal needs at least that many samples.
        for (int n = 0; n < (int) (0.012 * analysisSampleRate); ++n)
            points.emplace_back (p.px (n * 1000.0 / analysisSampleRate), p.py (offset + 0.95 * x[(size_t) n] / peak));

        polyline (svg, points, traces[i].colour, "none", 1.0);
        svg << "<text x='" << p.x + p.width - 8 << "' y='" << p.py (offset) - 6
            << "' font-size='12' text-anchor='end' fill='" << traces[i].colour << "'>" << traces[i].label
            << "</text>\n";
    }
}

// Energy-time curve: RMS over consecutive 0.5 ms windows, in dB relative to peak.
Points energyTimeCurve (const Panel& p, const std::vector<double>& x, double peak)
{
    // 96 frames is 0.5 ms at 192 kHz; a trailing partial window is dropped.
    const int hop = 96;
    Points points;

    for (int start = 0; start + hop <= (int) x.size(); start += hop)
    {
        double sum = 0.0;

        for (int n = start; n < start + hop; ++n)
            sum += x[(size_t) n] * x[(size_t) n];

        // Mean power over peak^2 in dB; the 1e-30 floor keeps silent windows finite.
        const double db = 10.0 * std::log10 (std::max (sum / hop, 1.0e-30) / (peak * peak));
        // Each point sits at its window's centre.
        points.emplace_back (p.px ((start + hop / 2) * 1000.0 / analysisSampleRate), p.py (db));
    }

    return points;
}

void drawEnergyTimeCurves (std::ostringstream& svg, const std::vector<Trace>& traces, double peak)
{
    const Panel p{ panelLeft, 390.0, panelWidth, 230.0, 0.0, 170.7, -100.0, 0.0, false };
    frame (svg,
           p,
           "Energy-time curves (0.5 ms RMS, dB re peak sample)",
           "time (ms)",
           "level (dB)",
           { 0, 20, 40, 60, 80, 100, 120, 140, 160 },
           { -100, -80, -60, -40, -20, 0 },
           [] (double v) { return number (v, 0); });

    for (const auto& t : traces)
        polyline (svg, energyTimeCurve (p, *t.signal, peak), t.colour, t.dash);

    legend (svg, p, traces);
}

// Magnitude responses, 1/12-octave smoothed.
void drawMagnitudeResponses (std::ostringstream& svg, const std::vector<Trace>& traces)
{
    const Panel p{ panelLeft, 680.0, panelWidth, 260.0, 20.0, 20000.0, -30.0, 15.0, true };
    frame (svg,
           p,
           "Magnitude responses (1/12-octave smoothed)",
           "frequency (Hz)",
           "level (dB)",
           frequencyTicks,
           { -30, -20, -10, 0, 10 },
           frequencyLabel);

    for (const auto& t : traces)
        polyline (svg, spectrumCurve (p, smoothedDb (powerSpectrum (*t.signal), 1.0 / 12.0)), t.colour, t.dash);

    legend (svg, p, traces);
}

// The shaded +-3 dB band over the 1/3 octaves the tone check covers.
void drawToneTarget (std::ostringstream& svg, const Panel& p, const StereoPairCheck& check)
{
    // The outer edges of the first and last bands, +-1/6 octave from their centres.
    const double lo = check.bandCentreHz.front() * std::pow (2.0, -1.0 / 6.0);
    const double hi = check.bandCentreHz.back() * std::pow (2.0, 1.0 / 6.0);
    // py flips the axis, so py(-3) - py(3) is a positive height.
    svg << "<rect x='" << p.px (lo) << "' y='" << p.py (3.0) << "' width='" << p.px (hi) - p.px (lo) << "' height='"
        << p.py (-3.0) - p.py (3.0)
        << "' fill='#2ca02c' fill-opacity='0.12' stroke='#2ca02c' stroke-dasharray='4,3'/>\n";
    svg << "<text x='" << p.px (lo) + 4 << "' y='" << p.py (3.0) - 4
        << "' font-size='11' fill='#2ca02c'>target: within +-3 dB</text>\n";
}

// One ear's power with uncorrelated inputs: |H_L30,ear|^2 + |H_R30,ear|^2.
std::vector<double> earPower (const std::vector<double>& fromLeftSpeaker, const std::vector<double>& fromRightSpeaker)
{
    auto sum = powerSpectrum (fromLeftSpeaker);
    const auto other = powerSpectrum (fromRightSpeaker);

    // Both inputs reach the same ear; uncorrelated sources add in power.
    for (size_t k = 0; k < sum.size(); ++k)
        sum[k] += other[k];

    return sum;
}

// The check's 1/3-octave deviations as horizontal steps, one per band.
Points bandSteps (const Panel& p, const StereoPairCheck& check, int ear)
{
    Points bands;

    for (size_t b = 0; b < check.bandCentreHz.size(); ++b)
    {
        const double fc = check.bandCentreHz[b];
        const double v = check.deviationDb[(size_t) ear][b];
        // Two points per band at its edges, so the polyline draws flat steps joined by vertical
        // risers.
        bands.emplace_back (p.px (fc * std::pow (2.0, -1.0 / 6.0)), p.py (v));
        bands.emplace_back (p.px (fc * std::pow (2.0, 1.0 / 6.0)), p.py (v));
    }

    return bands;
}

// Per-ear tone with uncorrelated inputs relative to bypass: the 1/12-octave curve and the
// check's 1/3-octave bands against the +-3 dB target.
void drawTonePerEar (std::ostringstream& svg,
                     const BinauralResponse& leftSpeaker,
                     const BinauralResponse& rightSpeaker,
                     const StereoPairCheck& check)
{
    const Panel p{ panelLeft, 1000.0, panelWidth, 260.0, 20.0, 20000.0, -9.0, 9.0, true };
    frame (svg,
           p,
           "Tone per ear, uncorrelated pink noise on both inputs, relative to bypass (largest deviation "
               + number (check.maxAbsDeviationDb, 2) + " dB, 80 Hz - 12.5 kHz)",
           "frequency (Hz)",
           "level (dB)",
           frequencyTicks,
           { -9, -6, -3, 0, 3, 6, 9 },
           frequencyLabel);
    drawToneTarget (svg, p, check);

    // Indexed [ear][speaker], regrouped from the per-speaker responses.
    const std::vector<double>* speakerEars[2][2] = { { &leftSpeaker.left, &rightSpeaker.left },
                                                     { &leftSpeaker.right, &rightSpeaker.right } };
    const char* colours[2] = { "#1f5fa8", "#c0392b" };
    const char* labels[2] = { "left ear", "right ear" };

    for (int ear = 0; ear < 2; ++ear)
    {
        // The bypass is a unit response, so this summed power in dB is already relative to it; no
        // normalisation is needed.
        const auto db = smoothedDb (earPower (*speakerEars[ear][0], *speakerEars[ear][1]), 1.0 / 12.0);
        polyline (svg, spectrumCurve (p, db), colours[ear], ear == 0 ? "none" : "6,3", 1.0);
        polyline (svg, bandSteps (p, check, ear), colours[ear], "none", 2.6);
        svg << "<text x='" << p.x + p.width - 260 << "' y='" << p.y + 18 + 16 * ear << "' font-size='12' fill='"
            << colours[ear] << "'>" << labels[ear] << ": 1/12-oct (thin), 1/3-oct bands (thick)</text>\n";
    }
}

bool writeText (const std::string& path, const std::string& text)
{
    // Returns false if opening or writing fails, as shown by the stream state after the write.
    std::ofstream file (path);
    file << text;
    return (bool) file;
}
} // namespace

bool writeStereoPairSvg (const std::string& path,
                         const BinauralResponse& leftSpeaker,
                         const BinauralResponse& rightSpeaker,
                         const StereoPairCheck& check)
{
    const auto traces = stereoPairTraces (leftSpeaker, rightSpeaker);
    const double peak = largestMagnitude (traces);

    std::ostringstream svg;
    drawPage (svg);
    drawTimeResponses (svg, traces, peak);
    drawEnergyTimeCurves (svg, traces, peak);
    drawMagnitudeResponses (svg, traces);
    drawTonePerEar (svg, leftSpeaker, rightSpeaker, check);
    // The closing tag must come after the last panel.
    svg << "</svg>\n";
    return writeText (path, svg.str());
}

} // namespace korvane
