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
#include <functional>
#include <map>
#include <optional>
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

struct Options
{
    std::string dir, headerPath, markdownPath, svgPath;
};

// Empty on a usage error: an unknown option, an option without its value, or no --dir.
std::optional<Options> parseArguments (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--dir" && i + 1 < argc)
            options.dir = argv[++i];
        else if (arg == "--header" && i + 1 < argc)
            options.headerPath = argv[++i];
        else if (arg == "--markdown" && i + 1 < argc)
            options.markdownPath = argv[++i];
        else if (arg == "--svg" && i + 1 < argc)
            options.svgPath = argv[++i];
        else
            return std::nullopt;
    }

    if (options.dir.empty())
        return std::nullopt;

    return options;
}

struct LoadedResponse
{
    BinauralResponse response;
    Analysis analysis;
    std::vector<unsigned char> bytes;
};

struct Library
{
    std::map<std::string, LoadedResponse> byKey; // the files that could be read
    std::string layoutProblems; // every file's layout errors, "key: error; "

    bool isComplete() const { return byKey.size() == keys.size(); }
    const LoadedResponse& at (const std::string& key) const { return byKey.at (key); }
    const BinauralResponse& response (const std::string& key) const { return at (key).response; }
    const Analysis& analysis (const std::string& key) const { return at (key).analysis; }
};

// Reads and analyses every key's file; a file whose samples cannot be read is left out.
Library loadLibrary (const std::string& dir)
{
    Library library;

    for (const auto& k : keys)
    {
        auto file = readResponseFile (dir + "/" + k.key + ".wav");

        for (const auto& e : file.layoutErrors)
            library.layoutProblems += std::string (k.key) + ": " + e + "; ";

        if (file.left.empty())
            continue;

        BinauralResponse r{ std::vector<double> (file.left.begin(), file.left.end()),
                            std::vector<double> (file.right.begin(), file.right.end()) };
        const auto analysis = analyse (r.left, r.right);
        library.byKey[k.key] = { std::move (r), analysis, std::move (file.bytes) };
    }

    return library;
}

// The library-wide figures the summary and the checks are made of.
struct Figures
{
    double t30Min = 1e9, t30Max = 0.0, drrFrontMin = 1e9, decayWorst = -1e9, largestPeak = 0.0, latestOnsetMs = 0.0;
    bool itdSidesOk = true;
    std::string largestKey, decayKey, drrKey, itdProblems;
    StereoPairCheck stereo; // the "Stereo" pair
    StereoPairCheck plain; // L30/R30, the same pair without its equaliser
};

// A lateral loudspeaker's ITD must favour its own side; on the median plane it must be near zero.
bool itdFollowsSide (const KeyInfo& k, const Analysis& a)
{
    const bool lateral = std::abs (k.azimuth) >= 10.0 && std::abs (k.azimuth) <= 170.0 && std::abs (k.elevation) < 90.0;
    return lateral ? (a.itdCorrelationMs > 0.0) == (k.azimuth > 0.0) : std::abs (a.itdCorrelationMs) < 0.05;
}

Figures measureFigures (const Library& library)
{
    Figures f;

    for (const auto& k : keys)
    {
        const auto& a = library.analysis (k.key);

        if (! isLowFrequency (k.key))
        {
            f.t30Min = std::min (f.t30Min, std::isnan (a.t30Seconds[3]) ? 0.0 : a.t30Seconds[3]);
            f.t30Max = std::max (f.t30Max, std::isnan (a.t30Seconds[3]) ? 1e9 : a.t30Seconds[3]);
            f.latestOnsetMs = std::max (f.latestOnsetMs, a.onsetFrame * 1000.0 / analysisSampleRate);

            if (! itdFollowsSide (k, a))
            {
                f.itdSidesOk = false;
                f.itdProblems += std::string (k.key) + " ";
            }
        }

        if (isFrontal (k) && a.drrDb < f.drrFrontMin)
        {
            f.drrFrontMin = a.drrDb;
            f.drrKey = k.key;
        }

        if (a.tailDecayDb > f.decayWorst)
        {
            f.decayWorst = a.tailDecayDb;
            f.decayKey = k.key;
        }

        if (std::abs (a.peakValue) > f.largestPeak)
        {
            f.largestPeak = std::abs (a.peakValue);
            f.largestKey = k.key;
        }
    }

    f.stereo = checkStereoPair (library.response ("Stereo_L30"), library.response ("Stereo_R30"));
    f.plain = checkStereoPair (library.response ("L30"), library.response ("R30"));
    return f;
}

int countIdenticalFilePairs (const Library& library)
{
    int identicalPairs = 0;

    for (size_t a = 0; a < keys.size(); ++a)
        for (size_t b = a + 1; b < keys.size(); ++b)
            if (library.at (keys[a].key).bytes == library.at (keys[b].key).bytes)
                ++identicalPairs;

    return identicalPairs;
}

// LFE: identical ears, +10 dB over a main channel's 30-100 Hz level, steep above 120 Hz.
Check checkLowFrequencyResponses (const Library& library)
{
    const auto& main = library.response ("L30");
    const double mainLow = 0.5 * (bandPowerDb (main.left, 30.0, 100.0) + bandPowerDb (main.right, 30.0, 100.0));
    std::string lfeText;
    bool lfeOk = true;

    for (const char* key : { "LFE", "LFEL40", "LFER40" })
    {
        const auto& r = library.response (key);
        const double low = bandPowerDb (r.left, 30.0, 100.0);
        const double octaveUp = bandPowerDb (r.left, 235.0, 245.0) - bandPowerDb (r.left, 55.0, 65.0);
        const bool same = r.left == r.right;
        const double relative = low - mainLow;
        lfeOk = lfeOk && same && std::abs (relative - 10.0) <= 1.0 && octaveUp <= -24.0;
        lfeText += std::string (key) + format (": %+.2f dB re L30, 240 Hz at %.1f dB re 60 Hz", relative, octaveUp)
            + (same ? ", ears identical; " : ", ears differ; ");
    }

    return { "LFE: ears identical, 30-100 Hz level +10 +-1 dB re L30, 240 Hz >= 24 dB down", lfeText, lfeOk };
}

std::vector<Check> checkTargets (const Library& library, const Figures& f)
{
    const int identicalPairs = countIdenticalFilePairs (library);

    return {
        { "55 files, each exactly in the library's WAV layout",
          library.layoutProblems.empty() ? "all 55 as required" : library.layoutProblems,
          library.layoutProblems.empty() && library.isComplete() },
        { "all 55 files pairwise distinct", format ("%.0f identical pairs", identicalPairs), identicalPairs == 0 },
        { "direct sound of the nearest ear within the first 1 ms (onset at -20 dB of peak)",
          format ("latest onset %.3f ms", f.latestOnsetMs),
          f.latestOnsetMs <= 1.0 },
        { "T30 at 1 kHz between 0.20 and 0.30 s (all but LFE)",
          format ("%.3f .. %.3f s", f.t30Min, f.t30Max),
          f.t30Min >= 0.20 && f.t30Max <= 0.30 },
        { "DRR of frontal loudspeakers (ear level, azimuth within +-45 deg) >= +4 dB",
          format ("min %+.2f dB", f.drrFrontMin) + " (" + f.drrKey + ")",
          f.drrFrontMin >= 4.0 },
        { "last 4096 frames at least 45 dB below the peak",
          format ("worst %.1f dB", f.decayWorst) + " (" + f.decayKey + ")",
          f.decayWorst <= -45.0 },
        { "\"Stereo\" tone per ear within +-3 dB of bypass, 1/3 octaves 80 Hz - 12.5 kHz",
          format ("largest deviation %.2f dB", f.stereo.maxAbsDeviationDb),
          f.stereo.maxAbsDeviationDb <= 3.0 },
        { "\"Stereo\" K-weighted loudness within +-1 dB of bypass",
          format ("%+.2f dB", f.stereo.loudnessDifferenceDb),
          std::abs (f.stereo.loudnessDifferenceDb) <= 1.0 },
        { "largest sample well below 1.0 (<= 0.5)",
          format ("%.4f", f.largestPeak) + " (" + f.largestKey + ")",
          f.largestPeak <= 0.5 },
        { "ITD sign follows the side (below 0.05 ms on the median plane)",
          f.itdSidesOk ? "all as expected" : f.itdProblems,
          f.itdSidesOk },
        checkLowFrequencyResponses (library),
    };
}

bool allPassed (const std::vector<Check>& checks)
{
    return std::all_of (checks.begin(), checks.end(), [] (const Check& c) { return c.passed; });
}

void writeSummary (std::ostringstream& md, const Figures& f)
{
    md << "## Summary\n\n";
    md << "| figure | value |\n|---|---|\n";
    md << "| T30 at 1 kHz, all loudspeakers | " << format ("%.3f - %.3f s", f.t30Min, f.t30Max) << " |\n";
    md << "| DRR of frontal loudspeakers | " << format ("min %+.2f dB", f.drrFrontMin) << " (" << f.drrKey << ") |\n";
    md << "| Decay in the last 4096 frames | " << format ("worst %.1f dB", f.decayWorst) << " (" << f.decayKey
       << ") |\n";
    md << "| \"Stereo\" tone, max deviation from bypass (1/3 oct, 80 Hz - 12.5 kHz) | "
       << format ("%.2f dB", f.stereo.maxAbsDeviationDb)
       << " (L30/R30 pair without its equaliser: " << format ("%.2f dB", f.plain.maxAbsDeviationDb) << ") |\n";
    md << "| \"Stereo\" loudness (BS.1770 K-weighted) re bypass | "
       << format ("%+.2f dB", f.stereo.loudnessDifferenceDb)
       << " (L30/R30 pair: " << format ("%+.2f dB", f.plain.loudnessDifferenceDb) << ") |\n";
    md << "| Largest sample | " << format ("%.4f", f.largestPeak) << " (" << f.largestKey << ") |\n\n";
}

void writeChecks (std::ostringstream& md, const std::vector<Check>& checks)
{
    md << "## Checks\n\n| target | measured | result |\n|---|---|---|\n";

    for (const auto& c : checks)
        md << "| " << c.target << " | " << c.measured << " | " << (c.passed ? "pass" : "**FAIL**") << " |\n";
}

void writeResponseTable (std::ostringstream& md, const Library& library)
{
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
        const auto& a = library.analysis (k.key);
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
}

// One row per key, one cell per analysis octave.
void writeOctaveTable (std::ostringstream& md,
                       const Library& library,
                       const std::function<std::string (const Analysis&, size_t band)>& cell)
{
    md << "| key |";
    writeOctaveColumns (md);

    for (const auto& k : keys)
    {
        md << "| " << k.key << " |";

        for (int b = 0; b < numAnalysisOctaves; ++b)
            md << " " << cell (library.analysis (k.key), (size_t) b) << " |";

        md << "\n";
    }
}

void writeIldTable (std::ostringstream& md, const Library& library)
{
    md << "\n### ILD per octave (dB, left over right, direct part)\n\n";
    writeOctaveTable (md, library, [] (const Analysis& a, size_t b) { return format ("%+.1f", a.ildOctaveDb[b]); });
}

void writeT30Table (std::ostringstream& md, const Library& library)
{
    md << "\n### T30 per octave (s; Schroeder integration, -5 to -35 dB)\n\n"
          "Backward integration with truncation compensation: the energy of the last 4096 frames (the end fade) is "
          "replaced by the "
          "exponential continuation of the decay fitted over the 60 ms before them. `*`: the -35 dB point lies in the "
          "extrapolated "
          "part; n/a: -35 dB not reached. LFE rows above 125 Hz measure the low-pass "
          "filter's stop band.\n\n";
    writeOctaveTable (md,
                      library,
                      [] (const Analysis& a, size_t b) { return t30Cell (a.t30Seconds[b], a.t30NearEnd[b]); });
}

void writeStereoToneTable (std::ostringstream& md, const Figures& f)
{
    md << "\n### \"Stereo\" pair tone check (dB re bypass, uncorrelated pink noise on both inputs)\n\n"
          "| 1/3-octave band (Hz) | left ear | right ear | L30/R30 pair, left ear |\n|---:|---:|---:|---:|\n";

    for (size_t b = 0; b < f.stereo.bandCentreHz.size(); ++b)
        md << "| " << format ("%.0f", f.stereo.bandCentreHz[b]) << " | " << format ("%+.2f", f.stereo.deviationDb[0][b])
           << " | " << format ("%+.2f", f.stereo.deviationDb[1][b]) << " | "
           << format ("%+.2f", f.plain.deviationDb[0][b]) << " |\n";
}

// The report's body: printed as it is, and written after the header text with --markdown.
std::string renderReport (const Library& library, const Figures& figures, const std::vector<Check>& checks)
{
    std::ostringstream md;
    writeSummary (md, figures);
    writeChecks (md, checks);
    writeResponseTable (md, library);
    writeIldTable (md, library);
    writeT30Table (md, library);
    writeStereoToneTable (md, figures);
    return md.str();
}

bool writeMarkdown (const Options& options, const std::string& body)
{
    std::ofstream out (options.markdownPath);
    out << (options.headerPath.empty() ? std::string() : readText (options.headerPath)) << body;
    return (bool) out;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parseArguments (argc, argv);

    if (! options)
    {
        printUsage();
        return 2;
    }

    const auto library = loadLibrary (options->dir);

    if (! library.isComplete())
    {
        std::fprintf (stderr, "ir-report: %s\n", library.layoutProblems.c_str());
        return 1;
    }

    const auto figures = measureFigures (library);
    const auto checks = checkTargets (library, figures);
    const bool passed = allPassed (checks);
    const auto body = renderReport (library, figures, checks);

    std::fputs (body.c_str(), stdout);
    std::printf ("\n%s\n", passed ? "all targets met" : "TARGETS MISSED");

    if (! options->markdownPath.empty() && ! writeMarkdown (*options, body))
    {
        std::fprintf (stderr, "ir-report: cannot write %s\n", options->markdownPath.c_str());
        return 2;
    }

    if (! options->svgPath.empty()
        && ! writeStereoPairSvg (options->svgPath,
                                 library.response ("Stereo_L30"),
                                 library.response ("Stereo_R30"),
                                 figures.stereo))
    {
        std::fprintf (stderr, "ir-report: cannot write %s\n", options->svgPath.c_str());
        return 2;
    }

    return passed ? 0 : 1;
}
