// ir-report: measures the binaural impulse-response library and checks it against its targets.
//
//   ir-report --dir DIR [--header FILE] [--markdown FILE] [--svg FILE]
//
// Prints the measurements; with --markdown writes them after the header file's text; with
// --svg draws the "Stereo" pair. Exits with 1 if any target is missed, 2 on a usage error.

#include "Metrics.h"
#include "Plot.h"
#include "WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace korvane;

struct KeyInfo
{
    const char* key;
    double azimuth;
    double elevation;
};

// The library's 55 responses with the loudspeaker direction each one renders.
const std::vector<KeyInfo> keys{
    { "Stereo_L30", 30, 0 }, { "Stereo_R30", -30, 0 }, { "C", 0, 0 },          { "L30", 30, 0 },
    { "R30", -30, 0 },       { "L45", 45, 0 },         { "R45", -45, 0 },      { "HL30", 30, 30 },
    { "HR30", -30, 30 },     { "Ls110", 110, 0 },      { "Rs110", -110, 0 },   { "HLs110", 110, 30 },
    { "HRs110", -110, 30 },  { "Ltr135", 135, 45 },    { "Rtr135", -135, 45 }, { "Ltf45", 45, 45 },
    { "Rtf45", -45, 45 },    { "Ltm90", 90, 45 },      { "Rtm90", -90, 45 },   { "T0", 0, 90 },
    { "HC0", 0, 30 },        { "Lw55", 55, 0 },        { "Rw55", -55, 0 },     { "SL90", 90, 0 },
    { "SR90", -90, 0 },      { "BL135", 135, 0 },      { "BR135", -135, 0 },   { "BL150", 150, 0 },
    { "BR150", -150, 0 },    { "BC180", 180, 0 },      { "BtFL", 45, -35.3 },  { "BtFR", -45, -35.3 },
    { "BtBL", 135, -35.3 },  { "BtBR", -135, -35.3 },  { "TpFL", 45, 35.3 },   { "TpFR", -45, 35.3 },
    { "TpBL", 135, 35.3 },   { "TpBR", -135, 35.3 },   { "FLc22p5", 22.5, 0 }, { "FRc22p5", -22.5, 0 },
    { "TpFL45", 45, 30 },    { "TpFR45", -45, 30 },    { "TpFC", 0, 30 },      { "TpC", 0, 90 },
    { "TpBL135", 135, 30 },  { "TpBR135", -135, 30 },  { "TpSiL90", 90, 30 },  { "TpSiR90", -90, 30 },
    { "TpBC180", 180, 30 },  { "BtFC0", 0, -30 },      { "BtFL45", 45, -30 },  { "BtFR45", -45, -30 },
    { "LFE", 0, -40 },       { "LFEL40", 40, -40 },    { "LFER40", -40, -40 },
};

bool isLowFrequency (const std::string& key)
{
    return key.rfind ("LFE", 0) == 0;
}

bool isFrontal (const KeyInfo& k)
{
    return ! isLowFrequency (k.key) && k.elevation == 0.0 && std::abs (k.azimuth) <= 45.0;
}

struct Check
{
    std::string target;
    std::string measured;
    bool passed;
};

std::string format (const char* pattern, double a)
{
    char buffer[128];
    std::snprintf (buffer, sizeof (buffer), pattern, a);
    return buffer;
}

std::string format (const char* pattern, double a, double b)
{
    char buffer[160];
    std::snprintf (buffer, sizeof (buffer), pattern, a, b);
    return buffer;
}

std::string t30Cell (double t, bool nearEnd)
{
    if (std::isnan (t))
        return "n/a";

    return format ("%.3f", t) + (nearEnd ? "*" : "");
}

// The octave columns' headings and the Markdown rule under them.
void writeOctaveColumns (std::ostringstream& md)
{
    for (int b = 0; b < numAnalysisOctaves; ++b)
        md << " " << format ("%.0f", analysisOctaveHz (b)) << " Hz |";

    md << "\n|---|";

    for (int b = 0; b < numAnalysisOctaves; ++b)
        md << "---:|";

    md << "\n";
}

std::string readText (const std::string& path)
{
    std::ifstream file (path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void printUsage()
{
    std::fprintf (stderr, "usage: ir-report --dir DIR [--header FILE] [--markdown FILE] [--svg FILE]\n");
}
} // namespace

int main (int argc, char** argv)
{
    std::string dir, headerPath, markdownPath, svgPath;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (arg == "--header" && i + 1 < argc)
            headerPath = argv[++i];
        else if (arg == "--markdown" && i + 1 < argc)
            markdownPath = argv[++i];
        else if (arg == "--svg" && i + 1 < argc)
            svgPath = argv[++i];
        else
        {
            printUsage();
            return 2;
        }
    }

    if (dir.empty())
    {
        printUsage();
        return 2;
    }

    std::vector<Check> checks;
    std::map<std::string, BinauralResponse> responses;
    std::map<std::string, Analysis> analyses;
    std::map<std::string, std::vector<unsigned char>> bytes;
    std::string layoutProblems;

    for (const auto& k : keys)
    {
        auto file = readResponseFile (dir + "/" + k.key + ".wav");

        for (const auto& e : file.layoutErrors)
            layoutProblems += std::string (k.key) + ": " + e + "; ";

        if (file.left.empty())
            continue;

        BinauralResponse r{ std::vector<double> (file.left.begin(), file.left.end()),
                            std::vector<double> (file.right.begin(), file.right.end()) };
        analyses[k.key] = analyse (r.left, r.right);
        responses[k.key] = std::move (r);
        bytes[k.key] = std::move (file.bytes);
    }

    checks.push_back ({ "55 files, each exactly in the library's WAV layout",
                        layoutProblems.empty() ? "all 55 as required" : layoutProblems,
                        layoutProblems.empty() && responses.size() == keys.size() });

    if (responses.size() != keys.size())
    {
        std::fprintf (stderr, "ir-report: %s\n", layoutProblems.c_str());
        return 1;
    }

    int identicalPairs = 0;

    for (size_t a = 0; a < keys.size(); ++a)
        for (size_t b = a + 1; b < keys.size(); ++b)
            if (bytes[keys[a].key] == bytes[keys[b].key])
                ++identicalPairs;

    checks.push_back (
        { "all 55 files pairwise distinct", format ("%.0f identical pairs", identicalPairs), identicalPairs == 0 });

    // Summary figures.
    double t30Min = 1e9, t30Max = 0.0, drrFrontMin = 1e9, decayWorst = -1e9, largestPeak = 0.0, latestOnsetMs = 0.0;
    bool itdSidesOk = true;
    std::string largestKey, decayKey, drrKey, itdProblems;

    for (const auto& k : keys)
    {
        const auto& a = analyses[k.key];
        const bool lfe = isLowFrequency (k.key);

        if (! lfe)
        {
            t30Min = std::min (t30Min, std::isnan (a.t30Seconds[3]) ? 0.0 : a.t30Seconds[3]);
            t30Max = std::max (t30Max, std::isnan (a.t30Seconds[3]) ? 1e9 : a.t30Seconds[3]);
            latestOnsetMs = std::max (latestOnsetMs, a.onsetFrame * 1000.0 / analysisSampleRate);

            const bool lateral =
                std::abs (k.azimuth) >= 10.0 && std::abs (k.azimuth) <= 170.0 && std::abs (k.elevation) < 90.0;
            const bool ok =
                lateral ? (a.itdCorrelationMs > 0.0) == (k.azimuth > 0.0) : std::abs (a.itdCorrelationMs) < 0.05;

            if (! ok)
            {
                itdSidesOk = false;
                itdProblems += std::string (k.key) + " ";
            }
        }

        if (isFrontal (k) && a.drrDb < drrFrontMin)
        {
            drrFrontMin = a.drrDb;
            drrKey = k.key;
        }

        if (a.tailDecayDb > decayWorst)
        {
            decayWorst = a.tailDecayDb;
            decayKey = k.key;
        }

        if (std::abs (a.peakValue) > largestPeak)
        {
            largestPeak = std::abs (a.peakValue);
            largestKey = k.key;
        }
    }

    const auto stereo = checkStereoPair (responses["Stereo_L30"], responses["Stereo_R30"]);
    const auto plain = checkStereoPair (responses["L30"], responses["R30"]);

    checks.push_back ({ "direct sound of the nearest ear within the first 1 ms (onset at -20 dB of peak)",
                        format ("latest onset %.3f ms", latestOnsetMs),
                        latestOnsetMs <= 1.0 });
    checks.push_back ({ "T30 at 1 kHz between 0.20 and 0.30 s (all but LFE)",
                        format ("%.3f .. %.3f s", t30Min, t30Max),
                        t30Min >= 0.20 && t30Max <= 0.30 });
    checks.push_back ({ "DRR of frontal loudspeakers (ear level, azimuth within +-45 deg) >= +4 dB",
                        format ("min %+.2f dB", drrFrontMin) + " (" + drrKey + ")",
                        drrFrontMin >= 4.0 });
    checks.push_back ({ "last 4096 frames at least 45 dB below the peak",
                        format ("worst %.1f dB", decayWorst) + " (" + decayKey + ")",
                        decayWorst <= -45.0 });
    checks.push_back ({ "\"Stereo\" tone per ear within +-3 dB of bypass, 1/3 octaves 80 Hz - 12.5 kHz",
                        format ("largest deviation %.2f dB", stereo.maxAbsDeviationDb),
                        stereo.maxAbsDeviationDb <= 3.0 });
    checks.push_back ({ "\"Stereo\" K-weighted loudness within +-1 dB of bypass",
                        format ("%+.2f dB", stereo.loudnessDifferenceDb),
                        std::abs (stereo.loudnessDifferenceDb) <= 1.0 });
    checks.push_back ({ "largest sample well below 1.0 (<= 0.5)",
                        format ("%.4f", largestPeak) + " (" + largestKey + ")",
                        largestPeak <= 0.5 });
    checks.push_back ({ "ITD sign follows the side (below 0.05 ms on the median plane)",
                        itdSidesOk ? "all as expected" : itdProblems,
                        itdSidesOk });

    // LFE: identical ears, +10 dB over a main channel's 30-100 Hz level, steep above 120 Hz.
    const double mainLow =
        0.5 * (bandPowerDb (responses["L30"].left, 30.0, 100.0) + bandPowerDb (responses["L30"].right, 30.0, 100.0));
    std::string lfeText;
    bool lfeOk = true;

    for (const char* key : { "LFE", "LFEL40", "LFER40" })
    {
        const auto& r = responses[key];
        const double low = bandPowerDb (r.left, 30.0, 100.0);
        const double octaveUp = bandPowerDb (r.left, 235.0, 245.0) - bandPowerDb (r.left, 55.0, 65.0);
        const bool same = r.left == r.right;
        const double relative = low - mainLow;
        lfeOk = lfeOk && same && std::abs (relative - 10.0) <= 1.0 && octaveUp <= -24.0;
        lfeText += std::string (key) + format (": %+.2f dB re L30, 240 Hz at %.1f dB re 60 Hz", relative, octaveUp)
            + (same ? ", ears identical; " : ", ears differ; ");
    }

    checks.push_back (
        { "LFE: ears identical, 30-100 Hz level +10 +-1 dB re L30, 240 Hz >= 24 dB down", lfeText, lfeOk });

    bool allPassed = true;

    for (const auto& c : checks)
        allPassed = allPassed && c.passed;

    // Text output.
    std::ostringstream md;
    md << "## Summary\n\n";
    md << "| figure | value |\n|---|---|\n";
    md << "| T30 at 1 kHz, all loudspeakers | " << format ("%.3f - %.3f s", t30Min, t30Max) << " |\n";
    md << "| DRR of frontal loudspeakers | " << format ("min %+.2f dB", drrFrontMin) << " (" << drrKey << ") |\n";
    md << "| Decay in the last 4096 frames | " << format ("worst %.1f dB", decayWorst) << " (" << decayKey << ") |\n";
    md << "| \"Stereo\" tone, max deviation from bypass (1/3 oct, 80 Hz - 12.5 kHz) | "
       << format ("%.2f dB", stereo.maxAbsDeviationDb)
       << " (L30/R30 pair without its equaliser: " << format ("%.2f dB", plain.maxAbsDeviationDb) << ") |\n";
    md << "| \"Stereo\" loudness (BS.1770 K-weighted) re bypass | " << format ("%+.2f dB", stereo.loudnessDifferenceDb)
       << " (L30/R30 pair: " << format ("%+.2f dB", plain.loudnessDifferenceDb) << ") |\n";
    md << "| Largest sample | " << format ("%.4f", largestPeak) << " (" << largestKey << ") |\n\n";

    md << "## Checks\n\n| target | measured | result |\n|---|---|---|\n";

    for (const auto& c : checks)
        md << "| " << c.target << " | " << c.measured << " | " << (c.passed ? "pass" : "**FAIL**") << " |\n";

    md << "\n## Per response\n\n";
    md << "Onset: first frame within -20 dB of the response's peak. Peak: largest |sample| (L/R ear). ITD: "
          "cross-correlation of the two ears' "
          "direct parts (xcorr) and difference of the ears' -20 dB onsets (onset); positive when the left ear leads. "
          "ILD: left over right, "
          "direct part. DRR: +-2.5 ms around each ear's direct peak against the rest, both ears. Decay: largest "
          "|sample| of the last 4096 "
          "frames re the peak.\n\n";
    md << "| key | az | el | onset frame (ms) | peak (frame, ear) | ITD xcorr ms | ITD onset ms | ILD dB | DRR dB | "
          "decay dB |\n";
    md << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";

    for (const auto& k : keys)
    {
        const auto& a = analyses[k.key];
        char line[400];
        std::snprintf (line,
                       sizeof (line),
                       "| %s | %.1f | %.1f | %d (%.3f) | %.4f (%d, %s) | %+.3f | %+.3f | %+.1f | %+.1f | %.1f |\n",
                       k.key,
                       k.azimuth,
                       k.elevation,
                       a.onsetFrame,
                       a.onsetFrame * 1000.0 / analysisSampleRate,
                       a.peakValue,
                       a.peakFrame,
                       a.peakEar == 0 ? "L" : "R",
                       a.itdCorrelationMs,
                       a.itdOnsetMs,
                       a.ildDb,
                       a.drrDb,
                       a.tailDecayDb);
        md << line;
    }

    md << "\n### ILD per octave (dB, left over right, direct part)\n\n| key |";

    writeOctaveColumns (md);

    for (const auto& k : keys)
    {
        md << "| " << k.key << " |";

        for (int b = 0; b < numAnalysisOctaves; ++b)
            md << " " << format ("%+.1f", analyses[k.key].ildOctaveDb[(size_t) b]) << " |";

        md << "\n";
    }

    md << "\n### T30 per octave (s; Schroeder integration, -5 to -35 dB)\n\n"
          "Backward integration with truncation compensation: the energy of the last 4096 frames (the end fade) is "
          "replaced by the "
          "exponential continuation of the decay fitted over the 60 ms before them. `*`: the -35 dB point lies in the "
          "extrapolated "
          "part; n/a: -35 dB not reached. LFE rows above 125 Hz measure the low-pass "
          "filter's stop band.\n\n| key |";

    writeOctaveColumns (md);

    for (const auto& k : keys)
    {
        md << "| " << k.key << " |";

        for (int b = 0; b < numAnalysisOctaves; ++b)
            md << " " << t30Cell (analyses[k.key].t30Seconds[(size_t) b], analyses[k.key].t30NearEnd[(size_t) b])
               << " |";

        md << "\n";
    }

    md << "\n### \"Stereo\" pair tone check (dB re bypass, uncorrelated pink noise on both inputs)\n\n"
          "| 1/3-octave band (Hz) | left ear | right ear | L30/R30 pair, left ear |\n|---:|---:|---:|---:|\n";

    for (size_t b = 0; b < stereo.bandCentreHz.size(); ++b)
        md << "| " << format ("%.0f", stereo.bandCentreHz[b]) << " | " << format ("%+.2f", stereo.deviationDb[0][b])
           << " | " << format ("%+.2f", stereo.deviationDb[1][b]) << " | " << format ("%+.2f", plain.deviationDb[0][b])
           << " |\n";

    const std::string body = md.str();
    std::fputs (body.c_str(), stdout);
    std::printf ("\n%s\n", allPassed ? "all targets met" : "TARGETS MISSED");

    if (! markdownPath.empty())
    {
        std::ofstream out (markdownPath);
        out << (headerPath.empty() ? std::string() : readText (headerPath)) << body;

        if (! out)
        {
            std::fprintf (stderr, "ir-report: cannot write %s\n", markdownPath.c_str());
            return 2;
        }
    }

    if (! svgPath.empty() && ! writeStereoPairSvg (svgPath, responses["Stereo_L30"], responses["Stereo_R30"], stereo))
    {
        std::fprintf (stderr, "ir-report: cannot write %s\n", svgPath.c_str());
        return 2;
    }

    return allPassed ? 0 : 1;
}
