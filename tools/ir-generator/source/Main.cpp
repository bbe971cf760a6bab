// ir-generator: renders the binaural room responses of the impulse-response library.
//
//   ir-generator --out DIR [--sofa FILE] [--quiet]
//
// Writes DIR/<key>.wav for all 55 responses. The same inputs give byte-identical files.

#include "WavFile.h"

#include "rendering/Fft.h"
#include "rendering/HrtfSet.h"
#include "rendering/InterauralTime.h"
#include "rendering/ResponseKeys.h"
#include "rendering/ResponseSetBuilder.h"
#include "rendering/RoomModel.h"
#include "rendering/RoomResponseRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mysofa.h>
#include <string>

namespace
{
constexpr const char* defaultSofa = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

void printUsage()
{
    std::fprintf (stderr, "usage: ir-generator --out DIR [--sofa FILE] [--quiet]\n");
}

/** The set's own interaural time difference at a direction: its responses there as libmysofa interpolates them
    (independent of the synthesis), with InterauralTime's measure. NaN if libmysofa cannot open the file. */
double sofaItd (const std::string& sofa, double rate, double azimuthDegrees, double elevationDegrees)
{
    int taps = 0, error = 0;
    std::unique_ptr<MYSOFA_EASY, decltype (&mysofa_close)> easy (
        mysofa_open_no_norm (sofa.c_str(), (float) rate, &taps, &error),
        &mysofa_close);

    if (easy == nullptr)
        return std::nan ("");

    std::vector<float> left ((size_t) taps), right ((size_t) taps);
    float delayLeft = 0.0f, delayRight = 0.0f;
    const double a = azimuthDegrees * M_PI / 180.0, e = elevationDegrees * M_PI / 180.0;
    mysofa_getfilter_float (easy.get(),
                            (float) (std::cos (e) * std::cos (a)),
                            (float) (std::cos (e) * std::sin (a)),
                            (float) std::sin (e),
                            left.data(),
                            right.data(),
                            &delayLeft,
                            &delayRight);
    return korvane::InterauralTime::measure ({ left.begin(), left.end() }, { right.begin(), right.end() }, rate)
        + (delayRight - delayLeft);
}

void describe (const korvane::HrtfSet& hrtf, const korvane::RoomModel& room, std::FILE* log)
{
    std::fprintf (log,
                  "head-related responses: %d directions, %d taps at %.0f Hz, lowest elevation %.0f deg\n",
                  hrtf.getNumMeasurements(),
                  hrtf.getSourceTaps(),
                  hrtf.getSourceSampleRate(),
                  hrtf.getLowestElevation());
    std::fprintf (log, "diffuse field (dB) and equaliser (dB):\n");

    for (double f : { 50.0,
                      100.0,
                      200.0,
                      500.0,
                      1000.0,
                      2000.0,
                      2500.0,
                      3000.0,
                      4000.0,
                      6000.0,
                      8000.0,
                      10000.0,
                      12000.0,
                      16000.0,
                      18000.0,
                      20000.0 })
        std::fprintf (log, "  %7.0f Hz  %7.2f  %7.2f\n", f, hrtf.diffuseFieldDbAt (f), hrtf.equaliserDbAt (f));

    const auto size = room.getDimensions();
    std::fprintf (log,
                  "room %.2f x %.2f x %.2f m, volume %.1f m3, reverberation time (Eyring) per octave:\n",
                  size.x,
                  size.y,
                  size.z,
                  room.getVolume());

    for (int b = 0; b < korvane::numOctaveBands; ++b)
        std::fprintf (log,
                      "  %7.1f Hz  T %.3f s  Q %.1f\n",
                      korvane::octaveBandCentreHz (b),
                      room.reverberationTime (b),
                      room.directivityFactor (b));
}

/** The direct sound's interaural time difference for every loudspeaker against the set's own: the responses made
    as the library's (every filter both ears share included), with the room left out. */
void describeItd (const korvane::HrtfSet& hrtf, const korvane::RoomModel& room, const std::string& sofa, std::FILE* log)
{
    korvane::RoomResponseRenderer::Settings settings;
    settings.directSoundOnly = true;
    const korvane::RoomResponseRenderer direct (hrtf, room, settings);
    std::vector<std::string> keys;

    for (const auto& key : korvane::getResponseKeys())
        if (key.kind == korvane::ResponseKey::Kind::loudspeaker)
            keys.push_back (key.key);

    korvane::ResponseSetBuilder builder (direct, {});
    builder.build (keys);
    std::fprintf (log,
                  "direct-sound ITD (low-passed below 1.5 kHz, cross-correlated), us: key, SOFA file, synthesis\n");

    for (const auto& name : keys)
    {
        const auto* key = korvane::findResponseKey (name);
        const auto& response = builder.getResponses().at (name);
        const double synthesized = korvane::InterauralTime::measure ({ response.left.begin(), response.left.end() },
                                                                     { response.right.begin(), response.right.end() },
                                                                     settings.sampleRate);
        const double own = sofaItd (sofa, hrtf.getSourceSampleRate(), key->azimuth, key->elevation);
        std::fprintf (log,
                      "  %-8s %+8.1f %+8.1f  (%+.1f)\n",
                      name.c_str(),
                      own * 1.0e6,
                      synthesized * 1.0e6,
                      (synthesized - own) * 1.0e6);
    }
}
} // namespace

int main (int argc, char** argv)
{
    std::string outDir;
    std::string sofa = defaultSofa;
    bool quiet = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--out" && i + 1 < argc)
            outDir = argv[++i];
        else if (arg == "--sofa" && i + 1 < argc)
            sofa = argv[++i];
        else if (arg == "--quiet")
            quiet = true;
        else
        {
            printUsage();
            return 2;
        }
    }

    if (outDir.empty())
    {
        printUsage();
        return 2;
    }

    try
    {
        // Scalar FFT code, so that the files do not depend on the processor's vector instructions.
        korvane::Fft::setReproducible (true);
        std::FILE* log = quiet ? nullptr : stdout;
        const korvane::HrtfSet hrtf (sofa, {});
        const korvane::RoomModel room;

        if (log != nullptr)
        {
            describe (hrtf, room, log);
            describeItd (hrtf, room, sofa, log);
        }

        const korvane::RoomResponseRenderer synth (hrtf, room, {});
        korvane::ResponseSetBuilder library (synth, {});
        library.build ({}, log);

        if (log != nullptr)
        {
            std::fprintf (log, "\"Stereo\" pair equaliser (dB):");

            for (double f : { 40.0,
                              63.0,
                              80.0,
                              125.0,
                              250.0,
                              500.0,
                              1000.0,
                              2000.0,
                              3150.0,
                              5000.0,
                              6300.0,
                              8000.0,
                              10000.0,
                              12500.0,
                              16000.0 })
                std::fprintf (log, " %.0f Hz %+.1f;", f, library.getStereoEqDbAt (f));

            std::fprintf (log, "\n");
        }

        float largest = 0.0f;

        for (const auto& [key, response] : library.getResponses())
        {
            korvane::writeResponseWav (outDir + "/" + key + ".wav", response.left, response.right);

            for (size_t i = 0; i < response.left.size(); ++i)
                largest = std::max ({ largest, std::abs (response.left[i]), std::abs (response.right[i]) });
        }

        if (log != nullptr)
            std::fprintf (log,
                          "wrote %zu responses to %s, largest sample %.4f\n",
                          library.getResponses().size(),
                          outDir.c_str(),
                          largest);

        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "ir-generator: %s\n", e.what());
        return 1;
    }
}
