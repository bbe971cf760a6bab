#pragma once

#include <string>
#include <vector>

namespace korvane
{

constexpr int responseFrames = 32768;
constexpr int responseSampleRate = 192000;
constexpr int responseFileBytes = 262846;

/** Writes one response file: RIFF/WAVE with JUNK (28 zero bytes), fmt (IEEE float, 2
    channels, 192 kHz, 32 bit), fact, bext (EBU Tech 3285 version 1, fixed origination date
    and time, no coding history) and data (32768 interleaved frames: left ear, right ear).
    Throws std::runtime_error if the file cannot be written. */
void writeResponseWav (const std::string& path, const std::vector<float>& left, const std::vector<float>& right);

/** The file's bytes, as writeResponseWav writes them. */
std::vector<unsigned char> encodeResponseWav (const std::vector<float>& left, const std::vector<float>& right);

} // namespace korvane
